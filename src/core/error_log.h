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
