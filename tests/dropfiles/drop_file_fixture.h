// A scratch directory as the door's working directory, a fake clock, and a
// door record to read drop files into, for the drop-file tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "call/door_end.h"
#include "door/door_context.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_dispatch.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "support/crlf_lines.h"
#include "support/scratch_directory.h"
#include "terminal/presenter.h"
#include "terminal/screen_model.h"

class DropFileClock : public Clock {
 public:
  ClockReading Now() override { return now; }
  int64_t MonotonicMs() override { return ms; }
  WaitEnd WaitForEvent(const std::vector<int>&, int64_t deadlineMs, bool) override {
    if (deadlineMs > ms) ms = deadlineMs;
    return WaitEnd::eventOrDeadline;
  }
  ClockReading now{2024, 6, 1, 10, 30, 15};
  int64_t ms = 0;
};

// Keeps every screen the door showed before it waited; hands out keys.
class DropFilePresenter : public Presenter {
 public:
  void Draw(const ScreenModel& screen) override {
    if (drawn.empty() || !(drawn.back() == screen)) drawn.push_back(screen);
  }
  int KeyFd() const override { return -1; }
  void PumpKeys(std::deque<std::string>& out) override {
    while (!keys.empty()) out.push_back(keys.front()), keys.pop_front();
  }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
  std::vector<ScreenModel> drawn;
  std::deque<std::string> keys;
};

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("dropfiles");
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    door.platform.clock = &clock;
    door.platform.presenter = &presenter;
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    std::filesystem::remove_all(dir);
  }

  // The path as configuration line 1 gives it after start-up: upper-cased.
  std::string DosPath(const std::string& name) const {
    std::string path = (dir / name).string();
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

  // A fresh record, as at program start.
  void ResetDoor() {
    door = DoorContext();
    door.platform.clock = &clock;
    door.platform.presenter = &presenter;
  }
  // Writes the file and reads it through the dispatcher; false when the door ended.
  bool ReadAs(const std::string& name, const std::string& bytes) {
    Write(name, bytes);
    door.dropFilePath = DosPath(name);
    return Ends([&] { ReadDropFile(door); }) == -1;
  }
  // Writes the drop file back; the lines it then holds.
  std::vector<std::string> WriteBack(const std::string& name) {
    EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1);
    return LinesOf(Read(name));
  }
  // Runs a step of the door; the exit code when it ended the door, else -1.
  int Ends(const std::function<void()>& step) {
    return RunDoorCall(door, [&](DoorContext&) { step(); }).value_or(-1);
  }
  // The error log names this error number at this location.
  bool Logged(int errorNumber, int location) const {
    std::string needle = "# " + NumberText(errorNumber) + "  in Line" + NumberText(location) + " ";
    return Read("LINTEL.ERR").find(needle) != std::string::npos;
  }

  std::filesystem::path dir;
  std::filesystem::path oldDir;
  DropFileClock clock;
  DropFilePresenter presenter;
  DoorContext door;
};
