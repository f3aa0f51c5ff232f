// The sysop's keyboard of tests: a Presenter whose keys are put in by the
// script (or a test) and handed to the door when it pumps keys.
#pragma once

#include <deque>
#include <string>

#include "terminal/presenter.h"

// Stand-in descriptor of the keyboard; only a fake clock ever sees it.
constexpr int kScriptedKeyboardFd = (1 << 20) + 1;

class ScriptedKeyboard : public Presenter {
 public:
  void Draw(const ScreenModel&) override { ++drawCount; }
  bool ShowsScreen() const override { return showsScreen; }
  int KeyFd() const override { return kScriptedKeyboardFd; }
  void PumpKeys(std::deque<std::string>& keys) override;
  void Suspend() override { ++suspendCount; }
  void Resume() override { ++resumeCount; }
  void Restore() override { ++restoreCount; }
  bool KeysTypeIntoInput() const override { return typesIntoInput; }
  void Describe(const NodeStatus& status) override { described = status; }

  std::deque<std::string> pending;  // pressed, not yet pumped by the door
  bool typesIntoInput = true;       // false: a remote sysop's keyboard
  NodeStatus described;             // what the door last said of itself
  bool showsScreen = true;          // false: a headless node no monitor watches
  bool knocked = false;             // a monitor attached: the keyboard wakes the door once
  int drawCount = 0;
  int suspendCount = 0;
  int resumeCount = 0;
  int restoreCount = 0;
};
