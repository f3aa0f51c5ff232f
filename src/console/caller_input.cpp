#include "console/caller_input.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "console/coloured_output.h"
#include "console/local_screen.h"
#include "console/serial_port.h"
#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_constants.h"
#include "line/caller_line.h"
#include "terminal/presenter.h"
#include "terminal/screen_model.h"

namespace {

constexpr size_t kMaxStoredLines = 20;
// Without a blank nothing wraps; this keeps one such input from growing
// without end (a line store full of 80-column lines, plus one more).
constexpr size_t kMaxWholeInput = (kMaxStoredLines + 1) * 80;

struct LineStore {
  std::vector<std::string> lines;  // wrapped off, each ending in its blank
  size_t storedLength = 0;
  int16_t startColumn = 1;
};

TextStyle EchoStyle(const InputOptions& options) {
  return {.foreground = options.echoForeground, .background = options.echoBackground};
}

// A blank in the held echo colour looks as one after the reset when the
// background is black (the reset's).
bool BlankLooksReset(const CallerScreenState& screen) {
  return screen.colourKnown && (screen.colour.empty() || screen.colour.ends_with("40m"));
}

// BS, blank, BS; the colour an echo holds stays when the blank looks the same in it.
void SendBackspace(DoorContext& door) {
  std::string bytes = "\b" + std::string(kBlankChar) + "\b";
  CallerScreenState after = door.callerScreen;
  if (!BlankLooksReset(after)) {
    SerialSend(door, bytes);
    return;
  }
  // At the first column a terminal does not step back.
  after.positionKnown = after.positionKnown && after.column > 1;
  if (after.positionKnown) --after.column;
  SerialSendEcho(door, bytes, after);
}

bool Acceptable(const std::string& key) {
  if (key.size() != 1) return false;
  unsigned char code = static_cast<unsigned char>(key[0]);
  return code >= 32 && code < 128;
}

void WrapAtWord(DoorContext& door, const InputOptions& options, LineStore& store) {
  size_t blank = door.inputText.rfind(' ');
  if (blank == std::string::npos || store.lines.size() >= kMaxStoredLines) return;
  size_t i = blank + 1;  // 1-based position of the blank
  std::string carried = door.inputText.substr(i);
  store.lines.push_back(door.inputText.substr(0, i));
  store.storedLength += i;
  door.cursorCol = static_cast<int16_t>(door.cursorCol - static_cast<int>(door.inputText.size()) + static_cast<int>(i));
  TextStyle style = EchoStyle(options);
  door.literalNext = true;
  style.row = door.cursorRow;
  style.column = door.cursorCol;
  style.lineBreak = true;
  ShowText(door, std::string(carried.size(), ' '), style);
  door.literalNext = true;
  style = EchoStyle(options);
  style.row = door.cursorRow;
  style.column = 1;
  ShowText(door, carried, style);
  door.inputText = carried;
}

// Returns true when the input is complete (autoEnter at maxLength).
bool AcceptCharacter(DoorContext& door, const InputOptions& options, LineStore& store, const std::string& ch) {
  door.lastActivitySeconds = SecondsOfDay(door);
  door.literalNext = true;
  size_t whole = store.storedLength + door.inputText.size();
  bool atLimit = options.maxLength > 0 && whole == static_cast<size_t>(options.maxLength) && !options.autoEnter;
  bool storeFull = store.lines.size() >= kMaxStoredLines && door.cursorCol >= 80;
  if (atLimit || storeFull || whole >= kMaxWholeInput) {
    ShowText(door, "", {.beep = true});
    return false;
  }
  if (options.echo) {
    TextStyle style = EchoStyle(options);
    style.echo = true;
    ShowText(door, ch, style);
  }
  door.literalNext = false;
  door.inputText += ch;
  if (door.cursorCol >= 80) WrapAtWord(door, options, store);
  whole = store.storedLength + door.inputText.size();
  return options.maxLength > 0 && whole >= static_cast<size_t>(options.maxLength) && options.autoEnter;
}

void Backspace(DoorContext& door, LineStore& store) {
  if (!door.inputText.empty()) {
    int16_t row = door.cursorRow, col = door.cursorCol;
    LocalBackspace(door, row, col);
    door.cursorRow = row;
    door.cursorCol = col;
    if (!door.localMode) SendBackspace(door);
    door.inputText.pop_back();
    SetCursor(door.screen, door.cursorRow, door.cursorCol);
  }
  if (door.inputText.empty() && !store.lines.empty()) {
    door.inputText = store.lines.back();
    int length = static_cast<int>(door.inputText.size());
    door.cursorCol = static_cast<int16_t>(store.lines.size() == 1 ? length + store.startColumn : length + 1);
    door.cursorRow = static_cast<int16_t>(door.cursorRow - 1);
    ShowText(door, "", {.row = door.cursorRow, .column = door.cursorCol});
    store.lines.pop_back();
    store.storedLength = 0;
    for (const std::string& line : store.lines) store.storedLength += line.size();
  }
}

void FinishNormally(DoorContext& door, const LineStore& store) {
  if (door.suppressInputNewline) door.suppressInputNewline = false;
  else NewLines(door, 1);
  std::string joined;
  for (const std::string& line : store.lines) joined += line;
  door.inputText = joined + door.inputText;
}

void ResetPort(DoorContext& door) {
  // What the caller typed is already taken off the line and would go with
  // the old port; it is kept for the port opened again.
  std::deque<uint8_t> typed;
  if (door.line) typed.swap(door.line->received);
  ArmCarrierEvent(door, false);
  SerialClose(door);
  DelaySeconds(door, 2);
  {
    // The call was under way: a port that does not come back is a lost
    // caller, not a set-up fault, however the door ends on it.
    struct LostCallerNotSetUp {
      DoorContext& door;
      ~LostCallerNotSetUp() { door.setUpExitStatus = 0; }
    } lostCaller{door};
    OpenCallerPort(door);
  }
  if (door.line) door.line->received.insert(door.line->received.begin(), typed.begin(), typed.end());
  if (!SerialCarrierLost(door)) {
    ArmCarrierEvent(door, true);
    door.localMode = false;
  } else {
    CarrierLost(door);
  }
}

constexpr int32_t kNever = kSecondsPerDay;

int32_t KeyboardTimeoutSeconds(const TimeAccounts& time) {
  return time.keyboardTimeout < 60 ? 300 : time.keyboardTimeout;
}

// A sysop alone at his console has no port to reset.
bool PortResetsApply(const CallIdentity& call) { return !call.localMode || call.callerBaud != "LOCAL"; }

bool InPortResetWindow(int32_t idle) { return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115); }

