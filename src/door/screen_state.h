// The sysop's PC text screen and where the door's output stands on it and
// on the caller's; kept by the output routines and the status line (console/).
#pragma once

#include <array>
#include <cstdint>

#include "terminal/screen_model.h"

struct ScreenState {
  ScreenModel screen;           // the sysop's PC text screen
  bool localEcho = false;       // the door's output shows on the local screen too
  bool ansiDetected = false;    // the caller's terminal answered the cursor query
  int16_t cursorRow = 0;
  int16_t cursorCol = 0;
  bool callerUtf8 = false;      // the caller's terminal decodes UTF-8, not CP437
  // An error screen is up (a logged error, a configuration or set-up
  // error): the door's own terminal shows it whatever localEcho says
  // (which the drop file gets back unchanged).
  bool errorScreenShown = false;
  bool statusLineSeen = true;   // someone could see rows 24-25 at the last input pass
  bool keyHelpShown = false;    // rows 24-25 show the key help, not the status line
  // Rows 24 and 25 as the status line or the key help last drew them; door
  // output that changed them since has wiped them (console/status_line.h).
  std::array<ScreenCell, 2 * kScreenColumns> statusRowsDrawn{};
  bool statusRowsDrawnValid = false;
};
