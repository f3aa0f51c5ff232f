// demo/serve-telnet.sh as a user runs it, on the programs already built:
// it says where the run directory is and how to watch the calls, every call
// at once gets a node of its own (the lowest free one), and a door that
// finds its node's monitor socket taken says so.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "support/demo_screens.h"
#include "support/door_process.h"
#include "support/free_port.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 200; ++i) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(fd);
  return -1;
}

bool Eventually(const std::function<bool()>& condition) {
  for (int64_t waited = 0; waited < kPatienceMs; waited += 50) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The demo script in a process group of its own, its output on a pipe.
class DemoServer {
 public:
  DemoServer(const std::string& dir, int port) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      setenv("HOURHOARD_DEMO_DIR", dir.c_str(), 1);
      setenv("HOURHOARD_DEMO_BUILD", fs::path(HOURHOARD_BINARY).parent_path().c_str(), 1);
      std::string script = std::string(HOURHOARD_SOURCE_DIR) + "/demo/serve-telnet.sh";
      std::string portText = std::to_string(port);
      execl("/bin/bash", "bash", script.c_str(), portText.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(out[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~DemoServer() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      // The calls' doors end the orderly way (their drop files written back)
      // before the directory may go.
      Eventually([&] { return kill(-pid_, 0) != 0; });
    }
    if (out_ >= 0) close(out_);
  }
  // Everything it printed so far.
  const std::string& Said() {
    char buffer[4096];
    for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;) said_.append(buffer, static_cast<size_t>(n));
    return said_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string said_;
};

TEST(DemoTelnet, EveryCallAtOnceGetsTheLowestFreeNodeAndTheScriptSaysHowToWatchThem) {
  if (std::system("command -v socat >/dev/null") != 0) GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh)";
  fs::path dir = MakeScratchDirectory("hourhoard-demo");
  fs::path run = dir / "run";
  int port = FreeLoopbackPort();
  {
    DemoServer server(dir.string(), port);
    ASSERT_TRUE(Eventually([&] { return server.Said().find("Watch the calls:") != std::string::npos; }))
        << server.Said();
    EXPECT_NE(server.Said().find("Run directory of the calls' monitor sockets: " + run.string()), std::string::npos)
        << server.Said();
    EXPECT_NE(server.Said().find("hourhoard-monitor --run-dir " + run.string()), std::string::npos) << server.Said();

    int first = Connect(port);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(Eventually([&] { return fs::exists(run / "node1.sock"); })) << server.Said();
    int second = Connect(port);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(Eventually([&] { return fs::exists(run / "node2.sock"); })) << server.Said();
    // The first caller goes: his node is the next caller's.
    close(first);
    ASSERT_TRUE(Eventually([&] { return server.Said().find("on node 1 ended") != std::string::npos; }))
        << server.Said();
    int third = Connect(port);
    ASSERT_GE(third, 0);
    EXPECT_TRUE(Eventually([&] { return server.Said().find("door started on node 1") != server.Said().rfind(
                                            "door started on node 1"); }))
        << server.Said();
    EXPECT_EQ(server.Said().find("door started on node 3"), std::string::npos) << server.Said();
    EXPECT_TRUE(Eventually([&] { return fs::exists(run / "node1.sock"); })) << server.Said();
    EXPECT_TRUE(fs::exists(run / "node2.sock"));
    close(second);
    close(third);
  }
  fs::remove_all(dir);
}

// Two doors with one node number (a BBS set up wrongly): the second cannot
// offer its screen to a monitor and says so where the sysop reads it.
TEST(DemoTelnet, ADoorThatFindsItsNodesMonitorSocketTakenSaysSo) {
  fs::path dir = MakeScratchDirectory("hourhoard-taken");
  CopyDemoScreens(dir);
  std::ofstream(dir / "bank.cfg", std::ios::binary)
      << JoinCrLfLines({"DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"});
  std::vector<std::string> doorSys(52);
  doorSys[0] = "COM1:";
  doorSys[3] = "1";
  doorSys[9] = "Test Caller";
  doorSys[18] = "45";
  doorSys[19] = "GR";
  std::ofstream(dir / "DOOR.SYS", std::ios::binary) << JoinCrLfLines(doorSys);
  DoorProcessOptions options;
  options.binary = HOURHOARD_BINARY;
  options.args = {"bank.cfg", "/FD"};
  options.workDir = dir.string();
  options.env["HOURHOARD_RUN_DIR"] = (dir / "run").string();
  DoorProcess first(options);
  ASSERT_TRUE(first.ReadUntil("\x1b[6n", kPatienceMs));
  ASSERT_TRUE(Eventually([&] { return fs::exists(dir / "run" / "node1.sock"); }));

  int said[2];
  ASSERT_EQ(pipe(said), 0);
  options.standardError = said[1];
  {
    DoorProcess second(options);
    close(said[1]);
    ASSERT_TRUE(second.ReadUntil("\x1b[6n", kPatienceMs));
    second.Send("\x1b[1;1R");
    ASSERT_TRUE(second.ReadUntil("to Continue", kPatienceMs)) << second.received;
    second.CloseCaller();
    EXPECT_EQ(second.WaitExit(kPatienceMs), 0);
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(said[0]);
  EXPECT_NE(text.find("hourhoard: node 1: no monitor can attach: " + fs::canonical(dir / "run").string() +
                      "/node1.sock: another door is running on this node"),
            std::string::npos)
      << text;
  // The first door still has its socket.
  EXPECT_TRUE(fs::exists(dir / "run" / "node1.sock"));
  first.CloseCaller();
  EXPECT_EQ(first.WaitExit(kPatienceMs), 0);
  fs::remove_all(dir);
}

}  // namespace