int32_t SecondsToPortReset(int32_t idle) {
  if (InPortResetWindow(idle)) return 1;  // every pass inside a window resets once more
  if (idle < 50) return 50 - idle;
  if (idle < 110) return 110 - idle;
  return kNever;
}

// Seconds to the mark at which the day's time is down to one minute. `now`
// is read before the count, so a minute turning in between errs early.
int32_t SecondsToTimeExpired(DoorContext& door, int32_t now) {
  RunTimeAccounting(door);
  if (door.minutesRemaining < 2) return 1;
  return (door.minutesRemaining - 2) * 60 + 60 - now % 60;
}

// Seconds to the mark of the next pass at which a time rule can act: the
// keyboard time-out, the day's time, a port-reset window, and the status
// line's 30-second refresh while someone can see it. Until then only a
// caller byte, a key or a hang-up changes anything, and those wake the wait.
int32_t SecondsToNextTimeRule(DoorContext& door) {
  int32_t now = SecondsOfDay(door);
  int32_t ahead = kNever;
  auto sooner = [&ahead](int32_t seconds) { ahead = std::min(ahead, std::max<int32_t>(seconds, 1)); };
  if (door.lastActivitySeconds < 1) sooner(1);  // the next pass starts the count anew
  int32_t idle = SecondsSince(now, door.lastActivitySeconds);
  sooner(KeyboardTimeoutSeconds(door) + 1 - idle);
  if (PortResetsApply(door)) sooner(SecondsToPortReset(idle));
  sooner(SecondsToTimeExpired(door, now));
  if (StatusLineSeen(door)) sooner(30 - now % 30);
  return ahead;
}

// Seconds to the mark at which a line input's own wait has run out; 0 for
// none (a wait of a day or more never runs out on a clock of the day).
int32_t SecondsToGivingUp(DoorContext& door, int32_t maxWait, int32_t startSecond) {
  if (maxWait == 0 || maxWait >= kSecondsPerDay) return 0;
  return std::max(maxWait + 1 - SecondsSince(SecondsOfDay(door), startSecond), 1);
}

bool LocalKeysType(const DoorContext& door) {
  const Presenter* presenter = door.platform.presenter;
  return door.chatActive || presenter == nullptr || presenter->KeysTypeIntoInput();
}

}  // namespace

std::string CallerKeyText(int16_t code) {
  return std::string(1, code == 127 ? '\b' : static_cast<char>(code));
}

void RefreshStatusLineAtMark(DoorContext& door, int32_t& refreshedAt) {
  // Nobody was woken for the marks nobody could see: a sysop who starts to
  // watch (a monitor attached) gets the rows up to date at once.
  bool seen = StatusLineSeen(door);
  if (seen && !door.statusLineSeen) DrawStatusLine(door);
  door.statusLineSeen = seen;
  // Passes may sleep past whole seconds: the mark, not the pass before it,
  // tells whether this refresh was drawn already.
  int32_t now = SecondsOfDay(door);
  if (now % 30 == 0 && now != refreshedAt) {
    DrawStatusLine(door);
    refreshedAt = now;
  }
}

