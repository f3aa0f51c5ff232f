// The real binary with a caller on a socket pair: a caller who hangs up or
// a BBS that terminates the door still gets the drop file written back.
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;  // generous: the sanitizer build is slow to start

class DoorProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-e2e");
    fs::path demo = fs::path(HOURHOARD_SOURCE_DIR) / "demo";
    for (const char* name : {"bank.cfg", "security.dat", "title.ans", "main.ans", "help.ans", "bkgrnd.ans", "safe.ans"})
      fs::copy_file(demo / name, fs::path(dir) / name);
    std::string command = "'" + (demo / "make-door-sys.sh").string() + "' '" + dir + "/DOOR.SYS' 'Test Caller' 60 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    utimbuf old{1'000'000'000, 1'000'000'000};  // 2001: any rewrite is newer
    ASSERT_EQ(utime((dir + "/DOOR.SYS").c_str(), &old), 0);
  }
  void TearDown() override { fs::remove_all(dir); }

  DoorProcessOptions Options(bool onStdio) {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = onStdio ? std::vector<std::string>{"bank.cfg", "/FD"} : std::vector<std::string>{"bank.cfg"};
    options.workDir = dir;
    options.callerOnStdio = onStdio;
    return options;
  }

  // Answers the ANSI probe and waits until the title screen went out.
  void Enter(DoorProcess& door) {
    ASSERT_TRUE(door.ReadUntil("\x1b[6n", kPatienceMs)) << door.received;
    door.Send("\x1b[1;1R");
    ASSERT_TRUE(door.ReadUntil("\x1b[2;4H", kPatienceMs)) << door.received;
  }

  bool DropFileWrittenBack() {
    struct stat info {};
    return stat((dir + "/DOOR.SYS").c_str(), &info) == 0 && info.st_mtime > 1'000'000'000;
  }

  std::string dir;
};

TEST_F(DoorProcessTest, AStdioCallerWhoHangsUpEndsTheDoorTheOrderlyWay) {
  DoorProcess door(Options(true));
  Enter(door);
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
  EXPECT_TRUE(DropFileWrittenBack());
}

TEST_F(DoorProcessTest, AnInheritedDescriptorIsTheLineAndSigtermEndsTheDoor) {
  DoorProcess door(Options(false));
  Enter(door);
  door.Signal(SIGTERM);
  EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
  EXPECT_TRUE(DropFileWrittenBack());
}

// A DOOR.SYS carries no level text: the demo's record for the empty level
// gives its callers their limits, not the built-in 60/30 and "UNKNOWN".
TEST_F(DoorProcessTest, TheDemoCallerGetsTheLimitsOfTheEmptyLevelRecord) {
  DoorProcess door(Options(true));
  Enter(door);
  door.Send("\r");
  ASSERT_TRUE(door.ReadUntil("Your maximum loan is:  60", kPatienceMs)) << door.received;
  EXPECT_NE(door.received.find("Your maximum deposit is:  120"), std::string::npos);
  EXPECT_EQ(door.received.find("UNKNOWN"), std::string::npos);
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
}

}  // namespace
