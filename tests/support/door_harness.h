// A whole door in-process: a DoorContext wired to a fake clock, a scripted
// keyboard and one in-memory caller line, in a fresh working directory.
//
// The script (Caller, Key, HangUp) is played by the fake clock while the
// door waits; see support/fake_clock.h for the rules. In short: steps come
// in order, each after its delay of door waiting time; a step with delay 0
// arrives only when the door waits for input, never during a delay. When
// the script is used up, a wait with a deadline runs to the deadline, an
// endless wait hangs up a remote caller, and a local door gets
// ScriptExhausted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/door_context.h"
#include "line/memory_line.h"
#include "support/fake_clock.h"
#include "support/scripted_keyboard.h"

// Where two screens show something different in rows 1 to `rows`: a
// glyph, its colours, or the background of a blank (a blank's foreground
// shows nothing). "" when they look the same.
std::string ShownDifference(const ScreenModel& a, const ScreenModel& b, int rows = 23);

class DoorHarness {
 public:
  // Clock at 2026-12-23 10:00:00 local, monotonic 1,000,000 ms.
  DoorHarness();
  ~DoorHarness();
  DoorHarness(const DoorHarness&) = delete;
  DoorHarness& operator=(const DoorHarness&) = delete;

  DoorContext door;

  // Next script step: the caller sends bytes.
  void Caller(const std::string& bytes, int64_t delayMs = 0);
  // Next step: the sysop presses a key (PC code: "a", "\r", std::string("\0H", 2)).
  void Key(const std::string& pcKey, int64_t delayMs = 0);
  // Next step: the caller's carrier drops.
  void HangUp(int64_t delayMs = 0);
  // Next step: a sysop's monitor attaches to a node nobody watched
  // (Keyboard().showsScreen false): the screen is seen from now on.
  void MonitorAttaches(int64_t delayMs = 0);
  // Sets the wall time of the same day; monotonic time keeps running.
  void SetClock(int hour, int minute, int second);
  // Advances both clocks now, delivering nothing.
  void Advance(int64_t ms);

  std::string Sent() const;  // every byte the door sent to the caller so far
  void ClearSent();
  std::string Row(int row) const;  // RowText of door.screen
  // The caller's screen: every byte sent so far on a fresh terminal.
  ScreenModel CallerScreen() const;

  // Runs body as the door's top does: an end of the call is carried out and
  // gives its exit code, a normal return -1; other exceptions
  // (ScriptExhausted among them) pass through.
  int Run(const std::function<void(DoorContext&)>& body);

  bool callerAnswersAnsi = true;  // the caller answers ESC[6n with ESC[1;1R at once
  std::vector<std::string> systemLog;  // every warning and error the door sent to syslog, in order
  std::vector<std::string> systemLogInfo;  // its informational lines (a call's start and end)

  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name) const;  // "" if missing
  bool FileExists(const std::string& name) const;

  FakeClock& Clock() { return clock_; }
  MemoryLine& Line() { return line_; }
  ScriptedKeyboard& Keyboard() { return keyboard_; }
  std::string dir;  // the temporary working directory

  // A remote caller as start-up leaves him, without running DoorStart:
  // direct mode on port 1 (fossilMode off), line open, carrier event armed,
  // localMode off, localEcho/ansiDetected/ansiGraphics on, cursor 1/1, text
  // constants, keyboardTimeout 240, minutesLeft 60, "John Doe" of
  // "Test BBS" in "Hourhoard!" " v1.01" at "38400", node 1, logon now.
  void PrepareRemoteCaller();
  // The same for the sysop alone: localMode on, no line, "LOCAL", "SysOp"
  // (commandLineLocal stays false, as for a local logon through the BBS).
  void PrepareLocalSysop();

 private:
  void PrepareCommon();

  MemoryLine line_;
  ScriptedKeyboard keyboard_;
  FakeClock clock_;
  std::string oldDir_;
};
