// The console interpreter as it was before it learned to write runs of text
// at once: one byte at a time through the cell services. Kept as the
// yardstick the fast interpreter must match screen for screen, and as the
// old side of the screen benchmarks.
#pragma once

#include <string>
#include <string_view>

#include "terminal/screen_model.h"

// Same contract as ConsoleWrite.
void ReferenceConsoleWrite(ScreenModel& screen, std::string_view bytes, std::string* replies = nullptr);
