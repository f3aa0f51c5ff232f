// The sysop's status rows as he sees them: the real door on a terminal of
// its own, and a headless node in the real hourhoard-monitor, each in a
// private tmux. A title screen that clears the whole display must not leave
// rows 24 and 25 blank until the next 30-second refresh, and the error
// screens of a wrong set-up reach the sysop's terminal before any drop file
// has said whether the display is on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "support/demo_screens.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;
// Cleared like the bundled title, then a picture of its own.
const std::string kClearingTitle = "\x1b[2J\x1b[10;30HTITLE PICTURE";

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    pclose(pipe);
  }
  return out;
}

class StatusRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
    dir = MakeScratchDirectory("hourhoard-status-rows");
    CopyDemoScreens(dir);
    std::ofstream(fs::path(dir) / "title.ans", std::ios::binary | std::ios::trunc) << kClearingTitle;
    std::ofstream(fs::path(dir) / "bank.cfg", std::ios::binary)
        << JoinCrLfLines({"DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"});
    std::ofstream(fs::path(dir) / "security.dat", std::ios::binary) << "\"\",90,45\r\n";
    tmux = "tmux -S " + ShellQuoted(dir + "/tmux.sock");
  }
  void TearDown() override {
    if (dir.empty()) return;
    Output(tmux + " kill-server 2>/dev/null");
    fs::remove_all(dir);
  }

  // Runs `command` in an 80 x 25 tmux window of its own.
  void StartInTmux(const std::string& command) {
    std::string wrapped = "sh -c " + ShellQuoted("cd " + ShellQuoted(dir) + " && LANG=C.UTF-8 " + command +
                                                 "; sleep 600");
    Output(tmux + " new-session -d -x 80 -y 25 -s hh " + ShellQuoted(wrapped));
  }

  // The pane's rows once `text` is on it and the terminal has taken the
  // rest of that frame (a capture may fall in the middle of one); empty
  // when it never came. Far less than the 30 seconds of the refresh.
  std::vector<std::string> RowsOnceShown(const std::string& text) {
    for (int64_t waited = 0; waited < kPatienceMs; waited += 50) {
      if (Output(tmux + " capture-pane -p -t hh").find(text) != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string pane = Output(tmux + " capture-pane -p -t hh");
        std::vector<std::string> rows;
        size_t start = 0;
        for (size_t end; (end = pane.find('\n', start)) != std::string::npos; start = end + 1)
          rows.push_back(pane.substr(start, end - start));
        return rows;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  std::string dir, tmux;
};

TEST_F(StatusRowsTest, ATitleThatClearsTheScreenKeepsTheStatusLineOnTheSysopsTerminal) {
  StartInTmux(ShellQuoted(HOURHOARD_BINARY) + " bank.cfg LOCAL");
  std::vector<std::string> rows = RowsOnceShown("TITLE PICTURE");
  ASSERT_GE(rows.size(), 25u) << "the title never came";
  // Drawn in the same frame as the picture, not 30 seconds later.
  EXPECT_NE(rows[23].find("(LOCAL) SysOp"), std::string::npos) << rows[23];
  EXPECT_NE(rows[24].find("HOME=Help"), std::string::npos) << rows[24];
  Output(tmux + " send-keys -t hh Enter");
}

TEST_F(StatusRowsTest, ATitleThatClearsTheScreenKeepsTheStatusLineInTheMonitor) {
  std::vector<std::string> doorSys(52);
  doorSys[0] = "COM1:";
  doorSys[1] = "38400";
  doorSys[3] = "1";
  doorSys[5] = "Y";
  doorSys[9] = "Test Caller";
  doorSys[18] = "45";
  doorSys[19] = "GR";
  std::ofstream(fs::path(dir) / "DOOR.SYS", std::ios::binary) << JoinCrLfLines(doorSys);
  DoorProcessOptions options;
  options.binary = HOURHOARD_BINARY;
  options.args = {"bank.cfg", "/FD"};
  options.workDir = dir;
  options.env["HOURHOARD_RUN_DIR"] = dir + "/run";
  DoorProcess door(options);
  ASSERT_TRUE(door.ReadUntil("\x1b[6n", kPatienceMs));
  door.Send("\x1b[1;1R");
  ASSERT_TRUE(door.ReadUntil("to Continue", kPatienceMs)) << door.received;
  StartInTmux("HOURHOARD_RUN_DIR=" + ShellQuoted(dir + "/run") + " " + ShellQuoted(HOURHOARD_MONITOR_BINARY) + " 1");
  std::vector<std::string> rows = RowsOnceShown("TITLE PICTURE");
  ASSERT_GE(rows.size(), 25u) << "the monitor never showed the title";
  EXPECT_NE(rows[23].find("Test Caller"), std::string::npos) << rows[23];
  EXPECT_NE(rows[24].find("HOME=Help"), std::string::npos) << rows[24];
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
}

struct SetUpErrorCase {
  const char* lineOne;
  const char* dropFile;      // written under that name when not null
  const char* dropFileText;
  const char* shown;
};

TEST_F(StatusRowsTest, TheErrorScreensOfAWrongSetUpReachTheSysopsTerminal) {
  std::vector<std::string> door32(11, "");
  door32[0] = "2";
  door32[1] = "-1";
  door32[2] = "38400";
  door32[5] = "Test Caller";
  door32[8] = "45";
  door32[9] = "1";
  door32[10] = "1";
  const std::string door32Text = JoinCrLfLines(door32);
  const SetUpErrorCase cases[] = {
      {"C:\\BBS\\DOOR.SYS.BAK", nullptr, "", "Configuration error!  You must specify the path"},
      {"DOOR32.SYS", "DOOR32.SYS", door32Text.c_str(), "The DOOR32.SYS names no line the door can use."},
      {"DOOR.SYS", nullptr, "", "Error reading System File!!"},
  };
  for (const SetUpErrorCase& c : cases) {
    SCOPED_TRACE(c.lineOne);
    std::ofstream(fs::path(dir) / "bank.cfg", std::ios::binary | std::ios::trunc)
        << JoinCrLfLines({c.lineOne, "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"});
    if (c.dropFile != nullptr) std::ofstream(fs::path(dir) / c.dropFile, std::ios::binary) << c.dropFileText;
    StartInTmux(ShellQuoted(HOURHOARD_BINARY) + " bank.cfg");
    std::vector<std::string> rows = RowsOnceShown(c.shown);
    EXPECT_GE(rows.size(), 25u) << "the sysop's terminal never showed " << c.shown;
    Output(tmux + " kill-server 2>/dev/null");
    if (c.dropFile != nullptr) fs::remove(fs::path(dir) / c.dropFile);
  }
}

}  // namespace
