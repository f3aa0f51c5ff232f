/*
 * Reports a failure to the sysop and then ends the program. RuntimeError leads into LogError,
 * which shows the error on the local screen, pauses, appends one line to LINTEL.ERR and calls
 * EndProgram. The order counts: the carrier event is disarmed before anything is drawn, and the
 * screen comes before the log. ErrorNumberOfErrno stands apart from this path and only translates
 * system errors into the numbers ErrorText knows.
 */
#include "core/error_log.h"

#include <fcntl.h>
#include <errno.h>
#include <unistd.h>

#include <map>

#include "console/local_screen.h"
#include "console/serial_port.h"
#include "core/door_context.h"
#include "core/door_exit.h"
#include "core/system_services.h"
#include "platform/dos_files.h"
#include "platform/screen_model.h"

namespace {

// An exit code that tells the BBS the door failed; the farewell path uses 0.
constexpr int kFailureExitCode = 1;

// The blank added here meets the one that starts the next piece of the log line, so two blanks
// follow each number in LINTEL.ERR.
std::string NumberItem(int value) { return NumberText(value) + " "; }

void AppendToLog(const std::string& line) {
  std::string path = ResolveDosPath("LINTEL.ERR");
  // O_APPEND puts the write at the file's end as it is at that moment, so doors that share the log
  // do not overwrite each other's lines.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;  // nothing more can be done for a log that cannot be written
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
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
  // Numbers with gaps between them are expected: 53 gives "File not found", while 8 has no entry
  // and gives "Undefined error".
  auto it = texts.find(errorNumber);
  return it == texts.end() ? "Undefined error" : it->second;
}

int ErrorNumberOfErrno(int error) {
  switch (error) {
    case ENOENT:
    // A missing file gives 76 as a missing directory does, never 53, because ENOENT does not tell
    // the two apart.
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

void ShowErrorBanner(DoorContext& door) {
  ScreenModel& screen = door.screen;
  ClearRows(screen, 1, kScreenRows, 0x07);
  SetCursor(screen, 1, 1);
  ConsoleWrite(screen, "\a");
  uint8_t attribute = 0;
  PackColour(31, 4, attribute);  // blinking bright white on red
  BlockLetters(door, "ERROR!", "#", 8, 20, attribute);
  // Left for the caller: LogError writes its message wherever the cursor stands now.
  SetCursor(screen, 20, 20);
}

void LogError(DoorContext& door, int errorNumber, int locationCode) {
  // A hang-up while the error is on screen must neither hide the error nor
  // hand the drop file back.
  ArmCarrierEvent(door, false);
  std::string text = ErrorText(errorNumber);
  ScreenModel& screen = door.screen;
  ShowErrorBanner(door);
  screen.attribute = 0x8C;  // blinking light red on black
  ConsoleWrite(screen, text);
  // Without the blink bit 0x80, so that only the error text before it blinks.
  screen.attribute = 0x0F;
  ConsoleWrite(screen, "  Aborting.......\r\n");
  DelaySecondsOrLocalKey(door, 2);
  // The clock is read after the pause, so the logged time is that of the writing, not of the
  // failure.
  AppendToLog("Lintel: ERROR # " + NumberItem(errorNumber) + " in Line" + NumberItem(locationCode) + " ON " +
              ClockDateText(door) + " AT " + ClockTimeText(door) + "\r\n");
  EndProgram(door, kFailureExitCode);
}

// The location is whatever door.errorLocation holds now, so a stage has to set it before the work
// that may fail.
void RuntimeError(DoorContext& door, int errorNumber) { LogError(door, errorNumber, door.errorLocation); }
