// The one record of the running door, shared by every module.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "door/drop_file_kind.h"
#include "line/caller_line.h"
#include "platform/dos_files.h"
#include "terminal/screen_model.h"

class Clock;
class Presenter;

// How the door reaches the machine it runs on. Filled by main (or by a test
// harness) before the door starts; nothing above platform/ owns these.
struct DoorPlatform {
  Clock* clock = nullptr;          // wall clock, tick counter and the one wait
  Presenter* presenter = nullptr;  // draws the local screen, gives local keys
  // Opens the caller's line for a port number; the real one follows the
  // HOURHOARD_COM<n> / stdio rules, tests hand in their in-memory line.
  std::unique_ptr<CallerLine> (*openLine)(struct DoorContext& door, int port, bool fossil) = nullptr;
  // Runs the sysop's shell on the local terminal and returns when it exits;
  // null runs RunInteractiveShell (tests put a fake here).
  void (*runShell)(struct DoorContext& door) = nullptr;
  // Sends one message to the system log (priority as syslog's); null logs
  // nothing: main puts the real syslog here, tests a recorder.
  void (*systemLog)(struct DoorContext& door, int priority, const std::string& message) = nullptr;
  // Says a line to the sysop at once where he may be reading besides the
  // screen (the real one: standard error, when that is not the caller's
  // line and the door draws no screen there); null says nothing.
  void (*tellSysop)(struct DoorContext& door, const std::string& line) = nullptr;
  // False when standard input is no terminal (a socket or pipe of the BBS).
  bool standardInputIsTerminal = true;
  std::map<std::string, std::string> environment;  // the process environment
  std::string commandLine;                          // arguments joined by blanks
};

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

// Why a send the caller took nothing of was given up.
enum class SendStall : int16_t {
  none,
  timeLimit,       // the day's time or the keyboard time-out ran out meanwhile
  noOutputTaken,   // nothing went out for two minutes: a lost carrier
};

struct CallEnd {
  CallEndReason reason = CallEndReason::none;
  std::string farewellMode;  // DoorEnd's mode: "Y" shows the farewell
  int errorNumber = 0;       // loggedError: what is still to be shown and written
  int locationCode = 0;
  FailureCause cause;
  std::string afterwards;    // loggedError: what became of the drop file, when that was tried
  std::string why;           // for the system log: why the call ended, in a few words
};

// Values a drop-file reader keeps only so that its writer can put them back.
struct DropFileHeld {
  std::vector<std::string> lines;      // text formats: every line as read, untrimmed
  std::vector<uint8_t> record;         // PCBOARD.SYS / USERS.SYS record as read
  std::vector<uint8_t> userRecord;     // the BBS user-file record as read
  std::map<std::string, std::string> text;  // anything else a format wants to keep
};

struct DoorContext {
  DoorPlatform platform;
  ScreenModel screen;                   // the sysop's PC text screen
  std::unique_ptr<CallerLine> line;     // open caller line, or null
  std::deque<std::string> localKeys;    // sysop keys decoded, not yet taken
  std::ifstream configFile;             // left open by start-up for the bank

  // Configuration and BBS
  std::string configPath;
  std::string dropFilePath;
  // The same two as the sysop typed them (not upper-cased), for messages:
  // a Linux sysop looks for the file he named.
  std::string configPathAsTyped;
  std::string dropFilePathAsTyped;
  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopFullName;
  DropFileKind dropFileKind = DropFileKind::none;

  // Port and connection
  int16_t comPort = 0;
  int16_t comIrq = 0;
  int16_t nodeNumber = 0;
  int16_t fossilMode = 0;       // true is 1
  int16_t fossilStatus = 0;
  int16_t localMode = 0;        // true is 1
  std::string callerBaud;
  std::string portBaud;
  int16_t errorCorrected = 0;   // true is non-zero
  // The line a drop file hands over ("fd:N" or "telnet:N"); when set it is
  // opened instead of what HOURHOARD_COM<n> names.
  std::string droppedLine;

  // Caller
  std::string userFullName;
  std::string userFirstName;
  int32_t securityLevel = 0;
  std::string securityLevelText;
  int16_t timesOn = 0;
  std::string lastCallDate;
  int32_t uploadCount = 0;
  int32_t downloadCount = 0;
  int16_t userRecordNumber = 0;
  std::string sysopNextFlag;
  int16_t printerToggle = 0;    // true is -1
  int16_t pageBell = 0;         // true is -1
  int16_t callerAlarm = 0;      // true is -1

  // Terminal and local screen
  int16_t localEcho = 0;        // true is -1
  int16_t ansiGraphics = 0;     // true is -1
  int16_t ansiDetected = 0;     // true is -1
  int16_t cursorRow = 0;
  int16_t cursorCol = 0;
  bool callerUtf8 = false;      // the caller's terminal decodes UTF-8, not CP437
  // An error screen is up: the door's own terminal shows it whatever
  // localEcho says (which the drop file gets back unchanged).
  bool errorScreenShown = false;
  bool statusLineSeen = true;   // someone could see rows 24-25 at the last input pass

