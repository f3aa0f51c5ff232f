// The real binary asks the caller's terminal for its cursor position: twice
// when nobody answers, once when the terminal answers, and then it goes on
// at once.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/demo_screens.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class DetectTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-detect");
    fs::path demo = fs::path(HOURHOARD_SOURCE_DIR) / "demo";
    for (const char* name : {"bank.cfg", "security.dat"}) fs::copy_file(demo / name, fs::path(dir) / name);
    CopyDemoScreens(dir);
    std::string command = "'" + (demo / "make-door-sys.sh").string() + "' '" + dir + "/DOOR.SYS' 'Test Caller' 60 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(dir); }

  DoorProcessOptions Options() {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {"bank.cfg", "/FD"};
    options.workDir = dir;
    return options;
  }
  std::string dir;
};

// The title starts with the screen being cleared (a form feed without
// ANSI). The bound for an answering
// caller is loose for a loaded machine; bench/first_screen_bench measures.
TEST_F(DetectTerminalTest, ASilentCallerIsAskedTwiceAndAnAnsweringOneOnceAndGetsTheTitleAtOnce) {
  {
    auto connected = std::chrono::steady_clock::now();
    DoorProcess door(Options());
    // A terminal without ANSI: after two unanswered queries the door goes on.
    ASSERT_TRUE(door.ReadUntil("\f", 20'000)) << door.received;
    EXPECT_GE(MsSince(connected), 3900) << "both attempts' two seconds";
    ASSERT_TRUE(door.ReadUntil("Press", 20'000)) << door.received;
    EXPECT_EQ(CountOf(door.received, "\x1b[6n"), 2u);
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(20'000), 0);
  }
  {
    auto connected = std::chrono::steady_clock::now();
    DoorProcess door(Options());
    ASSERT_TRUE(door.ReadUntil("\x1b[6n", 20'000)) << door.received;
    door.Send("\x1b[12;40R");
    ASSERT_TRUE(door.ReadUntil("\x1b[2J", 20'000)) << door.received;
    EXPECT_LT(MsSince(connected), 500);
    ASSERT_TRUE(door.ReadUntil("Press", 20'000)) << door.received;
    EXPECT_EQ(CountOf(door.received, "\x1b[6n"), 1u);
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(20'000), 0);
  }
}

}  // namespace