void KeyCode(InputState& input, const std::string& key) {
  unsigned low = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  unsigned high = key.size() < 2 ? 0 : static_cast<unsigned char>(key[1]);
  input.lastKeyCode = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

void CheckTimeLimits(DoorContext& door, int32_t& lastActivitySeconds) {
  door.errorLocation = kAtTimeLimits;
  int32_t now = SecondsOfDay(door);
  if (lastActivitySeconds < 1) lastActivitySeconds = now;
  int32_t idle = SecondsSince(now, lastActivitySeconds);
  door.keyboardTimeout = static_cast<int16_t>(KeyboardTimeoutSeconds(door));
  if (idle > door.keyboardTimeout) {
    NewLines(door, 2);
    std::string minutes = NumberText(door.keyboardTimeout / 60) + "." +
                          WithoutLeadingBlank(NumberText((door.keyboardTimeout % 60) * 100 / 60));
    ShowText(door, "Keyboard timeout after" + minutes + " minutes . . .",
             {.foreground = 12, .background = 0, .beep = true, .lineBreak = true, .centre = true});
    DelaySeconds(door, 3);
    DoorEnd(door, Farewell::shown, "keyboard time-out");
  }
  RunTimeAccounting(door);
  if (door.minutesRemaining < 2) {
    NewLines(door, 1);
    ShowText(door, "Sorry, but your time has expired!",
             {.foreground = 12, .background = 0, .beep = true, .lineBreak = true, .centre = true});
    DoorEnd(door, Farewell::shown, "the caller's time ran out");
  }
  SetCursor(door.screen, door.cursorRow, door.cursorCol);
  if (InPortResetWindow(idle) && PortResetsApply(door)) ResetPort(door);
}

void WaitForNextPass(DoorContext& door, int32_t ownLimitSeconds) {
  int32_t ahead = SecondsToNextTimeRule(door);
  if (ownLimitSeconds > 0) ahead = std::min(ahead, ownLimitSeconds);
  WaitForDoorEvent(door, NextSecondMarkMs(door, ahead));
}

void InputLine(DoorContext& door, const InputOptions& options) {
  door.errorLocation = kAtInputLine;
  door.screen.cursorVisible = true;
  door.inputText.clear();
  door.lastActivitySeconds = SecondsOfDay(door);
  int32_t startSecond = door.lastActivitySeconds;
  LineStore store;
  ShowText(door, options.prompt,
           {.foreground = options.promptForeground, .background = options.promptBackground,
            .row = options.promptRow, .column = options.promptColumn, .colourCodes = true});
  // Where the first line begins: after the prompt, wherever it was placed.
  store.startColumn = door.cursorCol;
  int32_t refreshedAt = -1;
  int32_t maxWait = std::abs(options.maxWait);
  for (;;) {
    CheckTimeLimits(door, door.lastActivitySeconds);
    RefreshStatusLineAtMark(door, refreshedAt);
    std::string c;
    if (!door.localMode) {
      if (SerialCarrierLost(door)) CarrierLost(door);
      c = CallerKeyText(SerialReadChar(door));
      if (door.fossilMode && c == "*") c.clear();
      else KeyCode(door, c);
    }
    std::string k = TakeLocalKey(door);
    // A remote sysop's keyboard types only in a chat; elsewhere it gives
    // the sysop keys alone, so nothing he types reaches the caller.
    std::string typed = LocalKeysType(door) ? k : "";
    bool gotSomething = (!c.empty() && c[0] != '\0') || !k.empty();
    if (c == "\b" || typed == "\b") {
      Backspace(door, store);
    } else if (c == "\r" || typed == "\r") {
      FinishNormally(door, store);
      return;
    } else if (Acceptable(typed) || Acceptable(c)) {
      if (AcceptCharacter(door, options, store, Acceptable(typed) ? typed : c)) {
        FinishNormally(door, store);
        return;
      }
    }
    if (!k.empty()) {
      door.lastActivitySeconds = SecondsOfDay(door);
      KeyCode(door, k);
      int32_t beforeKey = SecondsOfDay(door);
      SysopKeys(door, k);
      // The sysop's shell or chat does not use up the caller's wait: the
      // interrupted input goes on afterwards.
      startSecond = (startSecond + SecondsSince(SecondsOfDay(door), beforeKey)) % kSecondsPerDay;
      if (door.chatActive && door.inputText == kEscChar) return;  // the sysop ended the chat
    }
    if (maxWait != 0 && SecondsSince(SecondsOfDay(door), startSecond) > maxWait) {
      door.inputText = "-1";
      return;
    }
    if (!gotSomething) WaitForNextPass(door, SecondsToGivingUp(door, maxWait, startSecond));
  }
}