  // Time accounting
  std::string logonTime;        // "hh:mm"
  int16_t logonMinute = 0;
  int16_t doorStartMinute = 0;
  int32_t lastActivitySeconds = 0;
  int16_t minutesLeft = 0;
  int16_t timeAdjust = 0;
  int16_t sysopTimeAdjust = 0;
  int16_t minutesInDoor = 0;
  int16_t minutesUsed = 0;
  int16_t minutesRemaining = 0;
  int16_t keyboardTimeout = 0;

  // Input
  std::string inputText;
  int16_t lastKeyCode = 0;
  int16_t suppressInputNewline = 0;  // true is 1
  int16_t literalNext = 0;           // true is 1
  int16_t keyHelpShown = 0;          // true is 1
  // Rows 24 and 25 as the status line or the key help last drew them; door
  // output that changed them since has wiped them (console/status_line.h).
  std::array<ScreenCell, 2 * kScreenColumns> statusRowsDrawn{};
  bool statusRowsDrawnValid = false;
  int16_t chatActive = 0;            // 1 while the sysop chats
  std::string activity;              // what the caller is at ("menu", "safe"), for a monitor

  // Door identity
  std::string doorTitle;
  std::string doorVersion;

  // Text constants
  std::string crLf;
  std::string escChar;
  std::string blankChar;

  // Shared drop-file fields
  std::string comPortText;
  std::string userCity;
  std::string homePhone;
  std::string dataPhone;
  std::string userPassword;
  std::string graphicsText;
  int16_t screenLength = 0;
  std::string expertMode;
  std::string conferenceList;
  std::string currentConference;
  std::string expirationDate;
  std::string defaultProtocol;
  int32_t dailyDownloadK = 0;
  int32_t dailyDownloadLimitK = 0;
  std::string birthDate;
  std::string userAlias;
  std::string lastScanDate;
  int32_t filesToday = 0;
  int32_t uploadK = 0;
  int32_t downloadK = 0;
  std::string userComment;
  int32_t messagesLeft = 0;
  // DOOR.SYS line 42, "time credits": the caller's minute bank on the BBS
  // as an absolute number, which a BBS may take back after the door.
  int16_t timeCredits = 0;                // as read
  bool timeCreditsCarryMinutes = false;   // the minutes the door moved (timeAdjust) leave it too
  bool timeCreditsLeftOut = false;        // line 42 goes back empty: the BBS keeps its own number
  // Under a BBS that takes line 42 back as absolute (Synchronet): a call that
  // moved nothing there gives it back empty, so a copy of another node's
  // older number never lands.
  bool timeCreditsBackOnlyMoved = false;
  // This copy of line 42 is older than the move that node made since the
  // caller logged on: nothing moves through it ("" when it is not).
  std::string timeCreditsOlderThanNode;
  std::string userLastName;
  std::string dropBbsName;
  // PCBOARD.SYS family
  std::string nodeChatFlag;
  std::string userLanguage;
  int16_t minutesAllowed = 0;
  int16_t minutesUsedToday = 0;
  std::string pcbDatPath;
  std::string pcbUsersPath;
  int16_t usersSysVersion = 0;
  int32_t dailyDownloadBytes = 0;
  int16_t lastConference = 0;
  int32_t totalDownloadBytes = 0;
  int32_t totalUploadBytes = 0;
  int16_t deleteFlag = 0;
  int32_t messagesRead = 0;
  DropFileHeld held;

  // Door library state
  CallEnd callEnd;                    // why the call is ending, once it is
  int16_t errorLocation{};  // none before the first stage; then its ErrorLocation (door/error_log.h)
  std::string failureText;            // "path: reason" of what ended the door, for the sysop
  int setUpExitStatus = 0;            // a set-up fault the door reported: the exit status it ends with
  bool callStartLogged = false;       // the system log has the call's start: its end goes there too
  bool monitorProblemTold = false;    // the sysop heard why no monitor can attach
  bool checkOnly = false;             // hourhoard --check: read as a call would, create nothing
  bool commandLineLocal = false;      // "LOCAL" was on the command line
  bool carrierEventArmed = false;     // CarrierLost runs on a pending loss
  bool carrierEventPending = false;   // set by the serial layer
  bool inCarrierLost = false;         // no second delivery while it runs
  // Brings the drop file up to date with the minutes of the moment; set by
  // the top of the door run (RunDoorCall), null where nothing is written.
  void (*writeDropFileNow)(DoorContext& door) = nullptr;
  // The caller's time checks (they show why and end the door), for a send
  // that gave up on the time limit; set by RunDoorCall like writeDropFileNow.
  void (*endOnTimeLimits)(DoorContext& door) = nullptr;
  bool minutesMoved = false;          // the bank or the sysop moved minutes in this call
  // While set, the drop-file writers make their replacements ready here
  // instead of putting them in place (StageDropFile, door/door_exit.h).
  std::vector<StagedFile>* stagedDropFiles = nullptr;
  int handOversBegun = 0;             // counts the bank's hand-overs of minutes in this call, to name them
  SendStall sendStall = SendStall::none;  // set while a send waits, acted on once it returned
  bool callerTakesNothing = false;    // a send was given up: later ones do not wait
  // A drop file that reads as local, yet the caller is on standard input/output.
  bool localCallerOnStandardIo = false;
  // Run once the end of the call has been carried out and the drop file is
  // back (a lock other nodes test is let go there, not before).
  std::vector<std::function<void()>> atCallEnd;
};
