// How the PC's 80 x 25 screen shows on a real terminal of any size, and the
// screen as plain terminal text for what is left behind when the door ends.
// No curses here, so both are tested without a terminal.
#pragma once

#include <string>
#include <vector>

#include "terminal/screen_model.h"

// What each row of a terminal of `rows` x `columns` shows. The status rows
// (24 and 25) always stay on the last two rows; a terminal too short for
// the text area above them shows the part around the cursor. Whatever is
// cut off (rows of the text area, the right of every row with the status
// line's times) is said in the top row, after `doorNote` when one is given
// (the presenter's own word, as a monitor's on the local display).
struct TerminalView {
  std::vector<int> modelRowOfTerminalRow;  // a screen row 1-25, or 0 for the note or nothing
  std::string note;                        // shown in the top row when not empty
};

TerminalView FitScreenToTerminal(int rows, int columns, int cursorRow, const std::string& doorNote = "");

// The screen as text a terminal prints: rows without their trailing
// blanks, blank rows below the text and the cursor left out, in UTF-8 or
// in ASCII stand-ins, with the PC's colours as SGR sequences when `colours`
// is set. It ends with the terminal's cursor at the start of the door's
// cursor row, or of the row below when that row has text before the
// cursor: the shell's prompt follows the door's last words, as on the PC.
std::string ScreenPrintout(const ScreenModel& screen, bool utf8, bool colours);

