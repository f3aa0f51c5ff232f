#include "call/door_start.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "console/coloured_output.h"
#include "console/local_screen.h"
#include "console/serial_port.h"
#include "console/status_line.h"
#include "door/configuration_lines.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_constants.h"
#include "door/text_cutting.h"
#include "dropfiles/drop_file_dispatch.h"
#include "platform/dos_files.h"
#include "screens/error_screen.h"
#include "terminal/screen_model.h"

namespace {

// After a carriage return, one two-byte UTF-8 character (an e acute): a
// terminal that decodes UTF-8 moves one column, a CP437 one draws two glyphs.
const std::string kCharsetProbe = "\r\xC3\xA9";
const std::string kCharsetProbeWipe = "\r  \r";
constexpr int kColumnAfterUtf8Probe = 2;

std::string Environment(const DoorContext& door, const std::string& name) {
  auto it = door.platform.environment.find(name);
  return it == door.platform.environment.end() ? "" : it->second;
}

// "LOCAL" and "/FD" count as words of their own after the configuration
// path, so a path such as /usr/local/etc/bank.cfg or /srv/fdoors/bank.cfg
// neither shuts a remote caller out nor moves him to another line.
bool HasWordAfterPath(const std::string& commandLine, const std::string& word) {
  size_t pos = commandLine.find(' ');
  while (pos != std::string::npos) {
    size_t start = commandLine.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    size_t end = commandLine.find(' ', start);
    if (commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start) == word) return true;
    pos = end;
  }
  return false;
}

std::string FirstWord(const std::string& commandLine) {
  size_t blank = commandLine.find(' ');
  return Trimmed(blank == std::string::npos ? commandLine : commandLine.substr(0, blank));
}

// The command line as the system hands it over, before it is upper-cased.
std::string CleanedAsTyped(const std::string& raw) {
  size_t first = raw.find_first_not_of(' ');
  std::string text = first == std::string::npos ? "" : raw.substr(first);
  size_t cr = text.find('\r');
  if (cr != std::string::npos) text.resize(cr);
  return text;
}

void ReadCommandLine(DoorContext& door, const std::string& commandLine) {
  door.configPath = FirstWord(commandLine);
  door.commandLineLocal = HasWordAfterPath(commandLine, "LOCAL");
  if (HasWordAfterPath(commandLine, "/FD")) door.fossilMode = true;
  if (commandLine.find('/') == std::string::npos && commandLine.find('*') == std::string::npos) return;
  if (commandLine.find("%IRQ%") != std::string::npos) {
    door.comIrq = NumberValue16(Environment(door, "IRQ"));
    return;
  }
  size_t slash = commandLine.find('/');
  std::string digits = slash == std::string::npos ? commandLine.substr(0, 2) : commandLine.substr(slash + 1, 2);
  door.comIrq = NumberValue16(digits);
}

void SetLocalDefaults(DoorContext& door) {
  std::string clock = ClockTimeText(door);
  door.userFullName = door.userFirstName = "SysOp";
  door.minutesLeft = 999;
  door.timesOn = 1;
  door.bbsName = "Local";
  door.comPort = door.nodeNumber = 1;
  door.localMode = true;
  door.localEcho = true;
  door.logonTime = clock.substr(0, 5);
  door.logonMinute = static_cast<int16_t>(NumberValue16(clock.substr(0, 2)) * 60 + NumberValue16(clock.substr(3, 2)));
  std::string date = ClockDateText(door);
  door.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  door.callerBaud = door.portBaud = "LOCAL";
  door.ansiDetected = door.ansiGraphics = true;
}

[[noreturn]] void NoConfigurationFile(DoorContext& door) {
  ReportConfigurationError(door, {"", "no configuration file on the command line (hourhoard CONFIG [/FD] [LOCAL])"},
                           kUsageExitCode);
  ShowErrorBanner(door);
  door.screen.attribute = 0x07;
  ConsoleWrite(door.screen, "No Configuration file has been specified!");
  DelaySeconds(door, 3);
  // Nothing was done: the BBS must not log the call as a success.
  EndProgram(door, kUsageExitCode);
}

std::string ExpandVariables(const DoorContext& door, std::string path) {
  for (const char* name : kDropFilePathVariables) {
    std::string token = std::string("%") + name + "%";
    size_t at = path.find(token);
    if (at != std::string::npos) path.replace(at, token.size(), Environment(door, name));
  }
  return path;
}

void ReadConfigurationFile(DoorContext& door) {
  door.errorLocation = kAtOpeningConfiguration;
  std::string path = ResolveDosPath(door.configPath);
  if (int error = DosFileReadError(door.configPath); error != 0)
    LogError(door, kErrFileNotFound, door.errorLocation, FileFailure(ShownPath(door, door.configPath), error));
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open())
    LogError(door, kErrFileNotFound, door.errorLocation, FileFailure(ShownPath(door, door.configPath), errno));
  door.errorLocation = kAtConfigurationLines;
  door.configuration.lines = ReadConfigurationLines(file);
  door.configuration.read = true;
  std::vector<std::string> lines = ConfigurationLinesOf(door.configuration, ConfigurationReader::startUp, false);
  if (lines.size() < ConfigurationSpanOf(ConfigurationReader::startUp, false).count)
    LogError(door, kErrInputPastEnd, door.errorLocation,
             {ShownPath(door, door.configPath), "ends before line 4 (the drop file, BBS and sysop)"});
  door.errorLocation = kAtDropFileName;
  door.dropFilePath = ExpandVariables(door, UpperCased(Trimmed(lines[0])));
  door.dropFilePathAsTyped = ExpandVariables(door, Trimmed(lines[0]));
  door.errorLocation = kAtBbsAndSysop;
  door.bbsName = Trimmed(lines[1]);
  door.sysopFirstName = Trimmed(lines[2]);
  door.sysopLastName = Trimmed(lines[3]);
  door.sysopFullName = door.sysopFirstName + " " + door.sysopLastName;
}

