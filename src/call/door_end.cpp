#include "call/door_end.h"

#include <cmath>
#include <string>
#include <utility>

#include "console/caller_input.h"
#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "console/status_line.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/text_cutting.h"
#include "dropfiles/drop_file_dispatch.h"
#include "screens/carrier_loss.h"
#include "screens/error_screen.h"
#include "terminal/presenter.h"

namespace {

// Every write-back hands the BBS the minutes as they stand now: with the
// local display off nothing else has counted them since the last change.
void WriteMinutesBack(DoorContext& door) {
  RunTimeAccounting(door);
  WriteDropFile(door);
}

// Blanks that centre a text of this length on 80 columns, halves to even.
std::string Margin(const std::string& measured) {
  size_t length = std::min<size_t>(measured.size(), 78);
  double margin = std::nearbyint((80.0 - static_cast<double>(length)) / 2.0);
  return std::string(static_cast<size_t>(margin), ' ');
}

void ShowFarewell(DoorContext& door) {
  bool ansi = door.ansiDetected;
  NewLines(door, 1);
  std::string thanks = "Thank you for using ^" + door.doorTitle + "^";
  if (ansi) {
    ShowText(door, thanks, {.foreground = 14, .lineBreak = true, .centre = true, .colourCodes = true});
  } else {
    ShowText(door, Margin("Thank YOU FOR USING " + door.doorTitle) + thanks,
             {.foreground = 14, .lineBreak = true, .colourCodes = true});
  }
  NewLines(door, 1);
  std::string bbs = Trimmed(door.bbsName);
  std::string wait = "Please wait while |" + bbs + "| reloads.";
  if (ansi) {
    ShowText(door, wait, {.foreground = 11, .centre = true, .colourCodes = true});
  } else {
    ShowText(door, Margin("PLEASE WAIT WHILE " + bbs + " RELOADS.") + wait, {.foreground = 11, .colourCodes = true});
  }
  ShowText(door, " ", {.foreground = 15, .lineBreak = true});
}

// What DoorEnd asked for; the exit status.
int FinishDoorEnd(DoorContext& door, Farewell farewell) {
  door.errorLocation = kAtDoorEnd;
  // The door is ending already: a line that drops now only loses the farewell.
  ArmCarrierEvent(door, false);
  if (door.commandLineLocal) {
    LocalConsoleWrite(door, "\r\nReturning you to DOS\r\n");
    return 0;
  }
  if (farewell == Farewell::shown) {
    door.errorLocation = kAtFarewell;
    ShowFarewell(door);
  }
  door.errorLocation = kAtWriteBack;
  WriteMinutesBack(door);
  if (!door.localMode) SerialClose(door);
  return 0;
}

// The same write-back while the call goes on; nothing is shown.
void WriteDropFileNow(DoorContext& door) {
  if (door.commandLineLocal || !DropFileWrittenBack(door.dropFileKind)) return;
  int16_t location = door.errorLocation;
  WriteMinutesBack(door);
  door.errorLocation = location;
}

// Minutes the bank or the sysop moved must reach the BBS even when the door
// fails afterwards: the drop file goes back as well as it can. What became
// of it, for the sysop; "" when nothing was moved or nothing is written.
std::string WriteBackAfterError(DoorContext& door) {
  if (!door.minutesMoved || door.commandLineLocal || !DropFileWrittenBack(door.dropFileKind)) return "";
  ArmCarrierEvent(door, false);
  try {
    WriteMinutesBack(door);
    return "The drop file was written back with the minutes moved (best effort).";
  } catch (const DoorEnded&) {
    FailureCause cause = std::exchange(door.callEnd, CallEnd{}).cause;
    std::string why = cause.path.empty() ? cause.reason : cause.path + ": " + cause.reason;
    return "The drop file could not be written back either: " + why;
  }
}

// Carries out the recorded end; the exit status.
int FinishCall(DoorContext& door, int exitCode) {
  CallEnd end = std::exchange(door.callEnd, CallEnd{});
  switch (end.reason) {
    case CallEndReason::hangUpSignal: return 0;  // nobody is left to show anything to
    case CallEndReason::carrierLost:
      ShowCarrierLost(door);
      exitCode = FinishDoorEnd(door, Farewell::none);
      break;
    case CallEndReason::doorEnd: exitCode = FinishDoorEnd(door, end.farewell); break;
    case CallEndReason::loggedError:
      end.afterwards = WriteBackAfterError(door);
      ShowLoggedError(door, end);
      exitCode = kFailureExitCode;
      break;
    case CallEndReason::none: break;
  }
  if (door.platform.presenter != nullptr) door.platform.presenter->Draw(door.screen);
  return exitCode;
}

std::string MovedText(const char* who, int taken) {
  if (taken == 0) return std::string(who) + " moved no minutes";
  return std::string(who) + (taken > 0 ? " took " : " gave ") + Counted(taken > 0 ? taken : -taken, "minute");
}

// The other half of the call's start line: who, why, and the minutes that
// changed hands, so that a normal call leaves its trace too.
void LogCallEnd(DoorContext& door, const std::string& why) {
  if (!door.callStartLogged) return;
  RunTimeAccounting(door);
  InfoToSystemLog(door, "call of " + door.userFullName + " ended (" + (why.empty() ? "the door ended" : why) +
                            "): " + MovedText("the bank", door.timeAdjust) + ", " +
                            MovedText("the sysop", door.sysopTimeAdjust) + "; " +
                            Counted(door.minutesRemaining, "minute") + " left");
}

void ReleaseAtCallEnd(CallEndState& end) {
  std::vector<std::function<void()>> releases = std::exchange(end.atCallEnd, {});
  for (const std::function<void()>& release : releases) release();
}

}  // namespace

std::optional<int> RunDoorCall(DoorContext& door, const std::function<void(DoorContext&)>& body) {
  int exitCode = 0;
  door.writeDropFileNow = WriteDropFileNow;
  door.endOnTimeLimits = [](DoorContext& d) { CheckTimeLimits(d, d.lastActivitySeconds); };
  try {
    body(door);
    ReleaseAtCallEnd(door);
    return std::nullopt;
  } catch (const DoorEnded& ended) {
    exitCode = ended.exitCode;
  }
  std::string why;
  for (;;) {
    // An end met while carrying out the first takes over, and says why.
    if (!door.callEnd.why.empty()) why = door.callEnd.why;
    try {
      exitCode = FinishCall(door, exitCode);
      break;
    } catch (const DoorEnded& ended) {
      exitCode = ended.exitCode;
    }
  }
  ReleaseAtCallEnd(door);
  LogCallEnd(door, why);
  // A call that never got going because the set-up is wrong is no success
  // for the BBS, however orderly its end.
  if (exitCode == 0) exitCode = door.setUpExitStatus;
  return exitCode;
}
