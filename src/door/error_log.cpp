/*
 * Turns failures into text for the sysop and carries them to the system log and LINTEL.ERR.
 * LogError only records the failure and throws; ReportLoggedError and then AppendToErrorLog do the
 * telling, sharing door.failureText. Configuration errors take a shorter way: they set an exit
 * status and the text, and return to the caller. Text built from a path or reason has its control
 * characters replaced on the way.
 */
#include "door/error_log.h"

#include <fcntl.h>
#include <errno.h>
#include <unistd.h>

#include <map>
#include <syslog.h>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/system_services.h"
#include "platform/dos_files.h"
#include "platform/system_log.h"
#include "terminal/screen_model.h"

namespace {

std::string NumberItem(int value) { return NumberText(value) + " "; }

// The widest line the error screen shows below "Aborting.......".
constexpr size_t kFailureLineWidth = 79;

// 0 when written, else errno.
int AppendToLog(const std::string& line) {
  // Appends the line whole or reports an errno; a partly written line is cut off again.
  std::string path = ResolveDosPath("LINTEL.ERR");
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // A new log comes into being with its line, never empty.
  if (fd < 0 && errno == ENOENT) {
    // EEXIST means that another process made the log after the open above failed, so the line is
    // appended to that file instead. Any other result is final, 0 included, since the new file
    // already holds the line.
    int created = CreateFileHolding(path, line);
    if (created != EEXIST) return created;
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) return errno;
  // The old end of the file, kept so that a partial write can be truncated back to it.
  off_t before = lseek(fd, 0, SEEK_END);
  ssize_t written = write(fd, line.data(), line.size());
  // A short write sets no errno, so it is counted as a full disk.
  int error = written < 0 ? errno : written < static_cast<ssize_t>(line.size()) ? ENOSPC : 0;
  // Part of a line would be read as a whole one by the tools that parse it.
  if (error != 0 && written > 0 && before >= 0 && ftruncate(fd, before) != 0) error = errno;
  // Closing can report a write error that came late; an error found earlier is the one kept.
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Paths come from configuration lines and drop files: nothing in them may
// steer the sysop's terminal or split a log line.
std::string Harmless(std::string text) {
  // The cast matters where char is signed: a byte such as 0x82 would be negative there, pass for a
  // control character and turn into a question mark.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

std::string FullFailureText(const FailureCause& cause) {
  // Path and reason are joined by a colon only when both are there; with neither, the text is just
  // the user name in its brackets. The user is named because a refused file often depends on who
  // runs the door.
  std::string text = cause.path.empty()     ? cause.reason
                     : cause.reason.empty() ? cause.path
                                            : cause.path + ": " + cause.reason;
  return Harmless(text) + (text.empty() ? "" : " ") + "(running as " + Harmless(RunningUserName()) + ")";
}

// Before the drop file is read the node is known only from the BBS's variables.
std::string NodeText(const DoorContext& door) {
  // The drop file's number wins; otherwise the first variable of the two that is set and not empty
  // is used, and a question mark if neither is.
  if (door.nodeNumber > 0) return std::to_string(door.nodeNumber);
  for (const char* name : {"PCBNODE", "WCNODEID"}) {
    auto found = door.platform.environment.find(name);
    if (found != door.platform.environment.end() && !found->second.empty()) return Harmless(found->second);
  }
  return "?";
}

// The text goes out as given, so whatever comes from a path or a file must have been through
// Harmless already.
void SendToSystemLog(DoorContext& door, const std::string& text) {
  if (door.platform.systemLog == nullptr) return;
  door.platform.systemLog(door, LOG_ERR, "node " + NodeText(door) + ": " + text);
}

}  // namespace

std::string ErrorText(int errorNumber) {
  static const std::map<int, const char*> texts = {
      {1, "NEXT without FOR"},     {2, "Syntax Error"},         {3, "RETURN without GOSUB"},
      {4, "Out of DATA"},          {5, "Illegal Function Call"}, {6, "Overflow"},
      {7, "Out of Memory"},        {9, "Subscript out of range"}, {10, "Duplicate Definition"},
      {11, "Division by Zero"},    {13, "Type Mismatch"},        {14, "Out of String Space"},
      {24, "Device Timeout"},      {26, "FOR without NEXT"},     {29, "WHILE without WEND"},
      {30, "WEND without WHILE"},  {50, "FIELD overflow"},       {52, "Bad File Number"},
      {53, "File not found"},      {54, "Bad File Mode"},        {55, "File already OPEN"},
      {57, "Device I/O Error"},    {58, "File Already Exists"},  {61, "Disk Full"},
      {62, "Input Past End"},      {63, "Bad record number"},    {64, "Bad file name"},
      {68, "Device unavailable"},  {70, "Permission denied"},    {75, "Path/File access error"},
      {76, "Path not found"},
  };
  auto it = texts.find(errorNumber);
  return it == texts.end() ? "Undefined error" : it->second;
}

int ErrorNumberOfErrno(int error) {
  // ENOENT becomes 76, path not found, and not 53. An errno without a case of its own becomes 75.
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EIO: return kErrDeviceIo;
    default: return kErrPathFileAccess;
  }
}

FailureCause FileFailure(const std::string& path, int error) {
  // An error of 0 leaves the reason empty, so that the text shows the path alone and no system
  // message.
  return {path, error == 0 ? std::string() : SystemErrorText(error)};
}

std::string FailureLine(const FailureCause& cause) {
  std::string text = FullFailureText(cause);
  if (text.size() <= kFailureLineWidth) return text;
  // The start of a long path matters least: the name and the reason end the line.
  return "..." + text.substr(text.size() - (kFailureLineWidth - 3));
}

std::string ShownPath(const DoorSetUp& setUp, const std::string& path) {
  const std::pair<const std::string&, const std::string&> files[] = {
      {setUp.configPath, setUp.configPathAsTyped}, {setUp.dropFilePath, setUp.dropFilePathAsTyped}};
  for (const auto& [used, typed] : files) {
    // An offset found in the used path is applied to the typed one below, which holds only while
    // both have the same length.
    if (used.empty() || typed.empty() || used.size() != typed.size()) continue;
    // Callers may hand in the name either as configured or as already resolved on disk, so both
    // are compared.
    if (path == used || path == ResolveDosPath(used)) return typed;
    // PCBOARD.SYS beside USERS.SYS, DOOR.SYS beside USERINFO.DAT.
    size_t directoryEnd = used.find_last_of("/\\");
    // With /BBS/N1/DOOR.SYS in use and /bbs/n1/door.sys typed, the path /BBS/N1/USERINFO.DAT
    // shares the first 8 characters and is shown as /bbs/n1/USERINFO.DAT.
    if (directoryEnd != std::string::npos && path.compare(0, directoryEnd + 1, used, 0, directoryEnd + 1) == 0)
      return typed.substr(0, directoryEnd + 1) + path.substr(directoryEnd + 1);
  }
  return path;
}

void ReportConfigurationError(DoorContext& door, const FailureCause& cause, int exitStatus) {
  // 0 means no fault so far. The first fault's status stays, while the failure text below is
  // replaced by the latest one.
  if (door.setUpExitStatus == 0) door.setUpExitStatus = exitStatus;
  door.failureText = FullFailureText(cause);
  SendToSystemLog(door, "configuration error: " + door.failureText);
}

void NoteToSystemLog(DoorContext& door, const std::string& text) {
  if (door.platform.systemLog == nullptr) return;
  door.platform.systemLog(door, LOG_WARNING, "node " + NodeText(door) + ": " + text);
}

void InfoToSystemLog(DoorContext& door, const std::string& text) {
  if (door.platform.systemLog == nullptr) return;
  door.platform.systemLog(door, LOG_INFO, "node " + NodeText(door) + ": " + Harmless(text));
}

void LogFileError(DoorContext& door, int error, int locationCode, const std::string& path) {
  LogError(door, ErrorNumberOfErrno(error), locationCode, FileFailure(path, error));
}

void LogError(DoorContext& door, int errorNumber, int locationCode, const FailureCause& cause) {
  // Only the record is filled here; nothing is logged or shown before the throw has unwound to the
  // top of the run. The path is swapped for the typed one now, so later reports show it that way.
  door.callEnd = CallEnd{};
  door.callEnd.reason = CallEndReason::loggedError;
  door.callEnd.errorNumber = errorNumber;
  door.callEnd.locationCode = locationCode;
  door.callEnd.cause = cause;
  door.callEnd.cause.path = ShownPath(door, cause.path);
  door.callEnd.why = "error " + std::to_string(errorNumber) + " at location " + std::to_string(locationCode);
  throw DoorEnded{kFailureExitCode};
}

void ReportLoggedError(DoorContext& door, int errorNumber, int locationCode, const FailureCause& shown,
                       const std::string& afterwards) {
  // Sets the text afresh, so this has to run before AppendToErrorLog, which adds to it.
  door.failureText = FullFailureText(shown);
  SendToSystemLog(door, door.failureText + "; error " + std::to_string(errorNumber) + " at location " +
                            std::to_string(locationCode) + (afterwards.empty() ? "" : "; " + Harmless(afterwards)));
}

void AppendToErrorLog(DoorContext& door, int errorNumber, int locationCode) {
  std::string line = "Lintel: ERROR # " + NumberItem(errorNumber) + " in Line" + NumberItem(locationCode) + " ON " +
                     ClockDateText(door) + " AT " + ClockTimeText(door);
  // The line end is added for the file alone; the bare line is reused in the messages below.
  int logError = AppendToLog(line + "\r\n");
  if (logError == 0) return;
  // The line still reaches the sysop: in the system log and on his terminal.
  SendToSystemLog(door, "LINTEL.ERR: " + SystemErrorText(logError) + "; not written there: " + line);
  // Added to the failure already described, so the sysop sees both the first fault and the log's
  // own.
  door.failureText += "; LINTEL.ERR not written (" + SystemErrorText(logError) + "): " + line;
}

