/*
 * Reads a door's set-up the way a call does and turns what it meets into a list of findings, the
 * bad ones with a remedy. CheckSetUp first settles whose rights count, then lets ReadCallSetUp
 * fill one DoorContext marked checkOnly, under a clock whose waits pass at once. A DoorEnded
 * thrown there does not stop the check: what was read until then, and the reason for the end, stay
 * in the context. The item builders read that context, so they must run after it. Files are judged
 * for the chosen user, who may differ from the one running the check, and SetUpReport makes text
 * of the list.
 */
#include "setup/set_up_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
#include "league/league_settings.h"
#include "monitor/monitor_endpoint.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/system_log.h"
#include "terminal/cp437.h"

namespace {

// The door's own pauses (a message shown for three seconds) pass at once:
// no one watches the check's screen.
class InstantClock : public Clock {
 public:
  // The time of day stays real; only the monotonic time below is moved on by skipped waits.
  ClockReading Now() override { return RealClock().Now(); }
  int64_t MonotonicMs() override { return RealClock().MonotonicMs() + skippedMs_; }
  // Moves the monotonic time to the deadline instead of sleeping: at 1000 with a deadline of 4000,
  // 3000 is added, so the next MonotonicMs gives at least 4000 and a loop waiting for that moment
  // ends. A deadline already past adds nothing, so the time never goes back. The descriptors are
  // not looked at.
  WaitEnd WaitForEvent(const std::vector<int>&, int64_t deadlineMs, bool) override {
    int64_t now = MonotonicMs();
    if (deadlineMs > now) skippedMs_ += deadlineMs - now;
    return WaitEnd::eventOrDeadline;
  }

