// Why and how the call ends, and what its end still has to do. The routine
// that notices the end records it (door/door_exit.h); the top of the door
// run (call/door_end.h) carries it out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_files.h"

struct DoorContext;

// Whether an orderly end thanks the caller and names the BBS he goes back to.
enum class Farewell : int8_t { shown, none };

// What a failure concerns, for the sysop: the file or device and the
// system's reason, e.g. "user.dat" and "Permission denied". Either may be empty.
struct FailureCause {
  std::string path;
  std::string reason;
};

// Why the call ends. The routine that notices the end records it here and
// unwinds (door/door_exit.h); the top of the door run carries it out.
enum class CallEndReason : int16_t {
  none,          // a message was shown already: stop with the signal's exit status
  doorEnd,       // the farewell when asked, then the drop file back
  carrierLost,   // the carrier-lost screen, then the drop file back
  loggedError,   // the error screen and LINTEL.ERR; the drop file stays as it was
  hangUpSignal,  // a hang-up signal in a door that never had a caller line
};

struct CallEnd {
  CallEndReason reason = CallEndReason::none;
  Farewell farewell = Farewell::none;  // doorEnd: DoorEnd's choice
  int errorNumber = 0;       // loggedError: what is still to be shown and written
  int locationCode = 0;
  FailureCause cause;
  std::string afterwards;    // loggedError: what became of the drop file, when that was tried
  std::string why;           // for the system log: why the call ended, in a few words
};

struct CallEndState {
  CallEnd callEnd;                    // why the call is ending, once it is
  int16_t errorLocation{};  // none before the first stage; then its ErrorLocation (door/error_log.h)
  std::string failureText;            // "path: reason" of what ended the door, for the sysop
  int setUpExitStatus = 0;            // a set-up fault the door reported: the exit status it ends with
  bool callStartLogged = false;       // the system log has the call's start: its end goes there too
  bool monitorProblemTold = false;    // the sysop heard why no monitor can attach
  // Brings the drop file up to date with the minutes of the moment; set by
  // the top of the door run (RunDoorCall), null where nothing is written.
  void (*writeDropFileNow)(DoorContext& door) = nullptr;
  // The caller's time checks (they show why and end the door), for a send
  // that gave up on the time limit; set by RunDoorCall like writeDropFileNow.
  void (*endOnTimeLimits)(DoorContext& door) = nullptr;
  // While set, the drop-file writers make their replacements ready here
  // instead of putting them in place (StageDropFile, door/door_exit.h).
  std::vector<StagedFile>* stagedDropFiles = nullptr;
  // Run once the end of the call has been carried out and the drop file is
  // back (a lock other nodes test is let go there, not before).
  std::vector<std::function<void()>> atCallEnd;
};
