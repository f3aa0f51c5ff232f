// Whole visits to the bank in-process: a remote caller as start-up leaves
// him, the bank's configuration lines, empty screens, and a record of every
// distinct local screen the door showed while it waited.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bank/bank_state.h"
#include "bank/start_bank.h"
#include "books/bank_files_fixture.h"
#include "door/configuration_lines.h"
#include "door/text_cutting.h"
#include "support/demo_screens.h"
#include "support/door_harness.h"

// Runs `bank` on `h` as the door's start-up leaves it: BANK.CFG read into its lines; the exit code.
inline int RunBankAfterStartUp(DoorHarness& h, BankState& bank) {
  return h.Run([&](DoorContext& door) {
    std::ifstream file("BANK.CFG", std::ios::binary);
    door.configuration.lines = ReadConfigurationLines(file);
    door.configuration.read = true;
    RunBankAfterDoorStart(door, bank);
  });
}

// Passes keys through to the scripted keyboard and keeps a copy of each
// screen the door drew before it waited.
class ScreenRecorder : public Presenter {
 public:
  explicit ScreenRecorder(ScriptedKeyboard& keys) : keys_(keys) {}
  void Draw(const ScreenModel& screen) override {
    if (shots.empty() || !(shots.back() == screen)) shots.push_back(screen);
  }
  int KeyFd() const override { return keys_.KeyFd(); }
  void PumpKeys(std::deque<std::string>& keys) override { keys_.PumpKeys(keys); }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}

  std::vector<ScreenModel> shots;

 private:
  ScriptedKeyboard& keys_;
};

class BankVisitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.door.platform.presenter = &recorder;
    h.PrepareRemoteCaller();
    for (const char* screen : kBankScreens) h.WriteFile(screen, "");
    WriteConfig("1", "1");
    bank.drawDigit = [this] { return nextDigits[drawn++ % nextDigits.size()]; };
  }

  // The configuration file with the bank's lines 5 to 12.
  void WriteConfig(const std::string& loans, const std::string& safe) {
    h.WriteFile("BANK.CFG", "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n" + loans + "\r\n" + safe +
                                "\r\n5.5\r\n12\r\n");
  }

  // Plays the visit after start-up: the title and summary screens are passed
  // with ENTER, then `menu` steps follow.
  int Visit(const std::vector<std::string>& menu) {
    h.Caller("\r");
    h.Caller("\r");
    for (const std::string& step : menu) h.Caller(step);
    return Play();
  }

  // Runs the bank after start-up on the caller's script as it stands.
  int Play() {
    return RunBankAfterStartUp(h, bank);
  }

  // The first screen shown whose row holds `text`, or null.
  const ScreenModel* ScreenWith(int row, const std::string& text) const {
    for (const ScreenModel& shot : recorder.shots)
      if (RowText(shot, row).find(text) != std::string::npos) return &shot;
    return nullptr;
  }

  // The last screen shown whose row holds `text`, or null.
  const ScreenModel* LastScreenWith(int row, const std::string& text) const {
    for (auto shot = recorder.shots.rbegin(); shot != recorder.shots.rend(); ++shot)
      if (RowText(*shot, row).find(text) != std::string::npos) return &*shot;
    return nullptr;
  }

  // What the caller was last sent after the last clear screen.
  std::string SentSinceLastClear() const {
    std::string sent = h.Sent();
    size_t clear = sent.rfind("\x1b[2J");
    return clear == std::string::npos ? sent : sent.substr(clear);
  }

  DoorHarness h;
  ScreenRecorder recorder{h.Keyboard()};
  BankState bank;
  std::vector<int> nextDigits = {1, 2, 3};
  size_t drawn = 0;
  const std::string today = "12-23-2026";
};
