// The real door started as a BBS starts it (the caller on a socket pair,
// /FD, a DOOR.SYS), watched and steered by the real hourhoard-monitor in
// a terminal of its own (tmux).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "support/crlf_lines.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"
#include "support/test_node.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;

// What a command prints, and its exit status.
std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    int code = pclose(pipe);
    if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  }
  return out;
}

// A private tmux server: one window of the given size per monitor. Each
// window first prints a line of its own, as a sysop's shell would have.
class Tmux {
 public:
  explicit Tmux(const fs::path& dir, int columns = 80, int rows = 25, const std::string& name = "tmux")
      : socket_((dir / (name + ".sock")).string()),
        size_(" -x " + std::to_string(columns) + " -y " + std::to_string(rows)) {}
  ~Tmux() { Output(Tmux_() + " kill-server 2>/dev/null"); }

  // Starts the monitor in window `name`; its process id goes to `pidFile`.
  void StartMonitor(const std::string& name, const std::string& runDir, const std::string& args,
                    const fs::path& pidFile) {
    std::string command = "echo $$ >" + ShellQuoted(pidFile.string()) + "; HOURHOARD_RUN_DIR=" + ShellQuoted(runDir) +
                          " LANG=C.UTF-8 exec " + ShellQuoted(HOURHOARD_MONITOR_BINARY) + " " + args;
    std::string wrapped = "sh -c " + ShellQuoted("echo BEFORE-THE-MONITOR; sh -c " + ShellQuoted(command) +
                                                 "; echo MONITOR-ENDED; sleep 600");
    std::string verb = started_ ? " new-window -d -n " : " new-session -d" + size_ + " -s hh -n ";
    Output(Tmux_() + verb + name + (started_ ? " -t hh " : " ") + ShellQuoted(wrapped));
    started_ = true;
  }
  std::vector<std::string> Screen(const std::string& name) {
    std::string text = Output(Tmux_() + " capture-pane -p -t hh:" + name);
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      rows.push_back(text.substr(start, end - start));
    return rows;
  }
  // Waits until the window shows `text`; row 0 means anywhere.
  bool Shows(const std::string& name, const std::string& text, size_t row = 0) {
    for (int64_t waited = 0; waited < kPatienceMs; waited += 50) {
      std::vector<std::string> rows = Screen(name);
      for (size_t r = 0; r < rows.size(); ++r)
        if ((row == 0 || r + 1 == row) && rows[r].find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Keys(const std::string& name, const std::string& keys, bool literally = false) {
    Output(Tmux_() + " send-keys -t hh:" + name + (literally ? " -l " + ShellQuoted(keys) : " " + keys));
  }
  std::string Dump(const std::string& name) {
    std::string text;
    for (const std::string& row : Screen(name)) text += row + "\n";
    return text;
  }

 private:
  std::string Tmux_() const { return "tmux -S " + ShellQuoted(socket_); }
  std::string socket_;
  std::string size_;
  bool started_ = false;
};

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
    dir = MakeScratchDirectory("hourhoard-monitor-e2e");
    run = (fs::path(dir) / "run").string();
    tmux = std::make_unique<Tmux>(dir);
  }
  void TearDown() override {
    tmux.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }

  // A node directory of its own with the demo screens, as a BBS sets one up.
  fs::path Node(const std::string& node, const std::string& caller, bool localDisplay = true) {
    fs::path nodeDir = fs::path(dir) / ("node" + node);
    std::vector<std::string> doorSys = TestCallerDoorSys(caller, node);
    doorSys[5] = localDisplay ? "Y" : "N";  // line 6: the sysop's screen display
    PrepareDemoNode(nodeDir, doorSys);
    return nodeDir;
  }

  std::unique_ptr<DoorProcess> StartDoor(const fs::path& nodeDir) {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {"bank.cfg", "/FD"};
    options.workDir = nodeDir.string();
    options.env["HOURHOARD_RUN_DIR"] = run;
    auto door = std::make_unique<DoorProcess>(options);
    EXPECT_TRUE(door->ReadUntil("\x1b[6n", kPatienceMs));
    door->Send("\x1b[1;1R");
    for (int screen = 0; screen < 2; ++screen) {  // title and summary
      EXPECT_TRUE(door->ReadUntil("to Continue", kPatienceMs)) << door->received;
      door->received.clear();
      door->Send("\r");
    }
    EXPECT_TRUE(door->ReadUntil("Current Loan:", kPatienceMs)) << door->received;
    return door;
  }

  // The door still answers its caller: the help screen and back.
  static void StillServes(DoorProcess& door) {
    door.received.clear();
    door.Send("6");
    ASSERT_TRUE(door.ReadUntil("to Continue", kPatienceMs)) << door.received;
    door.Send("\r");
    ASSERT_TRUE(door.ReadUntil("Current Loan:", kPatienceMs)) << door.received;
  }

  static pid_t PidIn(const fs::path& file) {
    for (int i = 0; i < 200 && ReadWholeFile(file).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::stol("0" + ReadWholeFile(file)));
  }

  std::string dir, run;
  std::unique_ptr<Tmux> tmux;
};

TEST_F(MonitorTest, TheSysopWatchesTheNodeGivesTimeChatsDetachesAndSendsTheCallerOff) {
  const int startMinute = LocalMinuteOfDay();
  fs::path nodeDir = Node("1", "Test Caller");
  std::unique_ptr<DoorProcess> door = StartDoor(nodeDir);

  tmux->StartMonitor("one", run, "1", fs::path(dir) / "one.pid");
  ASSERT_TRUE(tmux->Shows("one", "Test Caller", 24)) << tmux->Dump("one");
  ASSERT_TRUE(tmux->Shows("one", "Current Loan:")) << tmux->Dump("one");
  // The status row's minutes: 45 less a minute mark the call may have
  // crossed, and 5 more after Up (less one more mark at most).
  auto minutesShown = [&] { return std::stoi(tmux->Screen("one").at(24).substr(69, 4)); };
  const int before = minutesShown();
  EXPECT_LE(before, 45) << tmux->Dump("one");
  EXPECT_GE(before, 45 - (LocalMinuteOfDay() - startMinute + 1440) % 1440) << tmux->Dump("one");

  tmux->Keys("one", "Up");
  int after = before;
  for (int64_t waited = 0; waited < kPatienceMs && after < before + 4; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = minutesShown();
  }
  EXPECT_GE(after, before + 4) << tmux->Dump("one");
  EXPECT_LE(after, before + 5) << tmux->Dump("one");

  door->received.clear();
  tmux->Keys("one", "F10");
  ASSERT_TRUE(CallerSees(*door, "Sysop CHAT active at")) << door->received;
  tmux->Keys("one", "hello caller", true);
  EXPECT_TRUE(CallerSees(*door, "hello caller")) << PlainText(door->received);
  tmux->Keys("one", "Enter");
  // The caller types only once the sysop's line has ended, or his first
  // letter could still join it.
  ASSERT_TRUE(CallerSees(*door, "hello caller\r\n")) << PlainText(door->received);
  door->Send("hi sysop\r");
  EXPECT_TRUE(tmux->Shows("one", "hi sysop")) << tmux->Dump("one");
  tmux->Keys("one", "Escape");
  ASSERT_TRUE(CallerSees(*door, "Sysop CHAT ended at")) << PlainText(door->received);
  ASSERT_TRUE(door->ReadUntil("to Continue", kPatienceMs));
  door->Send("\r");

  tmux->Keys("one", "C-]");
  EXPECT_TRUE(tmux->Shows("one", "Detached from node 1; the door goes on.")) << tmux->Dump("one");
  StillServes(*door);

  tmux->StartMonitor("two", run, "1", fs::path(dir) / "two.pid");
  ASSERT_TRUE(tmux->Shows("two", "Current Loan:")) << tmux->Dump("two");
  door->received.clear();
  tmux->Keys("two", "F8");
  EXPECT_TRUE(CallerSees(*door, "Please wait while E2E BBS reloads.")) << PlainText(door->received);
  EXPECT_EQ(door->WaitExit(kPatienceMs), 0);
  EXPECT_TRUE(tmux->Shows("two", "node 1: the door has ended")) << tmux->Dump("two");
  EXPECT_FALSE(fs::exists(fs::path(run) / "node1.sock"));

  // 45 and the sysop's 5, less the minute marks the call crossed (a chat
  // that crossed one gives its minute back).
  std::vector<std::string> doorSys = LinesOf(ReadWholeFile(nodeDir / "DOOR.SYS"));
  ASSERT_EQ(doorSys.size(), 52u);
  int minutes = std::stoi(doorSys[18]);
  EXPECT_LE(minutes, 50);
  EXPECT_GE(minutes, 50 - (LocalMinuteOfDay() - startMinute + 1440) % 1440);
}

TEST_F(MonitorTest, TheListingShowsEveryNodeAndEitherSideMayGoAtAnyMoment) {
  std::unique_ptr<DoorProcess> first = StartDoor(Node("1", "Test Caller"));
  std::unique_ptr<DoorProcess> second = StartDoor(Node("2", "Other Caller"));
  std::string monitor = ShellQuoted(HOURHOARD_MONITOR_BINARY) + " --run-dir " + ShellQuoted(run);
  int status = -1;
  std::string listing = Output(monitor, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(listing.find("   1  " + std::to_string(first->pid)), std::string::npos) << listing;
  EXPECT_NE(listing.find("Test Caller"), std::string::npos) << listing;
  EXPECT_NE(listing.find("   2  " + std::to_string(second->pid)), std::string::npos) << listing;
  EXPECT_NE(listing.find("Other Caller"), std::string::npos) << listing;
  EXPECT_NE(listing.find("menu"), std::string::npos) << listing;
  std::string json = Output(monitor + " --json");
  EXPECT_NE(json.find("\"node\": 2, \"pid\": " + std::to_string(second->pid) + ", \"caller\": \"Other Caller\""),
            std::string::npos) << json;

  // The monitor killed outright: the door goes on.
  tmux->StartMonitor("one", run, "1", fs::path(dir) / "one.pid");
  ASSERT_TRUE(tmux->Shows("one", "Current Loan:")) << tmux->Dump("one");
  ASSERT_EQ(kill(PidIn(fs::path(dir) / "one.pid"), SIGKILL), 0);
  ASSERT_TRUE(tmux->Shows("one", "MONITOR-ENDED"));
  StillServes(*first);

  // The door killed outright: its monitor says so, and the node's next
  // door replaces the socket it left.
  tmux->StartMonitor("two", run, "2", fs::path(dir) / "two.pid");
  ASSERT_TRUE(tmux->Shows("two", "Current Loan:")) << tmux->Dump("two");
  second->Signal(SIGKILL);
  second->WaitExit(kPatienceMs);
  EXPECT_TRUE(tmux->Shows("two", "node 2: the door has ended")) << tmux->Dump("two");
  EXPECT_TRUE(fs::exists(fs::path(run) / "node2.sock"));
  std::unique_ptr<DoorProcess> again = StartDoor(fs::path(dir) / "node2");
  listing = Output(monitor);
  EXPECT_NE(listing.find("   2  " + std::to_string(again->pid)), std::string::npos) << listing;
  StillServes(*first);
}

// Root may open any user's socket: his monitor lists a run directory only
// when it is root's or the door's user's, so that no user can pass a node
// of his own off as one of the BBS's. The directory is given to a user id
// that has no account: no second user is needed.
TEST_F(MonitorTest, RootListsAnotherUsersRunDirectoryOnlyWhenToldHeIsTheDoorsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the run directory to another user";
  std::unique_ptr<DoorProcess> door = StartDoor(Node("1", "Pretend Sysop"));
  ASSERT_EQ(chown(run.c_str(), 54321, 54321), 0);
  ASSERT_EQ(chown((run + "/node1.sock").c_str(), 54321, 54321), 0);
  std::string monitor = ShellQuoted(HOURHOARD_MONITOR_BINARY) + " --run-dir " + ShellQuoted(run);
  int status = -1;
  std::string refused = Output(monitor + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(refused.find("Pretend Sysop"), std::string::npos) << refused;
  EXPECT_NE(refused.find("hourhoard-monitor: cannot read " + run + ": owned by uid 54321, not you, root or the door's user"),
            std::string::npos)
      << refused;
  std::string listed = Output(monitor + " --door-user 54321 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(listed.find("Pretend Sysop"), std::string::npos) << listed;
  StillServes(*door);
}

// A node whose drop file turns the local display off, as Synchronet's does
// for doors without one: the monitor shows the caller's screen all the
// same, says that the display is off, and F9 changes only that.
TEST_F(MonitorTest, WithTheLocalDisplayOffTheMonitorShowsTheCallersScreenAndSaysSo) {
  std::unique_ptr<DoorProcess> door = StartDoor(Node("1", "Test Caller", false));
  tmux->StartMonitor("one", run, "1", fs::path(dir) / "one.pid");
  ASSERT_TRUE(tmux->Shows("one", "Current Loan:")) << tmux->Dump("one");
  EXPECT_TRUE(tmux->Shows("one", "Test Caller", 24)) << tmux->Dump("one");
  EXPECT_TRUE(tmux->Shows("one", "Local display off (F9 turns it on)", 1)) << tmux->Dump("one");

  tmux->Keys("one", "F9");
  auto noteGone = [&] {
    for (int64_t waited = 0; waited < kPatienceMs; waited += 50) {
      if (tmux->Screen("one").at(0).find("Local display off") == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  EXPECT_TRUE(noteGone()) << tmux->Dump("one");
  EXPECT_TRUE(tmux->Shows("one", "Current Loan:")) << tmux->Dump("one");
  tmux->Keys("one", "F9");
  EXPECT_TRUE(tmux->Shows("one", "Local display off", 1)) << tmux->Dump("one");
  EXPECT_TRUE(tmux->Shows("one", "Current Loan:")) << tmux->Dump("one");
  EXPECT_TRUE(tmux->Shows("one", "Test Caller", 24)) << tmux->Dump("one");
  StillServes(*door);
}

// Detaching gives the sysop his terminal back as it was before the monitor
// (the alternate screen), with the monitor's last word below his own lines.
TEST_F(MonitorTest, DetachingLeavesTheSysopsTerminalAsItWas) {
  std::unique_ptr<DoorProcess> door = StartDoor(Node("1", "Test Caller"));
  tmux->StartMonitor("one", run, "1", fs::path(dir) / "one.pid");
  ASSERT_TRUE(tmux->Shows("one", "Current Loan:")) << tmux->Dump("one");
  tmux->Keys("one", "C-]");
  ASSERT_TRUE(tmux->Shows("one", "MONITOR-ENDED")) << tmux->Dump("one");
  std::vector<std::string> rows = tmux->Screen("one");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "BEFORE-THE-MONITOR") << tmux->Dump("one");
  EXPECT_EQ(rows[1], "Detached from node 1; the door goes on.") << tmux->Dump("one");
  EXPECT_EQ(tmux->Dump("one").find("Current Loan:"), std::string::npos) << tmux->Dump("one");
  StillServes(*door);
}

// A sysop's terminal smaller than the door's screen gets the door's own
// fitting view: the status rows at its bottom, and a line saying what is
// cut off.
TEST_F(MonitorTest, ASmallTerminalKeepsTheStatusRowsAndSaysWhatIsCutOff) {
  std::unique_ptr<DoorProcess> door = StartDoor(Node("1", "Test Caller"));
  Tmux small(dir, 70, 20, "small");
  small.StartMonitor("one", run, "1", fs::path(dir) / "one.pid");
  ASSERT_TRUE(small.Shows("one", "Test Caller", 19)) << small.Dump("one");
  EXPECT_TRUE(small.Shows("one", "HOME=Help", 20)) << small.Dump("one");
  EXPECT_TRUE(small.Shows("one", "Terminal 70x20: rows 1-2 and 20-23, columns 71-80 cut off", 1))
      << small.Dump("one");
  StillServes(*door);
}

}  // namespace

namespace {

TEST(MonitorRunDirectory, ARunDirectoryItCannotLookIntoIsAnErrorNotAnEmptyListing) {
  std::string missing = "/nonexistent-hourhoard-run";
  std::string command = std::string(HOURHOARD_MONITOR_BINARY) + " --run-dir " + missing + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  std::string output;
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output, "hourhoard-monitor: cannot read " + missing + ": No such file or directory\n");
}

}  // namespace
