#include "app/real_platform.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <vector>

#include "bank/bulletin.h"
#include "bank/start_bank.h"
#include "call/door_end.h"
#include "door/door_context.h"
#include "line/caller_line.h"
#include "line/line_opening.h"
#include "monitor/monitor_presenter.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/system_log.h"
#include "terminal/presenter.h"

extern char** environ;

namespace {

// Owned here so that every way out of the process can put the sysop's
// terminal back, even one that never returns to RunDoor.
std::unique_ptr<Presenter>& OwnedPresenter() {
  static std::unique_ptr<Presenter> presenter;
  return presenter;
}

DoorContext*& RunningDoor() {
  static DoorContext* door = nullptr;
  return door;
}

void RestoreTerminals() {
  if (DoorContext* door = RunningDoor()) {
    if (door->line) door->line->Close();
  }
  if (OwnedPresenter()) OwnedPresenter()->Restore();
}

[[noreturn]] void RestoreAndAbort() {
  RestoreTerminals();
  std::abort();
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool SameWordAnyCase(const std::string& word, const char* expected) {
  std::string upper = word;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == expected;
}

// True when a word after the first (the configuration path) is `flag`.
bool HasFlag(const std::vector<std::string>& words, const char* flag) {
  for (size_t i = 1; i < words.size(); ++i)
    if (SameWordAnyCase(words[i], flag)) return true;
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// /dev/tty is whatever terminal controls the door, most likely the one on
// stdin: as a caller's line it counts as that terminal.
bool IsControllingTerminalAlias(const struct stat& line) {
  return S_ISCHR(line.st_mode) && major(line.st_rdev) == 5 && minor(line.st_rdev) == 0;
}

// A port with no HOURHOARD_COM<n> is /dev/ttyS<n-1>, for any n.
bool IsDefaultSerialDevice(int fd) {
  char name[256];
  return ttyname_r(fd, name, sizeof name) == 0 && std::string(name).rfind("/dev/ttyS", 0) == 0;
}

// What a HOURHOARD_COM<n> value (or the default device) names.
bool StatLineValue(const std::string& value, struct stat& info) {
  for (const char* prefix : {"fd:", "telnet:"}) {
    std::string p = prefix;
    if (value.compare(0, p.size(), p) == 0) {
      char* end = nullptr;
      long fd = std::strtol(value.c_str() + p.size(), &end, 10);
      return end != value.c_str() + p.size() && *end == '\0' && fd >= 0 && fd <= 65535 &&
             fstat(static_cast<int>(fd), &info) == 0;
    }
  }
  return stat(value.c_str(), &info) == 0;
}

// True unless some line the door might open is the terminal on stdin or
// stdout. The port is known only after the drop file is read, so every
// configured line counts, and so does every serial device a port without
// a setting would open.
bool CallerLineIsElsewhere(const DoorContext& door) {
  struct stat in {}, out {};
  if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  if (IsDefaultSerialDevice(STDIN_FILENO) || IsDefaultSerialDevice(STDOUT_FILENO)) return false;
  for (const auto& [name, value] : door.platform.environment) {
    if (name.rfind("HOURHOARD_COM", 0) != 0) continue;
    struct stat line {};
    if (!StatLineValue(value, line)) continue;
    if (IsControllingTerminalAlias(line) || SameFile(line, in) || SameFile(line, out)) return false;
  }
  return true;
}

bool NamesStandardError(const std::string& lineValue, const struct stat& err) {
  struct stat line {};
  if (!StatLineValue(lineValue, line)) return false;
  return IsControllingTerminalAlias(line) || SameFile(line, err);
}

}  // namespace

// Standard error may be the caller's line too (a stdio door, or a BBS that
// hands the same terminal or socket on every descriptor): then nothing is
// said there. Otherwise it is the sysop's or the BBS's: a terminal, a pipe
// to a log, a file.
bool StandardErrorReachesSysop(const DoorContext& door) {
  struct stat err {};
  if (fstat(STDERR_FILENO, &err) != 0 || IsDefaultSerialDevice(STDERR_FILENO)) return false;
  std::vector<std::string> words = Words(door.platform.commandLine);
  if (HasFlag(words, "LOCAL")) return true;
  if (HasFlag(words, "/FD")) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
      struct stat line {};
      if (fstat(fd, &line) == 0 && SameFile(line, err)) return false;
    }
  }
  if (!door.droppedLine.empty() && NamesStandardError(door.droppedLine, err)) return false;
  for (const auto& [name, value] : door.platform.environment)
    if (name.rfind("HOURHOARD_COM", 0) == 0 && NamesStandardError(value, err)) return false;
  return true;
}

namespace {

void SystemLogOf(DoorContext&, int priority, const std::string& message) { WriteSystemLog(priority, message); }

// Only for a door that draws no screen on its terminal: curses owns it otherwise.
void TellSysopOnStandardError(DoorContext& door, const std::string& line) {
  if (!StandardErrorReachesSysop(door)) return;
  std::string text = "hourhoard: " + line + "\n";
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

bool SysopTerminalIsOurs(const DoorContext& door) {
  std::vector<std::string> words = Words(door.platform.commandLine);
  if (HasFlag(words, "LOCAL")) return true;
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
  if (HasFlag(words, "/FD")) return false;
  return CallerLineIsElsewhere(door);
}

std::unique_ptr<CallerLine> OpenLineForPort(DoorContext& door, int port, bool fossil) {
  if (!door.droppedLine.empty()) return OpenRealCallerLine(door.droppedLine, port, fossil);
  auto found = door.platform.environment.find("HOURHOARD_COM" + std::to_string(port));
  std::string value = found == door.platform.environment.end() ? "" : found->second;
  return OpenRealCallerLine(value, port, fossil);
}

}  // namespace

std::map<std::string, std::string> ProcessEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t equals = text.find('=');
    if (equals != std::string::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

void PrepareRealPlatform(DoorContext& door, int argc, char** argv) {
  InstallDoorSignals();
  door.platform.clock = &RealClock();
  door.platform.openLine = OpenLineForPort;
  door.platform.systemLog = SystemLogOf;
  door.platform.standardInputIsTerminal = isatty(STDIN_FILENO) == 1;
  door.platform.environment = ProcessEnvironment();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  door.platform.commandLine = commandLine;
  bool drawsHere = SysopTerminalIsOurs(door);
  OwnedPresenter() = drawsHere ? MakeCursesPresenter() : MakeMonitorPresenter();
  if (!drawsHere) door.platform.tellSysop = TellSysopOnStandardError;
  door.platform.presenter = OwnedPresenter().get();
}

int RunDoor(DoorContext& door) {
  RunningDoor() = &door;
  std::set_terminate(RestoreAndAbort);
  std::atexit(RestoreTerminals);
  int exitCode = RunDoorCall(door, StartBank).value_or(0);
  // Once the call's changes are all in the files, before the BBS goes on.
  RefreshBulletin(door);
  RestoreTerminals();
  RunningDoor() = nullptr;
  // Said again once the screen is gone, for a sysop who started the door by hand.
  if (!door.failureText.empty() && StandardErrorReachesSysop(door)) {
    std::string text = "hourhoard: " + door.failureText + "\n";
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
  }
  return exitCode;
}
