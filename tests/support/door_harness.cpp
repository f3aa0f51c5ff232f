/*
 * Builds a complete door inside the test process and takes it down again. The constructor moves
 * the process into a scratch directory and points the door's platform hooks at the fake clock, the
 * scripted keyboard and two plain functions, which find their harness in a table keyed by the
 * door's address. A test can then pick a Prepare method, queue script steps and call Run; what the
 * door sent is read back from line_. The working directory is shared by the whole process, so
 * harnesses that overlap must be destroyed in reverse order of creation.
 */
#include "support/door_harness.h"

#include <syslog.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "call/door_end.h"
#include "console/serial_port.h"
#include "door/door_exit.h"
#include "door/system_services.h"
#include "support/scratch_directory.h"

namespace {

// openLine is a plain function pointer, so it finds its harness here.
std::map<const DoorContext*, DoorHarness*>& Harnesses() {
  static std::map<const DoorContext*, DoorHarness*> harnesses;
  return harnesses;
}

// A door without a registered harness gets no line. The ANSI flag is copied at each opening, so a
// test may still change callerAnswersAnsi after construction.
std::unique_ptr<CallerLine> OpenHarnessLine(DoorContext& door, int port, bool fossil) {
  auto found = Harnesses().find(&door);
  if (found == Harnesses().end()) return nullptr;
  DoorHarness& harness = *found->second;
  harness.Line().answersAnsi = harness.callerAnswersAnsi;
  return OpenMemoryLine(harness.Line(), port, fossil);
}

void RecordSystemLog(DoorContext& door, int priority, const std::string& message) {
  auto found = Harnesses().find(&door);
  if (found == Harnesses().end()) return;
  // Only LOG_INFO itself counts as informational; LOG_NOTICE or LOG_DEBUG would land in systemLog
  // beside the warnings.
  if (priority == LOG_INFO) found->second->systemLogInfo.push_back(message);
  else found->second->systemLog.push_back(message);
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

}  // namespace

// clock_ holds references to line_ and keyboard_, so both must stay declared before it.
DoorHarness::DoorHarness() : clock_(line_, keyboard_) {
  std::error_code error;
  // On failure oldDir_ stays empty and the destructor skips the way back, whereas failing to enter
  // the new directory throws.
  oldDir_ = std::filesystem::current_path(error).string();
  dir = MakeScratchDirectory("hourhoard-test");
  std::filesystem::current_path(dir);
  door.platform.clock = &clock_;
  door.platform.presenter = &keyboard_;
  door.platform.openLine = OpenHarnessLine;
  door.platform.systemLog = RecordSystemLog;
  Harnesses()[&door] = this;
}

DoorHarness::~DoorHarness() {
  Harnesses().erase(&door);
  // door is declared first and so destroyed last, after line_; its line is released here while
  // line_ still exists.
  door.line.reset();
  std::error_code error;
  // The process leaves the directory before it is removed. The error codes keep a failure from
  // throwing out of the destructor.
  if (!oldDir_.empty()) std::filesystem::current_path(oldDir_, error);
  std::filesystem::remove_all(dir, error);
}

void DoorHarness::Caller(const std::string& bytes, int64_t delayMs) {
  clock_.AddStep({ScriptStep::kCaller, bytes, delayMs});
}

void DoorHarness::Key(const std::string& pcKey, int64_t delayMs) {
  clock_.AddStep({ScriptStep::kKey, pcKey, delayMs});
}

void DoorHarness::HangUp(int64_t delayMs) { clock_.AddStep({ScriptStep::kHangUp, "", delayMs}); }

void DoorHarness::MonitorAttaches(int64_t delayMs) { clock_.AddStep({ScriptStep::kMonitorAttaches, "", delayMs}); }

void DoorHarness::SetClock(int hour, int minute, int second) {
  // SetWall needs a full date, so today's is read first; an hour already past moves the wall clock
  // back, not into tomorrow.
  ClockReading now = clock_.Now();
  clock_.SetWall(now.year, now.month, now.day, hour, minute, second);
}

void DoorHarness::Advance(int64_t ms) { clock_.Advance(ms); }

std::string DoorHarness::Sent() const { return line_.sent; }

// CallerScreen replays the same bytes, so after this it starts from a blank screen, without
// earlier text, colours or cursor position.
void DoorHarness::ClearSent() {
  line_.sent.clear();
  line_.sendSizes.clear();
}

std::string DoorHarness::Row(int row) const { return RowText(door.screen, row); }

ScreenModel DoorHarness::CallerScreen() const {
  ScreenModel screen;
  ConsoleWrite(screen, line_.sent);
  return screen;
}

std::string ShownDifference(const ScreenModel& a, const ScreenModel& b, int rows) {
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      size_t at = static_cast<size_t>((row - 1) * kScreenColumns + column - 1);
      const ScreenCell& x = a.cells[at];
      const ScreenCell& y = b.cells[at];
      auto blank = [](const ScreenCell& cell) { return cell.character == ' ' || cell.character == 0; };
      // Two blanks need only the same background bits: a space in 0x07 and a zero in 0x0F are
      // alike, a space in 0x17 and one in 0x07 are not. Other cells must match entirely.
      bool alike = blank(x) && blank(y) ? (x.attribute & 0x70) == (y.attribute & 0x70) : x == y;
      if (!alike)
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": '" +
               std::string(1, static_cast<char>(x.character)) + "' in " + std::to_string(x.attribute) + " against '" +
               std::string(1, static_cast<char>(y.character)) + "' in " + std::to_string(y.attribute);
    }
  return "";
}

