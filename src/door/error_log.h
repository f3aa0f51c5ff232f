// The one failure path: LogError ends the call; at its end the failure is
// reported on the local screen (screens/error_screen.h) and in the system log,
// appended to LINTEL.ERR, and the drop file is not written back.
#pragma once

#include <cstdint>
#include <string>

#include "door/call_end.h"

struct DoorContext;
struct DoorSetUp;

// Exit statuses. A call that ran and ended in an orderly way gives 0.
constexpr int kFailureExitCode = 1;  // a failure logged in LINTEL.ERR
constexpr int kUsageExitCode = 2;    // the command line is wrong: nothing was done
constexpr int kSetUpExitCode = 3;    // the set-up is wrong (the door said what): nothing was done
constexpr int kLineExitCode = 4;     // the caller's line could not be opened

// Where a logged failure happened: the number after "in Line" in LINTEL.ERR.
// The door's stages set door.errorLocation as they begin; the file readers
// and writers and the bank give theirs to LogError. README's table and
// hourhoard(1) name every code (tests/layout/documentation_test.cpp).
enum ErrorLocation : int16_t {
  // Start-up, in its order (call/door_start.cpp).
  kAtStart = 1,
  kAtDoorDefaults = 3,
  kAtStartClock = 4,
  kAtCommandLine = 6,
  kAtLocalDefaults = 7,
  kAtConfigurationName = 8,
  kAtOpeningConfiguration = 9,
  kAtConfigurationLines = 10,
  kAtDropFileName = 11,
  kAtBbsAndSysop = 12,
  kAtReadingDropFile = 13,
  kAtFirstStatusLine = 15,
  kAtCursor = 16,
  kAtOpeningStandardIo = 18,
  kAtOpeningCallerLine = 19,
  kAtCarrierWatch = 20,
  kAtCallStarted = 21,
  // Reading the drop file and the BBS's files beside it.
  kAtReadingCallInfo = 20,
  kAtReadingDoorSys = 30,
  kAtReadingDoor32Sys = 35,
  kAtReadingDorInfo = 40,
  kAtReadingGtUser = 45,
  kAtReadingPcboardSys = 50,
  kAtReadingPcboardDat = 60,
  kAtReadingUserFile = 70,
  kAtReadingTriBbs = 73,
  kAtReadingUserInfo = 75,
  kAtReadingPcboardSysForUsersSys = 80,
  kAtReadingUserFileForUsersSys = 100,
  kAtReadingUsersSys = 110,
  kAtReadingAliasRecord = 112,
  kAtReadingSfDoors = 120,
  kAtUpdatingPcboardSys = 180,
  // The bank's files and sums.
  kAtAccountLookup = 510,
  kAtAccountRead = 511,
  kAtAccountWrite = 512,
  kAtSafe = 520,
  kAtTimeAdjust = 530,
  kAtPayout = 540,
  kAtJournal = 550,
  kAtRecovery = 560,
  kAtVisit = 560,  // the minute-bank visit's lock, taken at the start as well
  // The end of the call and the screens.
  kAtDoorEnd = 1000,
  kAtFarewell = 1010,
  kAtWriteBack = 1020,
  kAtCarrierLost = 1100,
  kAtScreenName = 1110,
  kAtShowingScreen = 1120,
  kAtPressEnter = 1200,
  kAtPollInput = 1210,
  // The display and the caller's input.
  kAtShowText = 2000,
  kAtNewLines = 2100,
  kAtInputLine = 2100,
  kAtClearScreen = 2200,
  kAtTimeLimits = 2200,
  kAtStatusLine = 4444,
  kAtKeyHelp = 4470,
  kAtClearToEndOfLine = 9102,
  // Writing the drop file and the BBS's files back.
  kAtWritingCallInfo = 9917,
  kAtWritingDoorSys = 9919,
  kAtWritingDorInfo = 9920,
  kAtWritingUserFile = 9920,
  kAtWritingPcboardSys = 9921,
  kAtWritingSfDoors = 9922,
  kAtWritingUserInfo = 9923,
  kAtWritingUserFileForUsersSys = 9923,
  kAtOpeningPcboardSys = 9924,
  kAtWritingUsersSys = 9930,
  kAtWritingAliasRecord = 9935,
  kAtWritingTriBbs = 9950,
};

// The cause of a failed operation on `path` with errno `error`.
FailureCause FileFailure(const std::string& path, int error);

// Ends the call on a failure. Besides the error number, the screen and the
// system log name the cause; LINTEL.ERR's line stays as tools parse it.
[[noreturn]] void LogError(DoorContext& door, int errorNumber, int locationCode, const FailureCause& cause = {});
// A failed file operation: the error number errno stands for, and the cause.
[[noreturn]] void LogFileError(DoorContext& door, int error, int locationCode, const std::string& path);
// A configuration error the door ends on by its own message: it goes to the
// system log and is kept for the sysop's terminal (door.failureText); the
// door then exits with `exitStatus` (the first such fault counts).
void ReportConfigurationError(DoorContext& door, const FailureCause& cause, int exitStatus = kSetUpExitCode);
// The path as the sysop typed it, where it is the configuration file, the
// drop file or a file beside the drop file; any other path as it is.
std::string ShownPath(const DoorSetUp& setUp, const std::string& path);
// Something the sysop should know that does not stop the door: to the
// system log as a warning.
void NoteToSystemLog(DoorContext& door, const std::string& text);
// The normal course of a call (its start and its end): to the system log
// as information.
void InfoToSystemLog(DoorContext& door, const std::string& text);
// The one line that tells the sysop what to fix: "path: reason (running as
// user)", control characters made harmless, cut to fit a screen row.
std::string FailureLine(const FailureCause& cause);
// The message text of a run-time error number ("Undefined error" if unknown).
std::string ErrorText(int errorNumber);
// The run-time error number a failed file operation's errno stands for.
int ErrorNumberOfErrno(int error);
// The logged failure as the sysop reads it (door.failureText) and its line
// in the system log, which ends with `afterwards` when that is given.
void ReportLoggedError(DoorContext& door, int errorNumber, int locationCode, const FailureCause& shown,
                       const std::string& afterwards = "");
// Appends the failure's line to LINTEL.ERR; when that fails, the system log says so.
void AppendToErrorLog(DoorContext& door, int errorNumber, int locationCode);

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
