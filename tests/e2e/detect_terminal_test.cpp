// The real binary asks the caller's terminal for its cursor position: twice
// when nobody answers, once when the terminal answers.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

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

TEST_F(DetectTerminalTest, ASilentCallerIsAskedTwiceAndAnAnsweringOneOnce) {
  {
    DoorProcess door(Options());
    // A terminal without ANSI: after two unanswered queries the door goes on.
    ASSERT_TRUE(door.ReadUntil("Press", 20'000)) << door.received;
    EXPECT_EQ(CountOf(door.received, "\x1b[6n"), 2u);
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(20'000), 0);
  }
  {
    DoorProcess door(Options());
    ASSERT_TRUE(door.ReadUntil("\x1b[6n", 20'000)) << door.received;
    door.Send("\x1b[12;40R");
    ASSERT_TRUE(door.ReadUntil("Press", 20'000)) << door.received;
    EXPECT_EQ(CountOf(door.received, "\x1b[6n"), 1u);
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(20'000), 0);
  }
}

}  // namespace