int DoorHarness::Run(const std::function<void(DoorContext&)>& body) {
  // Each run gets the full wait limit for itself. The ANSI flag is copied again because the line
  // may have been opened before the test changed it.
  clock_.ResetWaitCount();
  line_.answersAnsi = callerAnswersAnsi;
  return RunDoorCall(door, body).value_or(-1);
}

void DoorHarness::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A file that could not be opened fails the write too, so this one check covers both.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string DoorHarness::ReadFile(const std::string& name) const {
  std::ifstream in(dir + "/" + name, std::ios::binary);
  // A missing file and an empty one look the same here; FileExists tells them apart.
  if (!in) return "";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool DoorHarness::FileExists(const std::string& name) const {
  std::error_code error;
  return std::filesystem::exists(dir + "/" + name, error);
}

// The logon fields are taken from the clock as it stands, so SetClock has to come before the
// Prepare call. At 9:05 logonTime becomes "09:05".
void DoorHarness::PrepareCommon() {
  door.ansiDetected = true;
  door.ansiGraphics = true;
  door.localEcho = true;
  door.cursorRow = 1;
  door.cursorCol = 1;
  door.keyboardTimeout = 240;
  door.minutesLeft = 60;
  door.bbsName = "Test BBS";
  door.doorTitle = "Hourhoard!";
  door.doorVersion = " v1.01";
  door.nodeNumber = 1;
  door.logonTime = TwoDigits(clock_.Now().hour) + ":" + TwoDigits(clock_.Now().minute);
  door.logonMinute = ClockMinuteOfDay(door);
  door.doorStartMinute = door.logonMinute;
  door.lastActivitySeconds = SecondsOfDay(door);
}

void DoorHarness::PrepareRemoteCaller() {
  PrepareCommon();
  door.localMode = false;
  door.commandLineLocal = false;
  door.fossilMode = false;
  door.comPort = 1;
  door.comPortText = "COM1";
  door.callerBaud = "38400";
  door.portBaud = "38400";
  door.userFullName = "John Doe";
  door.userFirstName = "John";
  door.userLastName = "Doe";
  line_.answersAnsi = callerAnswersAnsi;
  // The port and mode passed here come from the fields filled above, so those assignments must
  // stay ahead of it.
  SerialOpen(door, door.comPort, door.comIrq, 0, 0, 0, 3, door.fossilMode);
  ArmCarrierEvent(door, true);
}

void DoorHarness::PrepareLocalSysop() {
  PrepareCommon();
  door.localMode = true;
  door.commandLineLocal = false;  // as a BBS's local logon; tests of "LOCAL" set it
  door.comPort = 0;
  door.callerBaud = "LOCAL";
  door.userFullName = "SysOp";
  door.userFirstName = "SysOp";
  // Drops a line left by an earlier PrepareRemoteCaller on the same harness.
  door.line.reset();
  ArmCarrierEvent(door, false);
}