 private:
  // Sum of all waits passed over, in milliseconds; it only grows.
  int64_t skippedMs_ = 0;
};

// Carries no full stop, because the messages that end with it add their own.
constexpr const char* kCopyFrom = "copy it from share/hourhoard/ of the installation";

std::string WithReason(const std::string& path, int error) { return path + ": " + SystemErrorText(error); }

// Works on the text of the path alone, so the file need not exist and symbolic links stay as
// written. The trailing slash goes so that paths can be compared as strings: "." in /bbs/door
// becomes "/bbs/door/" and then "/bbs/door". The root keeps its slash. If the current directory
// cannot be had, the path comes back unchanged and may still be relative.
std::string Absolute(const std::string& path) {
  std::error_code failed;
  std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  if (failed) return path;
  std::string normal = absolute.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Since Absolute has cut a trailing slash, "run/" gives the directory that holds run, not run
// itself.
std::string DirectoryOf(const std::string& path) {
  std::string directory = std::filesystem::path(Absolute(path)).parent_path().string();
  return directory.empty() ? "/" : directory;
}

// Copies the name and the groups out of `entry`, whose strings lie in the caller's buffer, so it
// must be called while that buffer lives. The login group is passed in with the name because
// getgrouplist adds it to the list. Every path returns a value.
std::optional<SetUpUser> UserOf(const passwd& entry) {
  SetUpUser user{entry.pw_name, entry.pw_uid, {}};
  int count = 64;
  for (int tries = 0; tries < 4; ++tries) {
    user.groups.resize(static_cast<size_t>(count));
    int asked = count;
    if (getgrouplist(entry.pw_name, entry.pw_gid, user.groups.data(), &asked) >= 0) {
      user.groups.resize(static_cast<size_t>(asked));
      return user;
    }
    // Too small a list makes the call fail, usually with the needed number in `asked`, which sizes
    // the next try. Where that number was not raised the list doubles: 64, 128, 256, 512.
    count = asked > count ? asked : count * 2;
  }
  // After four failed tries only the login group is known, so rights that come through another
  // group are not counted.
  user.groups = {entry.pw_gid};
  return user;
}

// An unknown name makes getpwnam_r return 0 with `found` null, so both must be tested. A failed
// lookup, or an entry too long for the buffer, gives the same empty result as an unknown user.
std::optional<SetUpUser> UserNamed(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return UserOf(entry);
}

std::optional<SetUpUser> UserNumbered(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  return UserOf(entry);
}

// A file may belong to a number without an account, for example after its user was deleted; it
// then shows as "uid 1001".
std::string OwnerName(uid_t uid) {
  std::optional<SetUpUser> owner = UserNumbered(uid);
  return owner ? owner->name : "uid " + std::to_string(uid);
}

// The user the door will run as: --as USER, else, for a check run as root,
// the owner of the door's directory (a BBS runs its doors as the user that
// owns them), else the user running the check. Root is said first.
std::optional<SetUpUser> DoorUser(const std::string& asUser, std::vector<SetUpItem>& items) {
  bool root = geteuid() == 0;
  std::string doorDirectory = Absolute(".");
  if (!asUser.empty()) {
    std::optional<SetUpUser> user = UserNamed(asUser);
    if (!user) {
      // The empty result makes CheckSetUp return at once, so this problem is the whole report:
      // without a user no file can be judged.
      items.push_back({false, "door's user", "there is no user " + ShownCp437Text(asUser) +
                                                 " on this machine: give --as the user your BBS runs its doors as."});
      return std::nullopt;
    }
    if (root)
      items.push_back({true, "running as root",
                       "the files are judged as " + user->name + " may use them (--as); start no trial call as root: "
                                                                 "the files it makes would be root's",
                       true});
    return user;
  }
  if (!root) {
    std::optional<SetUpUser> user = UserNumbered(geteuid());
    // A user number without an account can still run the check; it is judged by its number and its
    // effective group alone.
    return user ? user : SetUpUser{"uid " + std::to_string(geteuid()), geteuid(), {getegid()}};
  }
  struct stat info {};
  // Empty when the directory cannot be read or its owner has no account; like an owner who is
  // root, that leads to the judgement as root below.
  std::optional<SetUpUser> owner = stat(".", &info) == 0 ? UserNumbered(info.st_uid) : std::nullopt;
  if (owner && owner->uid != 0) {
    items.push_back({true, "running as root",
                     "the door will run as " + owner->name + ", the owner of " + doorDirectory +
                         ", so the files are judged as " + owner->name +
                         " may use them (give --as USER for another user); start no trial call as root: the files "
                         "it makes would be root's",
                     true});
    return owner;
  }
  items.push_back({true, "running as root",
                   doorDirectory + " is root's, so the files are judged as root may use them; a BBS should run its "
                                   "doors as a user of their own: give the directory to that user (chown -R USER: " +
                       doorDirectory + ") or check with --as USER",
                   true});
  return SetUpUser{"root", 0, {0}};
}

// 0 when `user` may use `path` as `mode` asks (R_OK, W_OK, X_OK), else the
// error the door would meet. For another user than the one running the
// check, the owner, group and other bits and the search bits of every
// directory on the way decide (ACLs are not read).
int AccessError(const SetUpUser& user, const std::string& path, int mode) {
  // For the running user the system itself answers, so ACLs and read-only file systems count too.
  // AT_EACCESS asks for the effective user, the one geteuid compared, where plain access would
  // take the real one.
  if (user.uid == geteuid()) return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
  // Root passes the permission bits, so for a check run by someone else only the path's existence
  // is tested and `mode` plays no part.
  if (user.uid == 0) return access(path.c_str(), F_OK) == 0 ? 0 : errno;
  // Exactly one of the three sets of bits decides, as in the system: an owner without the right is
  // refused even if his group has it. The shift brings the chosen set to the lowest three bits.
  // With mode 0640 a group member gets 4, so reading passes and writing does not.
  auto allows = [&](const struct stat& info, int wanted) {
    mode_t bits = info.st_uid == user.uid ? (info.st_mode >> 6)
                  : std::find(user.groups.begin(), user.groups.end(), info.st_gid) != user.groups.end()
                      ? (info.st_mode >> 3)
                      : info.st_mode;
    return ((wanted & R_OK) == 0 || (bits & 4) != 0) && ((wanted & W_OK) == 0 || (bits & 2) != 0) &&
           ((wanted & X_OK) == 0 || (bits & 1) != 0);
  };
  std::filesystem::path absolute = Absolute(path);
  std::filesystem::path on;
  // For /bbs/door/x this asks for the search bit on "/", "/bbs" and "/bbs/door". It stops before
  // the last part, which is judged below by the mode the caller asked for.
  for (auto part = absolute.begin(); part != absolute.end(); ++part) {
    on /= *part;
    if (on == absolute) break;
    struct stat info {};
    if (stat(on.c_str(), &info) != 0) return errno;
    if (!allows(info, X_OK)) return EACCES;
  }
  struct stat info {};
  if (stat(absolute.c_str(), &info) != 0) return errno;
  return allows(info, mode) ? 0 : EACCES;
}

// The command that gives `path` to the door's user: the whole door
// directory when the path lies in it, else that file or directory alone.
std::string ChownCommand(const SetUpUser& user, const std::string& path) {
  std::string doorDirectory = Absolute(".");
  std::string absolute = Absolute(path);
  // The added slash keeps /bbs/door2 from counting as inside /bbs/door. The colon after the user's
  // name in both commands also hands the group over, to that user's login group.
  if (absolute == doorDirectory || absolute.rfind(doorDirectory + "/", 0) == 0)
    return "chown -R " + user.name + ": " + doorDirectory;
  return "chown " + user.name + ": " + absolute;
}

// Why the door's user could not create or change the file, as a sentence
// that ends in what to do; "" when he can.
std::string WriteProblem(const SetUpUser& user, const std::string& dosPath, const std::string& what) {
  std::string path = Absolute(ResolveDosPath(dosPath));
  std::string purpose = "; the door must create and write " + what + " there: ";
  struct stat info {};
  // A file that is there is judged by its own rights alone; those of its directory matter only
  // when the file must first be created.
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return path + " is a directory" + purpose + "move the directory out of the way.";
    int error = AccessError(user, path, R_OK | W_OK);
    if (error == 0) return "";
    return user.name + " may not write " + path + " (" + SystemErrorText(error) + ")" + purpose + "run " +
           ChownCommand(user, path) + ".";
  }
  // Here errno is still that of the stat above, so no call may come between them. Only a plain
  // "not there" goes on to the question of creating the file; any other error is reported as it
  // is.
  if (errno != ENOENT) return WithReason(path, errno) + purpose + "make it a file " + user.name + " may write.";
  std::string directory = DirectoryOf(path);
  struct stat directoryInfo {};
  if (stat(directory.c_str(), &directoryInfo) != 0)
    return path + " cannot be created: its directory " + directory + " is not there" + purpose + "run mkdir -p " +
           directory + " && chown " + user.name + ": " + directory + ".";
  // Making a new file needs both the write and the search right on its directory.
  if (int error = AccessError(user, directory, W_OK | X_OK); error != 0)
    return user.name + " may not create " + path + " (" + directory + ": " + SystemErrorText(error) + ")" + purpose +
           "run " + ChownCommand(user, directory) + ".";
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
  // A record size of 0 stands for a file without fixed records, which cannot be torn. A file that
  // is absent or not a regular one is left to WriteProblem, which has the fitting words for it.
  if (recordSize == 0 || stat(ResolveDosPath(dosPath).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  auto length = static_cast<size_t>(info.st_size);
  // With 100-byte records a length of 250 leaves 50 over and is torn. For a file of one record, 60
  // is torn, while 0 and 130 pass: only a started but incomplete first record counts.
  bool torn = oneRecord ? length > 0 && length < recordSize : length % recordSize != 0;
  if (!torn) return "";
  return Absolute(ResolveDosPath(dosPath)) + ": " + Counted(static_cast<long long>(length), "byte") +
         ", not a whole number of " + std::to_string(recordSize) +
         "-byte records; the door stops on it: run hourhoard-admin check, then check --repair.";
}

SetUpItem WritableItem(const SetUpUser& user, const std::string& name, const std::string& dosPath,
                       const std::string& what, size_t recordSize = 0, bool oneRecord = false) {
  // The torn test comes first because such a file may well be writable, and WriteProblem would
  // then find nothing wrong with it.
  if (std::string torn = TornProblem(dosPath, recordSize, oneRecord); !torn.empty()) return {false, name, torn};
  std::string problem = WriteProblem(user, dosPath, what);
  if (!problem.empty()) return {false, name, problem};
  // WriteProblem gives "" both for a writable file and for one that can still be created; this
  // tells the two apart for the message.
  bool exists = DosFileReadError(dosPath) == 0;
  return {true, name,
          PathIfOther(name, ResolveDosPath(dosPath)) + (exists ? "can be written" : "not there yet, can be created")};
}

SetUpItem RunDirectoryItem(const SetUpUser& user, const std::map<std::string, std::string>& environment) {
  auto set = environment.find("HOURHOARD_RUN_DIR");
  // An empty variable counts as unset, and the default lies under the current directory.
  std::string directory = set != environment.end() && !set->second.empty() ? set->second : "run";
  std::string absolute = Absolute(directory);
  std::string name = "run directory";
  std::string unwatched = "; until then monitors cannot attach: ";
  struct stat info {};
  if (stat(directory.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode))
      return {false, name, absolute + " is not a directory" + unwatched + "move it away, or name another with "
                                                                           "HOURHOARD_RUN_DIR."};
    // The door's own rule for a run directory it may listen in, for the
    // user it will run as.
    if (info.st_uid != user.uid)
      return {false, name, absolute + " is owned by " + OwnerName(info.st_uid) + ", not by " + user.name +
                               ", the door's user" + unwatched + "run chown " + user.name + ": " + absolute + "."};
    // One write bit for group or others is enough to refuse: 0775 fails on the group's bit, 0755
    // passes. The owner was tested before, so the chmod advised here is one the door's user can
    // run himself.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      char mode[8];
      // The mask leaves at most four octal digits, such as 1777, which fit the buffer with their
      // ending zero.
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
      return {false, name, absolute + ": others may write it (mode " + mode + ")" + unwatched + "run chmod 700 " +
                               absolute + "."};
    }
    // Being the owner is not enough: a directory of mode 0555 gets this far and fails here for
    // want of the write bit.
    if (int error = AccessError(user, directory, W_OK | X_OK); error != 0)
      return {false, name, user.name + " may not write " + absolute + " (" + SystemErrorText(error) + ")" +
                               unwatched + "run chmod 700 " + absolute + "."};
    return {true, name, directory + ": monitors attach to node<N>.sock here"};
  }
  // With no directory yet, what counts is whether the door's user could make one in its parent.
  // The command in the message sets mode 700 and the owner, which is what the tests above ask of
  // an existing directory.
  std::string parent = DirectoryOf(directory);
  if (int error = AccessError(user, parent, W_OK | X_OK); error != 0)
    return {false, name, user.name + " may not create " + absolute + " (" + parent + ": " + SystemErrorText(error) +
                             ")" + unwatched + "run mkdir -m 700 " + absolute + " && chown " + user.name + ": " +
                             absolute + "."};
  return {true, name, directory + ": not there yet, created by the first headless call"};
}

// Variables of configuration line 1 that this environment leaves unset:
// the BBS sets them for each call, the sysop's shell usually does not.
std::string UnsetVariables(const DoorContext& door) {
  // Gives the names joined by ", ", or "" when none is missing. An unreadable or empty
  // configuration also gives "", since this only feeds a hint and ConfigurationItem reports that
  // failure.
  std::optional<std::vector<std::string>> lines = ReadDosTextLines(door.configPath);
  if (!lines || lines->empty()) return "";
  std::string unset;
  for (const char* name : kDropFilePathVariables) {
    std::string token = std::string("%") + name + "%";
    // The line is upper-cased before the search, so a variable written there in lower case is
    // found too; the environment, however, is searched for the name exactly as listed. A variable
    // set to nothing counts as unset.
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
  // Either kind of slash separates. In DROP/NODE%PCBNODE%/DOOR.SYS the last one is at 18 and the
  // one before at 4, so `last` becomes the 13 characters NODE%PCBNODE%. A line without any slash
  // names a file in the current directory, hence no node's directory.
  size_t fileStart = line.find_last_of("/\\");
  if (fileStart == std::string::npos) return false;
  size_t directoryStart = line.find_last_of("/\\", fileStart == 0 ? 0 : fileStart - 1);
  std::string last = line.substr(directoryStart == std::string::npos ? 0 : directoryStart + 1,
                                 fileStart - (directoryStart == std::string::npos ? 0 : directoryStart + 1));
  bool named = false;
  for (const char* variable : kDropFilePathVariables) {
    if (last.find(std::string("%") + variable + "%") == std::string::npos) continue;
    auto set = door.platform.environment.find(variable);
    // One unset variable settles it, even if another in the same part is set.
    if (set == door.platform.environment.end() || set->second.empty()) return false;
    named = true;
  }
  return named;
}

// What ended the reading, as the sysop reads it, without the running
// user (the check names the door's user itself).
std::string EndText(const CallEndState& ending) {
  const CallEnd& end = ending.callEnd;
  if (end.reason == CallEndReason::loggedError) {
    // The cause's own reason is more exact than the general text of the error number, which is
    // used only when no reason was recorded.
    std::string reason = end.cause.reason.empty() ? ErrorText(end.errorNumber) : end.cause.reason;
    return (end.cause.path.empty() ? "" : Absolute(end.cause.path) + ": ") + reason + " (the door logs error " +
           std::to_string(end.errorNumber) + " at location " + std::to_string(end.locationCode) + ")";
  }
  std::string text = ending.failureText.empty() ? "the door would end here" : ending.failureText;
  // Cuts from the last such mark to the end of the text, so "Permission denied (running as joe)"
  // becomes "Permission denied".
  if (size_t running = text.rfind(" (running as "); running != std::string::npos) text.erase(running);
  return text;
}

std::string Shown(const std::string& cp437) { return ShownCp437Text(Trimmed(cp437)); }

SetUpItem ConfigurationItem(const DoorSetUp& setUp, const CallEndState& ending, bool ended) {
  std::string shown = ShownPath(setUp, setUp.configPath);
  // LOCAL reads no drop file, so the only question here is whether the configuration can be read
  // at all.
  if (setUp.commandLineLocal) {
    if (int error = DosFileReadError(setUp.configPath); error != 0)
      return {false, "configuration file", WithReason(Absolute(shown), error) +
                                               "; LOCAL runs with borrowing and the safe off: give the path of the "
                                               "door's bank.cfg."};
    return {true, "configuration file", shown + ": LOCAL: no drop file is read"};
  }
  // An end that came later, at the drop file, does not count against the configuration: this item
  // is then still ok and DropFileItem tells the failure.
  if (ended && EndedBeforeDropFile(ending))
    return {false, "configuration file",
            EndText(ending) + "; no call can start: give the path of the door's bank.cfg, readable by the door's user, "
                            "with the drop file, the BBS and the sysop on lines 1 to 4."};
  return {true, "configuration file",
          shown + ": drop file " + ShownPath(setUp, setUp.dropFilePath) + ", BBS \"" + Shown(setUp.bbsName) +
              "\", sysop " + Shown(setUp.sysopFullName)};
}

SetUpItem DropFileItem(const DoorContext& door, bool ended) {
  std::string name = "drop file";
  std::string shown = ShownPath(door, door.dropFilePath);
  std::string unset = UnsetVariables(door);
  std::string hint = unset.empty() ? "" : " (" + unset + " not set here: the BBS sets it for each call; give it "
                                                            "before the command, e.g. PCBNODE=1 hourhoard --check ...)";
  if (!ended) {
    std::string caller = door.localMode ? "a local call" : "caller " + Shown(door.userFullName);
    return {true, name, shown + ": " + caller + ", " + Counted(door.minutesLeft, "minute") + " left, node " +
                            std::to_string(door.nodeNumber) + hint};
  }
  const CallEnd& end = door.callEnd;
  // Missing means both that the door logged "file not found" and that the named file is still
  // absent now. A file that is there but cannot be read or understood stays a problem.
  bool missing = end.reason == CallEndReason::loggedError && end.errorNumber == kErrFileNotFound &&
                 DosFileReadError(end.cause.path) == ENOENT;
  if (!missing)
    return {false, name, EndText(door) + hint +
                             "; no call can start: correct line 1 of the configuration file, or the drop-file type "
                             "the BBS writes."};
  // A BBS writes the drop file just before each call (some delete it after):
  // what can be checked now is where it will be.
  std::string directory = DirectoryOf(ResolveDosPath(end.cause.path));
  if (!IsDirectory(directory)) {
    // A BBS may make a node's own drop directory at that node's first door
    // (ENiGMA½'s drop/node<N>/): one level under a drop root that is there.
    std::string root = DirectoryOf(directory);
    // With /bbs/drop/node1 absent, /bbs/drop must be there. The node variable is required as well,
    // so that a mistyped fixed directory is not excused as one the BBS will make.
    if (NamesNodeDirectory(door) && IsDirectory(root))
      return {true, name, end.cause.path + ": not there now, nor its directory " + directory +
                              "; the BBS makes them for the call (" + root + " is there)" + hint};
    return {false, name, Absolute(end.cause.path) + ": neither the file nor its directory " + directory +
                             " is there" + hint + "; correct line 1 of the configuration file."};
  }
  // Counted as ok, since between calls the absence of the file is normal and its directory has
  // been found.
  return {true, name, end.cause.path + ": not there now; the BBS writes it for each call (its directory is there)" +
                          hint};
}

SetUpItem BankLinesItem(DoorContext& door) {
  std::optional<std::vector<std::string>> lines = ReadBankLines(door, door);
  BankSettingsLoad load;
  // No lines at all are handled as missing lines, so both cases share the message below.
  if (lines) load = ParseBankSettings(*lines);
  else load.status = BankSettingsStatus::missingLines;
  std::string refused = "; callers are told the door is not set up: correct the configuration file's lines "
                        "5 to 13 (see \"The configuration file\" in the README).";
  if (load.status != BankSettingsStatus::ok) {
    FailureCause cause = SettingsCause(door, door, load);
    return {false, "bank lines", Absolute(cause.path) + ": " + cause.reason + refused};
  }
  const BankSettings& settings = load.settings;
  std::string minutes = settings.minuteSource == MinuteSource::minuteBank && !door.commandLineLocal
                            ? "the BBS's minute bank"
                            : "today's time";
  // Asked only after the lines were parsed, because it needs the chosen minute source: settings
  // that read well can still name a source that does not work here.
  if (std::optional<FailureCause> problem = MinuteSourceProblem(door, settings))
    return {false, "bank lines", Absolute(problem->path) + ": " + problem->reason + refused};
  return {true, "bank lines",
          std::string("borrowing ") + (settings.loansEnabled ? "on" : "off") + ", the safe " +
              (settings.safeEnabled ? "open" : "closed") + ", savings rate " + settings.savingsRateText +
              "%, loan rate " + settings.loanRateText + "%, minutes from " + minutes};
}

constexpr const char* kRecordForm =
    "write each record on a line of its own as \"LEVEL\",SAVINGS,LOAN with whole minutes from 0 to 32767.";

// The caller's level first, then every other record the door would trip
// on, and levels given twice (the door only ever reads the first).
std::vector<SetUpItem> SecurityItems(const CallIdentity& call) {
  std::string name = kSecurityFileName;
  std::string path = Absolute(ResolveDosPath(kSecurityFileName));
  std::optional<std::string> text = ReadDosFile(kSecurityFileName);
  // Without the text there are no records to look at, so this is the only item about the file.
  if (!text)
    return {{false, name, path + ": " + SystemErrorText(DosFileReadError(kSecurityFileName)) +
                              "; every caller gets 60 minutes in savings and 30 owed: " + kCopyFrom + "."}};
  std::vector<SetUpItem> items;
  // This lookup judges the level of the one caller in the drop file; the loop further down goes
  // through the records of all levels.
  SecurityLookup lookup = FindSecurityLimits(*text, call.securityLevelText);
  std::string level = "\"" + Shown(call.securityLevelText) + "\"";
  if (lookup.status == SecurityLookupStatus::badRecord)
    items.push_back({false, name, path + " line " + std::to_string(lookup.line) + ": " + ShownCp437Text(lookup.problem) +
                                      "; the door refuses this drop file's callers: " + kRecordForm});
  else if (lookup.status == SecurityLookupStatus::defaults)
    items.push_back({false, name, "no record for level " + level + " (the level text this drop file gives) in " +
                                      path + ": its callers get 60 and 30; add a line such as " + level + ",90,45."});
  else
    items.push_back({true, name, "level " + level + ": " + Counted(lookup.limits.maxDeposit, "minute") +
                                     " in savings, " + std::to_string(lookup.limits.maxLoan) + " owed"});
  std::map<std::string, int> firstLine;
  for (const SecurityRecord& record : ReadSecurityRecords(*text)) {
    std::string problem = SecurityRecordProblem(record);
    // The line the lookup named has been reported above if it was bad, and is left out here so
    // that it does not appear twice.
    if (!problem.empty() && record.line != lookup.line)
      items.push_back({false, name, path + " line " + std::to_string(record.line) + ": " + ShownCp437Text(problem) +
                                        "; the door refuses callers of that level: " + kRecordForm});
    auto [first, isFirst] = firstLine.emplace(record.level, record.line);
    if (!isFirst)
      items.push_back({false, name, path + " lines " + std::to_string(first->second) + " and " +
                                        std::to_string(record.line) + " both give level \"" +
                                        ShownCp437Text(record.level) + "\"; the door only ever reads line " +
                                        std::to_string(first->second) + ": remove one of them."});
  }
  return items;
}

SetUpItem ScreenItem(const char* screen) {
  if (int error = DosFileReadError(screen); error != 0)
    return {false, screen, Absolute(ResolveDosPath(screen)) + ": " + SystemErrorText(error) +
                               "; callers see \"File not found!\" instead: " + kCopyFrom + "."};
  return {true, screen, PathIfOther(screen, ResolveDosPath(screen)) + "readable"};
}

}  // namespace

std::vector<SetUpItem> CheckSetUp(const std::map<std::string, std::string>& environment,
                                  const std::string& arguments, bool standardInputIsTerminal,
                                  const std::string& asUser) {
  std::vector<SetUpItem> items;
  std::optional<SetUpUser> user = DoorUser(asUser, items);
  if (!user) return items;
  // Declared before `door`, which keeps a pointer to it, so that it is destroyed after it.
  InstantClock clock;
  DoorContext door;
  // This and the platform fields must be set before ReadCallSetUp, which works from them. The
  // environment comes from the argument, not from the process.
  door.checkOnly = true;
  door.platform.clock = &clock;
  door.platform.environment = environment;
  door.platform.commandLine = arguments;
  door.platform.standardInputIsTerminal = standardInputIsTerminal;
  bool ended = false;
  try {
    ReadCallSetUp(door);
  } catch (const DoorEnded&) {
    // The fields filled before the throw remain in `door`, and the items below rely on them.
    ended = true;
  }
  items.push_back(ConfigurationItem(door, door, ended));
  // A LOCAL check goes on even if the reading ended early, for the files below do not depend on a
  // drop file.
  if (!door.commandLineLocal) {
    if (ended && EndedBeforeDropFile(door)) return items;  // nothing more can be read
    items.push_back(DropFileItem(door, ended));
  }
  // When only the drop file failed, the configuration has been read all the same, so its bank
  // lines can still be judged.
  if (!ended || door.commandLineLocal || door.configuration.read) items.push_back(BankLinesItem(door));
  for (SetUpItem& item : SecurityItems(door)) items.push_back(std::move(item));
  for (const char* screen : {"title.ans", "main.ans", "bkgrnd.ans", "help.ans", "safe.ans"})
    items.push_back(ScreenItem(screen));
  // The record sizes switch on the test for a torn file, and the last argument marks the safe as a
  // file of one record. The journal and the error log pass no size and skip that test.
  items.push_back(WritableItem(*user, kAccountFileName, kAccountFileName, "the callers' accounts", kAccountRecordSize));
  items.push_back(WritableItem(*user, kSafeFileName, kSafeFileName, "the safe", kSafeRecordSize, true));
  items.push_back(WritableItem(*user, "journal", JournalPath(), "the bank's books"));
  items.push_back(WritableItem(*user, "LINTEL.ERR", "LINTEL.ERR", "the error log"));
  if (!door.commandLineLocal) items.push_back(RunDirectoryItem(*user, environment));
  // An empty result adds no item, so a door without a league to report on shows nothing about one.
  if (std::optional<LeagueSetUp> league = CheckLeagueSetUp(""))
    items.push_back({league->ok, kLeagueSettingsFileName, league->text});
  return items;
}

std::string SetUpReport(const std::vector<SetUpItem>& items) {
  std::string report;
  // The note flag is looked at first, because notes are entered with `ok` true and would otherwise
  // show as "ok". The three labels are equally wide, which keeps the item names in one column.
  for (const SetUpItem& item : items)
    report += std::string(item.note ? "note     " : item.ok ? "ok       " : "PROBLEM  ") + item.item + ": " +
              item.detail + "\n";
  return report;
}
