// Draws the screen model somewhere and gives the sysop's keys. A presenter
// only reads the model. Keys come only from here, never from the caller.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "terminal/screen_model.h"

// What the door is about, for a presenter that tells others (a monitor's
// listing), and whether the sysop's local display is on. Given before every
// wait, like the screen.
struct NodeStatus {
  bool lineOpen = false;      // a caller is on a line (not a LOCAL door)
  int node = 0;               // the BBS's node number, 0 when it gave none
  std::string caller;
  int minutesRemaining = 0;
  std::string activity;       // "menu", "transaction", "safe", "chat", "line input"
  std::string runDirectory;   // where the node's monitor endpoint belongs
  // The sysop's local display (F9, or the drop file's setting). The screen
  // model is kept either way; off, the door's own terminal shows nothing
  // and a monitor shows the caller's screen with a note.
  bool localDisplayOn = true;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the model as it stands now (called before the door blocks).
  virtual void Draw(const ScreenModel& screen) = 0;
  // False while nobody can see what Draw shows (a node no monitor watches,
  // the door's own terminal while the local display is off):
  // the door then keeps no clock on the status line for it.
  virtual bool ShowsScreen() const { return true; }
  // Descriptor that becomes readable when a key may be waiting; -1 if none.
  virtual int KeyFd() const = 0;
  // Moves decoded keys into `keys` without blocking. A key is its PC code:
  // one character, or character 0 followed by the scan code.
  virtual void PumpKeys(std::deque<std::string>& keys) = 0;
  // Hands the terminal over to a child program and takes it back.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Leaves the sysop's terminal as it was found; safe to call twice.
  virtual void Restore() = 0;
  virtual void Describe(const NodeStatus&) {}
  // Why no sysop's monitor can attach to this node ("path: reason"), once
  // the presenter tried to let them; "" when they can or it never tried.
  virtual std::string MonitorProblem() const { return ""; }
  // False when this keyboard may only give sysop keys outside a chat: what
  // a remote sysop types must not reach the caller as his input.
  virtual bool KeysTypeIntoInput() const { return true; }
  // Runs the sysop's shell where this presenter's keyboard is and returns
  // true when it has ended; false leaves it to the door's own terminal.
  virtual bool RunSysopShell() { return false; }
};

// Who a curses terminal belongs to: the door's own terminal shows nothing
// while the local display is off and leaves the door's last screen on the
// terminal when it ends; a monitor's shows the caller's screen throughout,
// with a note while the display is off, and gives the sysop's terminal back
// as it was (the alternate screen).
enum class CursesTerminal { kDoorsOwn, kMonitor };
// A real terminal (standard input and output), drawn with ncursesw.
std::unique_ptr<Presenter> MakeCursesPresenter(CursesTerminal whose = CursesTerminal::kDoorsOwn);
