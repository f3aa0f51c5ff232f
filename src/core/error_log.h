// The one failure path: report on the local screen, append to LINTEL.ERR,
// end the program without writing the drop file back.
#pragma once

#include <string>

struct DoorContext;

[[noreturn]] void LogError(DoorContext& door, int errorNumber, int locationCode);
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
