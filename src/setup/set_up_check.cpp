#include "setup/set_up_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "bank/security_limits.h"
#include "bank/start_bank.h"
#include "books/account_file.h"
#include "books/journal.h"
#include "books/safe_file.h"
#include "call/door_start.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_cutting.h"
#include "monitor/monitor_endpoint.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/system_log.h"

namespace {

// The door's own pauses (a message shown for three seconds) pass at once:
// no one watches the check's screen.
class InstantClock : public Clock {
 public:
  ClockReading Now() override { return RealClock().Now(); }
  int64_t MonotonicMs() override { return RealClock().MonotonicMs() + skippedMs_; }
  WaitEnd WaitForEvent(const std::vector<int>&, int64_t deadlineMs, bool) override {
    int64_t now = MonotonicMs();
    if (deadlineMs > now) skippedMs_ += deadlineMs - now;
    return WaitEnd::eventOrDeadline;
  }

 private:
  int64_t skippedMs_ = 0;
};

constexpr const char* kCopyFrom = "copy it from share/hourhoard/ of the installation";

std::string WithReason(const std::string& path, int error) { return path + ": " + SystemErrorText(error); }

bool Accessible(const std::string& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::string DirectoryOf(const std::string& path) {
  std::string directory = std::filesystem::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

// Why the door's user could not create or change the file; "" when he can.
std::string WriteProblem(const std::string& dosPath) {
  std::string path = ResolveDosPath(dosPath);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return path + ": is a directory";
    return Accessible(path, R_OK | W_OK) ? "" : WithReason(path, errno);
  }
  if (errno != ENOENT) return WithReason(path, errno);
  std::string directory = DirectoryOf(path);
  if (!Accessible(directory, W_OK | X_OK)) return WithReason(directory, errno) + " (" + path + " cannot be created)";
  return "";
}

// "" when the item's name says where the file is, else its path and ": ".
std::string PathIfOther(const std::string& name, const std::string& path) {
  return path == name ? "" : path + ": ";
}

// A file the door stops on at once: part of a record, left by a crash or a
// full disk (a safe.dat shorter than its one record counts the same).
std::string TornProblem(const std::string& dosPath, size_t recordSize, bool oneRecord) {
  struct stat info {};
  if (recordSize == 0 || stat(ResolveDosPath(dosPath).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  auto length = static_cast<size_t>(info.st_size);
  bool torn = oneRecord ? length > 0 && length < recordSize : length % recordSize != 0;
  if (!torn) return "";
  return ResolveDosPath(dosPath) + ": " + std::to_string(length) + " bytes, not a whole number of " +
         std::to_string(recordSize) + "-byte records; the door stops on it: run hourhoard-admin check";
}

SetUpItem WritableItem(const std::string& name, const std::string& dosPath, const std::string& what,
                       size_t recordSize = 0, bool oneRecord = false) {
  if (std::string torn = TornProblem(dosPath, recordSize, oneRecord); !torn.empty()) return {false, name, torn};
  std::string problem = WriteProblem(dosPath);
  if (!problem.empty())
    return {false, name, problem + "; the door must create and write " + what + ": give the door's user (" +
                             RunningUserName() + ") the right to"};
  bool exists = DosFileReadError(dosPath) == 0;
  return {true, name,
          PathIfOther(name, ResolveDosPath(dosPath)) + (exists ? "can be written" : "not there yet, can be created")};
}

SetUpItem RunDirectoryItem(const DoorContext& door) {
  auto set = door.platform.environment.find("HOURHOARD_RUN_DIR");
  std::string directory = set != door.platform.environment.end() && !set->second.empty() ? set->second : "run";
  std::string name = "run directory";
  struct stat info {};
  if (stat(directory.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return {false, name, directory + ": not a directory; monitors cannot attach"};
    // The door's own rule for a run directory it may listen in.
    if (std::string problem = RunDirectoryProblem(directory, info); !problem.empty())
      return {false, name, problem + "; until then monitors cannot attach"};
    if (!Accessible(directory, W_OK | X_OK))
      return {false, name, WithReason(directory, errno) + "; monitors cannot attach: let the door's user write it"};
    return {true, name, directory + ": monitors attach to node<N>.sock here"};
  }
  std::string parent = DirectoryOf(directory);
  if (!Accessible(parent, W_OK | X_OK))
    return {false, name, WithReason(parent, errno) + " (" + directory + " cannot be created); monitors cannot attach"};
  return {true, name, directory + ": not there yet, created by the first headless call"};
}

// Variables of configuration line 1 that this environment leaves unset:
// the BBS sets them for each call, the sysop's shell usually does not.
std::string UnsetVariables(const DoorContext& door) {
  std::optional<std::vector<std::string>> lines = ReadDosTextLines(door.configPath);
  if (!lines || lines->empty()) return "";
  std::string unset;
  for (const char* name : kDropFilePathVariables) {
    std::string token = std::string("%") + name + "%";
    if (UpperCased((*lines)[0]).find(token) == std::string::npos) continue;
    auto set = door.platform.environment.find(name);
    if (set == door.platform.environment.end() || set->second.empty())
      unset += (unset.empty() ? "" : ", ") + std::string(name);
  }
  return unset;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the directory of configuration line 1 is one per node: a node
// variable in its last part, as in drop/node%PCBNODE%/DOOR.SYS, set here
// (unset, it names no node's directory at all).
bool NamesNodeDirectory(const DoorContext& door) {
  std::optional<std::vector<std::string>> lines = ReadDosTextLines(door.configPath);
  if (!lines || lines->empty()) return false;
  std::string line = UpperCased((*lines)[0]);
  size_t fileStart = line.find_last_of("/\\");
  if (fileStart == std::string::npos) return false;
  size_t directoryStart = line.find_last_of("/\\", fileStart == 0 ? 0 : fileStart - 1);
  std::string last = line.substr(directoryStart == std::string::npos ? 0 : directoryStart + 1,
                                 fileStart - (directoryStart == std::string::npos ? 0 : directoryStart + 1));
  bool named = false;
  for (const char* variable : kDropFilePathVariables) {
    if (last.find(std::string("%") + variable + "%") == std::string::npos) continue;
    auto set = door.platform.environment.find(variable);
    if (set == door.platform.environment.end() || set->second.empty()) return false;
    named = true;
  }
  return named;
}

// What ended the reading, as the sysop reads it.
std::string EndText(const DoorContext& door) {
  const CallEnd& end = door.callEnd;
  if (end.reason == CallEndReason::loggedError) {
    std::string reason = end.cause.reason.empty() ? ErrorText(end.errorNumber) : end.cause.reason;
    return (end.cause.path.empty() ? "" : end.cause.path + ": ") + reason + " (the door logs error " +
           std::to_string(end.errorNumber) + " at location " + std::to_string(end.locationCode) + ")";
  }
  return door.failureText.empty() ? "the door would end here" : door.failureText;
}

SetUpItem ConfigurationItem(const DoorContext& door, bool ended) {
  std::string shown = ShownPath(door, door.configPath);
  if (door.commandLineLocal) {
    if (int error = DosFileReadError(door.configPath); error != 0)
      return {false, "configuration file", WithReason(shown, error) + "; LOCAL runs with borrowing and the safe off"};
    return {true, "configuration file", shown + ": LOCAL: no drop file is read"};
  }
  if (ended && EndedBeforeDropFile(door)) return {false, "configuration file", EndText(door)};
  return {true, "configuration file",
          shown + ": drop file " + ShownPath(door, door.dropFilePath) + ", BBS \"" + door.bbsName + "\", sysop " +
              door.sysopFullName};
}

SetUpItem DropFileItem(const DoorContext& door, bool ended) {
  std::string name = "drop file";
  std::string shown = ShownPath(door, door.dropFilePath);
  std::string unset = UnsetVariables(door);
  std::string hint = unset.empty() ? "" : " (" + unset + " not set here: the BBS sets it for each call; give it "
                                                            "before the command, e.g. PCBNODE=1 hourhoard --check ...)";
  if (!ended) {
    std::string caller = door.localMode ? "a local call" : "caller " + door.userFullName;
    return {true, name, shown + ": " + caller + ", " + std::to_string(door.minutesLeft) + " minutes left, node " +
                            std::to_string(door.nodeNumber) + hint};
  }
  const CallEnd& end = door.callEnd;
  bool missing = end.reason == CallEndReason::loggedError && end.errorNumber == kErrFileNotFound &&
                 DosFileReadError(end.cause.path) == ENOENT;
  if (!missing) return {false, name, EndText(door) + hint};
  // A BBS writes the drop file just before each call (some delete it after):
  // what can be checked now is where it will be.
  std::string directory = DirectoryOf(ResolveDosPath(end.cause.path));
  if (!IsDirectory(directory)) {
    // A BBS may make a node's own drop directory at that node's first door
    // (ENiGMA½'s drop/node<N>/): one level under a drop root that is there.
    std::string root = DirectoryOf(directory);
    if (NamesNodeDirectory(door) && IsDirectory(root))
      return {true, name, end.cause.path + ": not there now, nor its directory " + directory +
                              "; the BBS makes them for the call (" + root + " is there)" + hint};
    return {false, name, end.cause.path + ": neither the file nor its directory " + directory +
                             " is there: check line 1 of the configuration file" + hint};
  }
  return {true, name, end.cause.path + ": not there now; the BBS writes it for each call (its directory is there)" +
                          hint};
}

SetUpItem BankLinesItem(DoorContext& door) {
  std::optional<std::vector<std::string>> lines = ReadBankLines(door);
  BankSettingsLoad load;
  if (lines) load = ParseBankSettings(*lines);
  else load.status = BankSettingsStatus::missingLines;
  if (load.status != BankSettingsStatus::ok) {
    FailureCause cause = SettingsCause(door, load);
    return {false, "bank lines", cause.path + ": " + cause.reason + "; callers are told the door is not set up"};
  }
  const BankSettings& settings = load.settings;
  std::string minutes = settings.minuteSource == MinuteSource::minuteBank && !door.commandLineLocal
                            ? "the BBS's minute bank"
                            : "today's time";
  if (std::optional<FailureCause> problem = MinuteSourceProblem(door, settings))
    return {false, "bank lines", problem->path + ": " + problem->reason + "; callers are told the door is not set up"};
  return {true, "bank lines",
          std::string("borrowing ") + (settings.loansEnabled ? "on" : "off") + ", the safe " +
              (settings.safeEnabled ? "open" : "closed") + ", savings rate " + settings.savingsRateText +
              "%, loan rate " + settings.loanRateText + "%, minutes from " + minutes};
}

SetUpItem SecurityItem(const DoorContext& door) {
  std::string name = kSecurityFileName;
  std::optional<std::string> text = ReadDosFile(kSecurityFileName);
  if (!text)
    return {false, name, PathIfOther(name, ResolveDosPath(kSecurityFileName)) +
                             SystemErrorText(DosFileReadError(kSecurityFileName)) +
                             "; every caller gets 60 minutes in savings and 30 owed: " + kCopyFrom};
  SecurityLookup lookup = FindSecurityLimits(*text, door.securityLevelText);
  std::string level = "\"" + door.securityLevelText + "\"";
  if (lookup.status == SecurityLookupStatus::outOfRange)
    return {false, name, "the record for level " + level + " holds a limit outside -32768 to 32767"};
  if (lookup.status == SecurityLookupStatus::defaults)
    return {false, name, "no record for level " + level + " (the level text this drop file gives): its callers get "
                                                          "60 and 30; add a line such as " + level + ",90,45"};
  return {true, name, "level " + level + ": " + std::to_string(lookup.limits.maxDeposit) + " minutes in savings, " +
                          std::to_string(lookup.limits.maxLoan) + " owed"};
}

SetUpItem ScreenItem(const char* screen) {
  if (int error = DosFileReadError(screen); error != 0)
    return {false, screen, PathIfOther(screen, ResolveDosPath(screen)) + SystemErrorText(error) +
                               "; callers see \"File not found!\" instead: " + kCopyFrom};
  return {true, screen, PathIfOther(screen, ResolveDosPath(screen)) + "readable"};
}

}  // namespace

std::vector<SetUpItem> CheckSetUp(const std::map<std::string, std::string>& environment,
                                  const std::string& arguments, bool standardInputIsTerminal) {
  InstantClock clock;
  DoorContext door;
  door.checkOnly = true;
  door.platform.clock = &clock;
  door.platform.environment = environment;
  door.platform.commandLine = arguments;
  door.platform.standardInputIsTerminal = standardInputIsTerminal;
  bool ended = false;
  try {
    ReadCallSetUp(door);
  } catch (const DoorEnded&) {
    ended = true;
  }
  std::vector<SetUpItem> items = {ConfigurationItem(door, ended)};
  if (!door.commandLineLocal) {
    if (ended && EndedBeforeDropFile(door)) return items;  // nothing more can be read
    items.push_back(DropFileItem(door, ended));
  }
  if (!ended || door.commandLineLocal || door.configuration.read) items.push_back(BankLinesItem(door));
  items.push_back(SecurityItem(door));
  for (const char* screen : {"title.ans", "main.ans", "bkgrnd.ans", "help.ans", "safe.ans"})
    items.push_back(ScreenItem(screen));
  items.push_back(WritableItem(kAccountFileName, kAccountFileName, "the callers' accounts", kAccountRecordSize));
  items.push_back(WritableItem(kSafeFileName, kSafeFileName, "the safe", kSafeRecordSize, true));
  items.push_back(WritableItem("journal", JournalPath(), "the bank's books"));
  items.push_back(WritableItem("LINTEL.ERR", "LINTEL.ERR", "the error log"));
  if (!door.commandLineLocal) items.push_back(RunDirectoryItem(door));
  return items;
}

std::string SetUpReport(const std::vector<SetUpItem>& items) {
  std::string report;
  for (const SetUpItem& item : items)
    report += std::string(item.ok ? "ok       " : "PROBLEM  ") + item.item + ": " + item.detail + "\n";
  return report;
}
