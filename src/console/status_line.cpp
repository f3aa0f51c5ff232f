// The sysop's rows 24 and 25, drawn straight into the local screen (the
// caller never sees them), and the time accounting that runs with them.
#include "console/status_line.h"

#include <algorithm>
#include <limits>
#include <string>

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/time_accounting.h"
#include "terminal/presenter.h"

namespace {

constexpr int kStatusRow = 24;
constexpr int kCountersRow = 25;
constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlinkingBlackOnWhite = 0xF0;
// Row 24's texts end here: column 69 stays blank before the minutes.
constexpr int kLastTextColumn = 68;
// Below this much room for the caller's name, the door's name is left out.
constexpr int kShortestNameField = 16;

// Writes text from `col` on, cut at the right edge; returns the column after it.
int Put(ScreenModel& screen, int row, int col, const std::string& text, uint8_t attribute = kBlackOnWhite) {
  for (char c : text) {
    if (col > kScreenColumns) break;
    if (col >= 1) WriteCharWithAttribute(screen, row, col, static_cast<uint8_t>(c), attribute);
    ++col;
  }
  return col;
}

// Minutes ending in column 73: four wide from column 70 above 999, else three from 71.
void PutMinutes(ScreenModel& screen, int row, int minutes) {
  std::string digits = std::to_string(minutes);
  size_t width = minutes > 999 ? 4 : 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  Put(screen, row, 74 - static_cast<int>(digits.size()), digits);
}

// "12,345", "1,234", "123", "12", or " 5 " for a single digit.
std::string TimesOnText(int timesOn) {
  std::string digits = std::to_string(timesOn);
  if (timesOn >= 0 && timesOn <= 9) return " " + digits + " ";
  if (timesOn >= 1000) digits.insert(digits.size() - 3, ",");
  return digits;
}

// Row 24 starts with the node number in yellow on red in both displays.
int BlankRowsAndPutNode(ScreenModel& screen, const CallIdentity& call) {
  ClearRows(screen, kStatusRow, kCountersRow, kBlackOnWhite);
  std::string node = std::to_string(call.nodeNumber);
  if (call.nodeNumber < 10) node += " ";
  return Put(screen, kStatusRow, 1, node, kYellowOnRed);
}

void PutCallerRow(DoorContext& door) {
  ScreenModel& screen = door.screen;
  int col = BlankRowsAndPutNode(screen, door);
  // A drop file that says local while the caller is on standard
  // input/output: "LOCAL" would tell the sysop nobody is there.
  std::string line = door.localCallerOnStandardIo ? "STDIO" : door.callerBaud;
  bool errorCorrected = !door.localMode && !door.localCallerOnStandardIo && door.errorCorrected;
  col = Put(screen, kStatusRow, col, "(" + line + (errorCorrected ? "E" : "") + ") ");
  // The name gives way to the door's name, and both to the minutes: a long
  // one is cut to its field instead of running into column 70.
  std::string title = door.doorTitle + door.doorVersion;
  int nameLast = kLastTextColumn - static_cast<int>(title.size()) - 2;
  bool titleFits = nameLast >= col + kShortestNameField - 1;
  if (!titleFits) nameLast = kLastTextColumn;
  col = Put(screen, kStatusRow, col, door.userFullName.substr(0, static_cast<size_t>(std::max(0, nameLast - col + 1))));
  int titleCol = (79 - static_cast<int>(title.size())) / 2;
  if (titleCol < col) titleCol = col + 2;
  if (titleFits && titleCol + static_cast<int>(title.size()) - 1 <= kLastTextColumn) Put(screen, kStatusRow, titleCol, title);
  PutMinutes(screen, kStatusRow, door.minutesUsed);
  if (CarriesSysopNextFlag(door.dropFileKind))
    Put(screen, kStatusRow, 74, door.sysopNextFlag.substr(0, 1), kBlinkingBlackOnWhite);
  Put(screen, kStatusRow, 75, door.logonTime);
}

void PutCountersRow(DoorContext& door) {
  ScreenModel& screen = door.screen;
  Put(screen, kCountersRow, 1, door.ansiDetected ? "G" : "A");
  Put(screen, kCountersRow, 3, "(" + door.lastCallDate + ")  ");
  // Nothing in the door sets the figure inside "Sec(", so it always reads 0.
  Put(screen, kCountersRow, 15, "Sec(0)=" + std::to_string(door.securityLevel));
  int col = Put(screen, kCountersRow, 27, "Times On=" + TimesOnText(door.timesOn));
  Put(screen, kCountersRow, col,
      "  Up:Dn=" + std::to_string(door.uploadCount) + ":" + std::to_string(door.downloadCount));
  Put(screen, kCountersRow, 60, "HOME=Help");
  PutMinutes(screen, kCountersRow, door.minutesRemaining);
  Put(screen, kCountersRow, 75, ClockTimeText(door).substr(0, 5));
}

void RememberStatusRows(ScreenState& local) {
  auto first = local.screen.cells.begin() + (kStatusRow - 1) * kScreenColumns;
  std::copy(first, first + local.statusRowsDrawn.size(), local.statusRowsDrawn.begin());
  local.statusRowsDrawnValid = true;
}

bool StatusRowsWiped(const ScreenState& local) {
  auto first = local.screen.cells.begin() + (kStatusRow - 1) * kScreenColumns;
  return !std::equal(local.statusRowsDrawn.begin(), local.statusRowsDrawn.end(), first);
}

// Door text scrolls in rows 1-23 again, in bright white, at the tracked cursor.
void RestoreTextArea(ScreenState& local) {
  SetScrollRegion(local.screen, 1, 23);
  local.screen.attribute = 0x0F;
  SetCursor(local.screen, local.cursorRow, local.cursorCol);
  local.screen.cursorVisible = true;
}

std::string KeyHelpRow(const CallIdentity& call) {
  bool next = CarriesSysopNextFlag(call.dropFileKind);
  std::string row = next ? "ALT-N = NEXT   ALT-X = DOS    " : " ";
  row += '\x18';
  row += next ? " = Time+   " : " = Add Time     ";
  row += '\x19';
  row += next ? " = Time-   " : " = Subtract Time     ";
  row += '\x1a';
  row += next ? " = Level+   " : " = Add Level     ";
  row += '\x1b';
  row += next ? " = Level-" : " = Subtract Level ";
  return row;
}

void DrawKeyHelp(DoorContext& door) {
  ScreenModel& screen = door.screen;
  int col = BlankRowsAndPutNode(screen, door);
  Put(screen, kStatusRow, col, KeyHelpRow(door));
  Put(screen, kCountersRow, 1,
      "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  Put(screen, kCountersRow, 12, door.printerToggle ? "Y" : "N");
  Put(screen, kCountersRow, 24, door.pageBell ? "Y" : "N");
  Put(screen, kCountersRow, 47, door.callerAlarm ? "Y" : "N");
  RememberStatusRows(door);
  RestoreTextArea(door);
}

}  // namespace

void RunTimeAccounting(DoorContext& door) {
  MinutesNow minutes = CountMinutesNow(door, ClockMinuteOfDay(door));
  door.minutesInDoor = minutes.minutesInDoor;
  door.minutesUsed = minutes.minutesUsed;
  door.minutesRemaining = minutes.minutesRemaining;
}

void DrawStatusLine(DoorContext& door) {
  door.errorLocation = kAtStatusLine;
  RunTimeAccounting(door);
  door.screen.cursorVisible = false;
  door.keyHelpShown = false;
  PutCallerRow(door);
  PutCountersRow(door);
  RememberStatusRows(door);
  RestoreTextArea(door);
}

void RepaintWipedStatusRows(DoorContext& door) {
  ScreenModel& screen = door.screen;
  if (!door.localEcho || !door.statusRowsDrawnValid || screen.regionBottom != 23) return;
  if (!StatusRowsWiped(door)) return;
  // Called in the middle of the door's output: what comes next goes on
  // where the output left off, not at the tracked cursor.
  const auto row = screen.cursorRow;
  const auto col = screen.cursorCol;
  const auto wrapPending = screen.wrapPending;
  const auto attribute = screen.attribute;
  const auto cursorVisible = screen.cursorVisible;
  if (door.keyHelpShown) DrawKeyHelp(door);
  else DrawStatusLine(door);
  screen.cursorRow = row;
  screen.cursorCol = col;
  screen.wrapPending = wrapPending;
  screen.attribute = attribute;
  screen.cursorVisible = cursorVisible;
}

bool StatusLineSeen(const DoorContext& door) {
  // The presenter knows: a monitor shows the status rows whatever the local
  // display setting, the door's own terminal only while it is on.
  return door.platform.presenter != nullptr && door.platform.presenter->ShowsScreen();
}

void ToggleKeyHelp(DoorContext& door) {
  door.errorLocation = kAtKeyHelp;
  if (door.keyHelpShown) {
    door.keyHelpShown = false;
    DrawStatusLine(door);
    return;
  }
  door.keyHelpShown = true;
  DrawKeyHelp(door);
}

int32_t SecondsSince(int32_t now, int32_t earlier) {
  int32_t difference = now - earlier;
  return difference < 0 ? difference + kSecondsPerDay : difference;
}

bool TimeLimitReached(DoorContext& door) {
  int32_t now = SecondsOfDay(door);
  int32_t keyboardTimeout = door.keyboardTimeout < 60 ? 300 : door.keyboardTimeout;
  if (door.lastActivitySeconds >= 1 && SecondsSince(now, door.lastActivitySeconds) > keyboardTimeout) return true;
  RunTimeAccounting(door);
  return door.minutesRemaining < 2;
}
