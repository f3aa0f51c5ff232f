// Draws the screen model somewhere and gives the sysop's keys. A presenter
// only reads the model. Keys come only from here, never from the caller.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/screen_model.h"

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the model as it stands now (called before the door blocks).
  virtual void Draw(const ScreenModel& screen) = 0;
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
};

// Nothing drawn, no keys: a remote node whose terminal is the caller's.
std::unique_ptr<Presenter> MakeHeadlessPresenter();
// The terminal the door was started from, drawn with ncursesw.
std::unique_ptr<Presenter> MakeCursesPresenter();
