// The sysop's interactive shell on the local terminal.
#pragma once

#include <string>

// Runs `shellPath` (no arguments, as if its name were typed at a prompt)
// with the terminal the door was started from, and waits until it exits.
// Descriptors other than 0-2 are not handed to it.
void RunInteractiveShell(const std::string& shellPath);