// What the terminal has answered to the cursor-position query so far:
// anything before the "[" is dropped, then "r;c" up to the "R" (at most
// 16 characters, as much as the check ever reads).
struct CursorReport {
  bool started = false;  // the "[" came: the terminal understands ANSI
  bool whole = false;    // nothing that still comes can change what it says
  std::string text;
};

void TakeReportedChars(DoorContext& door, CursorReport& report) {
  while (!report.whole && SerialCharsWaiting(door)) {
    char c = static_cast<char>(SerialReadChar(door));
    if (!report.started) report.started = c == '[';
    else if (c == 'R') report.whole = true;
    else report.text += c;
    if (report.text.size() >= 16) report.whole = true;
  }
}

// The column the report names; 0 when it does not say.
int ReportedColumn(const CursorReport& report) {
  size_t semicolon = report.text.find(';');
  if (semicolon == std::string::npos) return 0;
  return NumberValue16(report.text.substr(semicolon + 1));
}

// A drop file that reads as local on a node served on standard input/output:
// no keyboard is there, the person on the socket or pipe is the caller.
void ServeLocalCallerOnStandardIo(DoorContext& door) {
  door.localMode = false;
  door.localCallerOnStandardIo = true;
  std::string note = ShownPath(door, door.dropFilePath) + " reads as a local call, but standard input is no terminal: "
                     "the caller there is served";
  NoteToSystemLog(door, note);
  FailureCause served{ShownPath(door, door.dropFilePath), "local, yet the caller on standard input/output is served"};
  ConsoleWrite(door.screen, "\r\nNote: " + FailureLine(served) + "\r\n");
}

// One line in the system log per call start, whether or not anything goes
// wrong later: a normal call leaves its trace. Not for a line that failed.
void NoteCallStarted(DoorContext& door) {
  if (door.setUpExitStatus != 0) return;
  door.callStartLogged = true;
  RunTimeAccounting(door);
  std::string how = door.localMode ? "local" : door.callerBaud;
  std::string from = door.dropFileKind == DropFileKind::none ? "" : ", " + ShownPath(door, door.dropFilePath);
  InfoToSystemLog(door, "call of " + door.userFullName + " started (" + how + from + "): " +
                            Counted(door.minutesRemaining, "minute") + " left");
}

}  // namespace

std::string CleanCommandLine(const std::string& raw) { return UpperCased(CleanedAsTyped(raw)); }

bool EndedBeforeDropFile(const CallEndState& end) { return end.errorLocation < kAtReadingDropFile; }

void ReadCallSetUp(DoorContext& door) {
  door.errorLocation = kAtStart;
  door.errorLocation = kAtDoorDefaults;
  door.sysopTimeAdjust = 0;
  door.errorLocation = kAtStartClock;
  door.doorStartMinute = ClockMinuteOfDay(door);
  door.lastActivitySeconds = SecondsOfDay(door);
  door.cursorRow = door.cursorCol = 1;
  door.errorLocation = kAtCommandLine;
  ReadCommandLine(door, CleanCommandLine(door.platform.commandLine));
  door.configPathAsTyped = FirstWord(CleanedAsTyped(door.platform.commandLine));
  if (door.commandLineLocal) {
    door.errorLocation = kAtLocalDefaults;
    SetLocalDefaults(door);
  } else {
    door.errorLocation = kAtConfigurationName;
    if (door.configPath.empty()) NoConfigurationFile(door);
    ReadConfigurationFile(door);
    door.errorLocation = kAtReadingDropFile;
    ReadDropFile(door);
    if (door.localMode && door.fossilMode && !door.platform.standardInputIsTerminal)
      ServeLocalCallerOnStandardIo(door);
  }
}

void DoorStart(DoorContext& door) {
  ReadCallSetUp(door);
  door.errorLocation = kAtFirstStatusLine;
  DrawStatusLine(door);
  door.errorLocation = kAtCursor;
  door.cursorRow = static_cast<int16_t>(std::clamp(door.screen.cursorRow, 1, 23));
  door.cursorCol = static_cast<int16_t>(std::clamp(door.screen.cursorCol, 1, 80));
  if (door.localMode) {
    NoteCallStarted(door);
    return;
  }
  OpenCallerPort(door);
  door.errorLocation = kAtCarrierWatch;
  ArmCarrierEvent(door, true);
  NoteCallStarted(door);
}

void DetectTerminal(DoorContext& door) {
  door.errorLocation = kAtCallStarted;
  if (door.localMode) {
    door.ansiDetected = true;
    return;
  }
  std::string charset = Environment(door, "HOURHOARD_CHARSET");
  bool probe = charset != "cp437" && charset != "utf8";
  int column = 0;
  for (int attempt = 0; attempt < 2 && column == 0; ++attempt) {
    SerialPurgeInput(door);
    SerialSend(door, (probe ? kCharsetProbe : "") + std::string(kEscChar) + "[6n");
    // The attempt's two seconds, but no longer than the answer takes: what
    // arrives later could no longer change what is decided.
    CursorReport report;
    DelaySecondsUntil(door, 2, [&] {
      TakeReportedChars(door, report);
      return report.whole;
    });
    if (report.started) {
      door.ansiDetected = true;
      column = std::max(ReportedColumn(report), 1);
      SerialPurgeInput(door);
    }
  }
  if (probe) SerialSend(door, kCharsetProbeWipe);
  if (charset == "utf8" || (probe && column == kColumnAfterUtf8Probe)) SerialSpeakUtf8(door);
}
