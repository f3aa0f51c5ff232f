// The one failure path: report on the local screen, append to LINTEL.ERR,
// end the program without writing the drop file back.
#pragma once

#include <string>

struct DoorContext;

// What a failure concerns, for the sysop: the file or device and the
// system's reason, e.g. "user.dat" and "Permission denied". Either may be empty.
struct FailureCause {
  std::string path;
  std::string reason;
};

// The cause of a failed operation on `path` with errno `error`.
FailureCause FileFailure(const std::string& path, int error);

// Besides the error number, the screen and the system log name the cause;
// LINTEL.ERR's line stays as tools parse it.
[[noreturn]] void LogError(DoorContext& door, int errorNumber, int locationCode, const FailureCause& cause = {});
// A failed file operation: the error number errno stands for, and the cause.
[[noreturn]] void LogFileError(DoorContext& door, int error, int locationCode, const std::string& path);
// A configuration error the door ends on by its own message: it goes to the
// system log and is kept for the sysop's terminal (door.failureText).
void ReportConfigurationError(DoorContext& door, const FailureCause& cause);
// Something the sysop should know that does not stop the door: to the
// system log as a warning.
void NoteToSystemLog(DoorContext& door, const std::string& text);
// The one line that tells the sysop what to fix: "path: reason (running as
// user)", control characters made harmless, cut to fit a screen row.
std::string FailureLine(const FailureCause& cause);
// The message text of a run-time error number ("Undefined error" if unknown).
std::string ErrorText(int errorNumber);
// A trapped run-time failure at the stage last begun (door.errorLocation).
[[noreturn]] void RuntimeError(DoorContext& door, int errorNumber);
// The run-time error number a failed file operation's errno stands for.
int ErrorNumberOfErrno(int error);
// The local screen of a fatal message: cleared, a bell, "ERROR!" in block
// letters at row 8, the cursor left at row 20, column 20 for the message.
void ShowErrorBanner(DoorContext& door);

// Run-time error numbers the door meets.
constexpr int kErrIllegalFunctionCall = 5;
constexpr int kErrOverflow = 6;
constexpr int kErrBadFileNumber = 52;
constexpr int kErrFileNotFound = 53;
constexpr int kErrDeviceIo = 57;
constexpr int kErrDiskFull = 61;
constexpr int kErrInputPastEnd = 62;
constexpr int kErrBadRecordNumber = 63;
constexpr int kErrPermissionDenied = 70;
constexpr int kErrPathFileAccess = 75;
constexpr int kErrPathNotFound = 76;
