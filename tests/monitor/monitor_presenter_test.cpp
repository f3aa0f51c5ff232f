// A node's monitor socket in-process: the door's side is the monitor
// presenter, pumped by the test (or by a thread standing for the door's
// waits); the sysop's side is a raw socket or the monitor client itself.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "monitor/monitor_client.h"
#include "monitor/monitor_endpoint.h"
#include "monitor/monitor_presenter.h"
#include "monitor/monitor_protocol.h"
#include "support/scratch_directory.h"
#include "terminal/presenter.h"

namespace {

namespace fs = std::filesystem;

// An extended key is a NUL and a second byte, so the length is given: built from the bare literal,
// the string would end at the NUL and be empty.
const std::string kF5("\0?", 2);
const std::string kUp("\0H", 2);

NodeStatus StatusOf(const std::string& runDirectory, int node, const std::string& caller) {
  return {.lineOpen = true, .node = node, .caller = caller, .minutesRemaining = 30, .activity = "menu",
          .runDirectory = runDirectory};
}

ScreenModel ScreenSaying(const std::string& text) {
  ScreenModel screen;
  ConsoleWrite(screen, text);
  return screen;
}

// The sysop's end of the socket, speaking frames by hand.
struct RawMonitor {
  explicit RawMonitor(const std::string& path) : fd(ConnectToEndpoint(path)) {}
  ~RawMonitor() {
    if (fd >= 0) close(fd);
  }
  void Send(const std::string& bytes) const { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  // Frames that arrive while `pump` runs, for up to waitMs; false if the door hung up.
  bool Receive(const std::function<void()>& pump, int waitMs = 200) {
    // The door may share this thread, so each round lets it work before the socket is polled for
    // at most 5 ms. The default 200 ms is 40 such rounds, over sooner when data keeps coming.
    for (int waited = 0; waited < waitMs; waited += 5) {
      pump();
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, 5) == 1) {
        char chunk[8192];
        ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // A recv of 0 is the door's orderly close, and an error other than EAGAIN, such as a
        // reset, counts as a hang-up too. Frames from earlier rounds stay in the list.
        if (got == 0 || (got < 0 && errno != EAGAIN)) return false;
        if (got > 0) FeedFrames(reader, std::string_view(chunk, static_cast<size_t>(got)));
        while (std::optional<MonitorFrame> frame = NextFrame(reader)) frames.push_back(*frame);
      }
    }
    return true;
  }
  std::optional<ScreenModel> LastScreen() const {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      ScreenModel screen;
      if (it->type == MonitorFrameType::kScreen && DecodeScreen(it->payload, screen)) return screen;
    }
    return std::nullopt;
  }
  int fd;
  FrameReader reader;
  std::vector<MonitorFrame> frames;
};

class MonitorPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-monitor");
    run = dir + "/run";
    door = MakeMonitorPresenter(0);
    // The status carries the run directory, so the node's socket is there once Describe returns.
    // The screen is then drawn with nobody attached: a monitor that connects later gets it from
    // what the door kept.
    door->Describe(StatusOf(run, 3, "Jane Caller"));
    door->Draw(ScreenSaying("Your current statistics:"));
  }
  void TearDown() override {
    door.reset();
    fs::remove_all(dir);
  }
  void Pump() { door->PumpKeys(keys); }

  std::string dir, run;
  std::unique_ptr<Presenter> door;
  std::deque<std::string> keys;
};

TEST_F(MonitorPresenterTest, AMonitorSeesTheNodeAndItsScreenAndItsKeysAreTheSysopsKeys) {
  struct stat info {};
  ASSERT_EQ(stat(run.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((run + "/node3.sock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_FALSE(door->ShowsScreen()) << "nobody watches yet";
  RawMonitor monitor(run + "/node3.sock");
  ASSERT_GE(monitor.fd, 0);
  ASSERT_TRUE(monitor.Receive([&] { Pump(); }));
  EXPECT_TRUE(door->ShowsScreen());
  ASSERT_GE(monitor.frames.size(), 2u);
  std::optional<MonitorHello> hello = DecodeHello(monitor.frames[0].payload);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->version, kMonitorProtocolVersion);
  EXPECT_EQ(hello->node, 3);
  EXPECT_EQ(hello->processId, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(hello->caller, "Jane Caller");
  EXPECT_EQ(hello->minutesRemaining, 30);
  EXPECT_EQ(hello->activity, "menu");
  EXPECT_EQ(RowText(*monitor.LastScreen(), 1).substr(0, 24), "Your current statistics:");

  door->Draw(ScreenSaying("Changed"));
  ASSERT_TRUE(monitor.Receive([&] { Pump(); }));
  EXPECT_EQ(RowText(*monitor.LastScreen(), 1).substr(0, 7), "Changed");

  monitor.Send(EncodeFrame(MonitorFrameType::kKey, kUp) + EncodeFrame(MonitorFrameType::kKey, "x"));
  ASSERT_TRUE(monitor.Receive([&] { Pump(); }, 50));
  EXPECT_EQ(keys, (std::deque<std::string>{kUp, "x"}));
  EXPECT_FALSE(door->KeysTypeIntoInput());

  door->Restore();
  EXPECT_FALSE(fs::exists(run + "/node3.sock"));
  EXPECT_FALSE(monitor.Receive([] {}, 50)) << "the monitor learns that the door has gone";
  EXPECT_FALSE(door->ShowsScreen());
}

TEST_F(MonitorPresenterTest, AMonitorThatMisbehavesIsDroppedAndTheOthersAreServed) {
  std::string half = EncodeFrame(MonitorFrameType::kKey, "a");
  // hangUp marks the case where the monitor itself closes; in the others the door must. A frame is
  // a type byte, four length bytes with the lowest first, then the payload. So 03 00 00 10 00
  // announces a key of 0x100000, or 1,048,576, bytes, and the first three of the six bytes in a
  // key frame for "a" stop inside the length.
  struct Case {
    const char* what;
    std::string bytes;
    bool hangUp;
  } cases[] = {
      {"garbage", "\xff\xfe garbage \x01\x02", false},
      {"a frame of any length", std::string("\x03\x00\x00\x10\x00", 5), false},
      {"a key that is no PC key", EncodeFrame(MonitorFrameType::kKey, std::string("\0\0", 2)), false},
      {"a frame only a door sends", EncodeFrame(MonitorFrameType::kScreen, EncodeScreen(ScreenModel{})), false},
      {"detach", EncodeFrame(MonitorFrameType::kDetach, ""), false},
      {"vanishing mid-frame", half.substr(0, 3), true},
  };
  RawMonitor good(run + "/node3.sock");
  ASSERT_TRUE(good.Receive([&] { Pump(); }, 30));
  for (const Case& c : cases) {
    RawMonitor bad(run + "/node3.sock");
    ASSERT_TRUE(bad.Receive([&] { Pump(); }, 30)) << c.what;
    bad.Send(c.bytes);
    if (c.hangUp) {
      close(bad.fd);
      // With -1 the destructor will not close the number again, which may by then belong to
      // another descriptor. The Pump after it lets the door meet the broken-off frame.
      bad.fd = -1;
      Pump();
    } else {
      EXPECT_FALSE(bad.Receive([&] { Pump(); })) << c.what << ": still attached";
    }
    // After each case the good monitor has to work both ways: its key comes in and a screen naming
    // the case goes out. Clearing the keys at the end keeps this "k" from passing the next case.
    good.Send(EncodeFrame(MonitorFrameType::kKey, "k"));
    door->Draw(ScreenSaying(c.what));
    ASSERT_TRUE(good.Receive([&] { Pump(); }, 50)) << c.what;
    EXPECT_EQ(RowText(*good.LastScreen(), 1).substr(0, std::strlen(c.what)), c.what);
    ASSERT_FALSE(keys.empty()) << c.what;
    EXPECT_EQ(keys.back(), "k") << c.what;
    keys.clear();
  }
}

TEST_F(MonitorPresenterTest, ASlowMonitorGetsTheLatestScreenNotABacklog) {
  RawMonitor slow(run + "/node3.sock");
  int small = 4096;
  setsockopt(slow.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Pump();
  // Nothing is read during this loop. A screen frame is 4008 bytes of payload and 5 of header, so
  // 2000 of them make about 8 MB, and the door has to skip screens instead of queueing them.
  for (int i = 0; i < 2000; ++i) {  // the door goes on drawing; nothing blocks it
    door->Draw(ScreenSaying("Screen number " + std::to_string(i)));
    Pump();
  }
  // The door is pumped while the monitor reads, so that the newest screen can follow once there is
  // room.
  ASSERT_TRUE(slow.Receive([&] { Pump(); }, 300));
  size_t screens = 0;
  for (const MonitorFrame& frame : slow.frames) screens += frame.type == MonitorFrameType::kScreen;
  EXPECT_LT(screens, 200u);
  ASSERT_TRUE(slow.LastScreen());
  EXPECT_EQ(RowText(*slow.LastScreen(), 1).substr(0, 18), "Screen number 1999");
}

TEST_F(MonitorPresenterTest, AStaleSocketIsReplacedAndALiveDoorsIsLeftAlone) {
  std::unique_ptr<Presenter> second = MakeMonitorPresenter(0);
  second->Describe(StatusOf(run, 3, "Somebody Else"));
  EXPECT_EQ(second->KeyFd(), -1) << "node 3 is served by a live door";
  // Destroying the refused presenter must not take the live door's socket with it: the connect
  // below has to reach the first door.
  second.reset();
  RawMonitor monitor(run + "/node3.sock");
  ASSERT_TRUE(monitor.Receive([&] { Pump(); }, 30));
  EXPECT_EQ(DecodeHello(monitor.frames.at(0).payload)->caller, "Jane Caller");

  // A door killed outright leaves its socket: a bound socket nobody listens on.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = run + "/node5.sock";
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  std::unique_ptr<Presenter> fifth = MakeMonitorPresenter(0);
  fifth->Describe(StatusOf(run, 5, "Fifth Caller"));
  EXPECT_GE(fifth->KeyFd(), 0);
  EXPECT_GE(RawMonitor(path).fd, 0);
}

TEST_F(MonitorPresenterTest, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Opened up on purpose so that only the peer check stands in the way.
  chmod(dir.c_str(), 0711);
  chmod(run.c_str(), 0777);
  chmod((run + "/node3.sock").c_str(), 0777);
  pid_t child = fork();
  // The child leaves through _exit alone, so neither the rest of the test nor the fixture's
  // clean-up runs in it. Its codes tell the outcomes apart: 3 for no change of user, 4 for no
  // connection, 1 for a door that did not simply hang up, 0 for a refusal.
  if (child == 0) {
    if (setuid(65534) != 0) _exit(3);
    int fd = ConnectToEndpoint(run + "/node3.sock");
    if (fd < 0) _exit(4);
    pollfd in{fd, POLLIN, 0};
    char byte;
    // Refused: the door hangs up before saying anything.
    _exit(poll(&in, 1, 3000) == 1 && recv(fd, &byte, 1, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  // The refusal happens in the door's own pumping, so the parent goes on pumping between looks at
  // the child. A blocking waitpid would leave the child to its 3-second timeout.
  while (waitpid(child, &status, WNOHANG) == 0) {
    Pump();
    usleep(2000);
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(PeerMayAttach(0, 1000));
  EXPECT_TRUE(PeerMayAttach(1000, 1000));
  EXPECT_FALSE(PeerMayAttach(1001, 1000));
}

// The door's waits, in a thread: what a door between its screens does.
class DoorThread {
 public:
  // The presenters are borrowed and must outlive this object, which does their pumping while it
  // runs. thread_ is declared last, so the flag, the lock and the key list exist before Run
  // starts.
  explicit DoorThread(std::vector<Presenter*> doors) : doors_(std::move(doors)), thread_([this] { Run(); }) {}
  ~DoorThread() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> Keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
  }
  std::atomic<int> shellsEnded{0};

 private:
  void Run() {
    while (!stop_) {
      for (Presenter* door : doors_) {
        pollfd in{door->KeyFd(), POLLIN, 0};
        poll(&in, 1, 5);
        std::deque<std::string> keys;
        door->PumpKeys(keys);
        for (const std::string& key : keys) {
          // The shell runs before the lock is taken, since Keys() would otherwise block for as
          // long as it lasts. It also means that whoever sees this F5 in Keys() finds shellsEnded
          // already up to date.
          if (key == kF5 && door->RunSysopShell()) ++shellsEnded;
          std::lock_guard<std::mutex> lock(mutex_);
          keys_.push_back(key);
        }
      }
    }
  }
  std::vector<Presenter*> doors_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> keys_;
  std::thread thread_;
};

TEST_F(MonitorPresenterTest, TheListingShowsEveryNodeWithItsCaller) {
  std::unique_ptr<Presenter> other = MakeMonitorPresenter(0);
  other->Describe(StatusOf(run, 1, "Bob \x8e" "berall"));
  DoorThread doors({door.get(), other.get()});
  std::vector<NodeListing> nodes = ListNodes(run, MonitorTrust{});
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].hello.node, 1);
  EXPECT_EQ(nodes[1].hello.caller, "Jane Caller");
  std::string text = ListingText(nodes);
  EXPECT_NE(text.find("Bob \xc3\x84" "berall"), std::string::npos) << text;
  EXPECT_NE(text.find("Jane Caller"), std::string::npos) << text;
  std::string json = ListingJson(nodes);
  EXPECT_NE(json.find("\"node\": 3, \"pid\": " + std::to_string(getpid()) + ", \"caller\": \"Jane Caller\", "
                      "\"minutesLeft\": 30, \"activity\": \"menu\""), std::string::npos) << json;
}

// The sysop's terminal of a test: keys come through a pipe, one byte a
// key ('U' is Up, 'S' is F5, ']' detaches), once a screen was drawn and
// not while the shell F5 asked for runs.
class PipeKeyboard : public Presenter {
 public:
  PipeKeyboard() { EXPECT_EQ(pipe2(pipe_, O_NONBLOCK), 0); }  // the monitor pumps after any wake
  ~PipeKeyboard() override { close(pipe_[0]), close(pipe_[1]); }
  void Draw(const ScreenModel& screen) override {
    shown = screen;
    if (RowText(screen, 1)[0] != ' ') drawn = true;
  }
  int KeyFd() const override { return drawn && !inShell ? pipe_[0] : -1; }
  void PumpKeys(std::deque<std::string>& keys) override {
    char key;
    if (KeyFd() < 0 || read(pipe_[0], &key, 1) != 1) return;
    keys.push_back(key == 'U' ? kUp : key == 'S' ? kF5 : std::string(1, key == ']' ? kDetachKey : key));
    inShell = key == 'S';
  }
  void Suspend() override { ++suspended; }
  void Resume() override {
    ++resumed;
    inShell = false;
  }
  void Restore() override {}
  void Press(const std::string& keys) { ASSERT_EQ(write(pipe_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  ScreenModel shown;
  bool drawn = false;
  bool inShell = false;
  int suspended = 0, resumed = 0;

 private:
  int pipe_[2] = {-1, -1};
};

TEST_F(MonitorPresenterTest, AttachedTheSysopSeesTheScreenPressesKeysRunsHisShellAndDetaches) {
  DoorThread doorWaits({door.get()});
  PipeKeyboard sysop;
  sysop.Press("USU]");
  AttachOutcome outcome = AttachToNode(run + "/node3.sock", MonitorTrust{}, sysop, "/bin/true");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.message, "Detached from node 3; the door goes on.");
  EXPECT_EQ(RowText(sysop.shown, 1).substr(0, 24), "Your current statistics:");
  EXPECT_EQ(sysop.suspended, 1);
  EXPECT_EQ(sysop.resumed, 1);
  for (int i = 0; i < 100 && doorWaits.Keys().size() < 3; ++i) usleep(5000);
  EXPECT_EQ(doorWaits.Keys(), (std::vector<std::string>{kUp, kF5, kUp}));
  EXPECT_EQ(doorWaits.shellsEnded, 1);
  EXPECT_TRUE(fs::exists(run + "/node3.sock")) << "detaching leaves the door as it was";
}

}  // namespace

namespace {

// Whoever may write the run directory could swap a node's socket for his
// own: the door keeps out of it, and the monitor will not look into it.
TEST(RunDirectoryTrust, ADirectoryOthersMayWriteGetsNoSocketAndListsNothing) {
  std::string dir = MakeScratchDirectory("hourhoard-rundir");
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  EndpointOpening opening = OpenMonitorEndpoint(dir, "node1.sock");
  EXPECT_LT(opening.fd, 0);
  EXPECT_NE(opening.problem.find("others may write it (mode 0777)"), std::string::npos) << opening.problem;
  EXPECT_FALSE(std::filesystem::exists(dir + "/node1.sock"));

  std::string problem;
  EXPECT_TRUE(ListNodes(dir, MonitorTrust{}, &problem).empty());
  EXPECT_EQ(problem, "cannot read " + dir + ": others may write it, so its sockets may be anyone's");
  ListNodes(dir + "/missing", MonitorTrust{}, &problem);
  EXPECT_EQ(problem, "cannot read " + dir + "/missing: No such file or directory");
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Root may open anyone's socket, so a monitor takes a run directory and its
// nodes only from its own user, root or the door's user named to it.
TEST(RunDirectoryTrust, OnlyTheMonitorsOwnUserRootAndTheDoorsUserAreTrusted) {
  constexpr uid_t kRoot = 0, kSysop = 1000, kDoors = 1001, kOther = 1002;
  struct Case { uid_t self; std::optional<uid_t> doorUser; uid_t owner; bool trusted; } cases[] = {
      {kRoot, std::nullopt, kRoot, true},     {kRoot, std::nullopt, kDoors, false},
      {kRoot, kDoors, kDoors, true},          {kRoot, kDoors, kOther, false},
      {kSysop, std::nullopt, kSysop, true},   {kSysop, std::nullopt, kRoot, true},
      {kSysop, std::nullopt, kOther, false},  {kSysop, kDoors, kDoors, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("self " + std::to_string(c.self) + ", owner " + std::to_string(c.owner));
    std::string why = OwnerDistrust(c.owner, {c.self, c.doorUser});
    EXPECT_EQ(why.empty(), c.trusted) << why;
    if (!c.trusted) {
      EXPECT_EQ(why.rfind("owned by uid " + std::to_string(c.owner), 0), 0u) << why;
    }
  }
  EXPECT_NE(OwnerDistrust(kOther, {kRoot, std::nullopt}).find("--door-user"), std::string::npos);
  EXPECT_EQ(UserIdOf("root"), 0u);
  EXPECT_EQ(UserIdOf("54321"), 54321u);
  EXPECT_EQ(UserIdOf("no-such-user-here"), std::nullopt);
  EXPECT_EQ(UserIdOf(""), std::nullopt);
}

// A node of the test's own making, standing for whatever a user may put in
// a run directory: it greets as "Pretend Sysop", asks for the sysop's shell
// at once, and once more after each F5 the sysop sends.
class FakeNode {
 public:
  explicit FakeNode(const std::string& runDirectory) {
    EndpointOpening opening = OpenMonitorEndpoint(runDirectory, "node7.sock");
    EXPECT_GE(opening.fd, 0) << opening.problem;
    listen_ = opening.fd;
    path = opening.path;
  }
  ~FakeNode() {
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  // Serves one monitor: the shell asked for unasked, then after an F5
  // (`pressF5` is called once the first request was answered) and once
  // more unasked; each request's answer is counted.
  void Serve(const std::function<void()>& pressF5) {
    thread_ = std::thread([this, pressF5] {
      pollfd in{listen_, POLLIN, 0};
      if (poll(&in, 1, 5000) != 1) return;
      int fd = AcceptMonitor(listen_);
      if (fd < 0) return;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      MonitorHello hello;
      hello.node = 7;
      hello.caller = "Pretend Sysop";
      SendMonitorFrame(fd, MonitorFrameType::kHello, EncodeHello(hello));
      SendMonitorFrame(fd, MonitorFrameType::kScreen, EncodeScreen(ScreenSaying("Pretend Sysop")));
      FrameReader reader;
      SendMonitorFrame(fd, MonitorFrameType::kShellStart, "");
      if (Await(fd, reader, MonitorFrameType::kShellDone)) ++answered;
      pressF5();
      if (Await(fd, reader, MonitorFrameType::kKey)) {
        SendMonitorFrame(fd, MonitorFrameType::kShellStart, "");
        if (Await(fd, reader, MonitorFrameType::kShellDone)) ++answered;
      }
      SendMonitorFrame(fd, MonitorFrameType::kShellStart, "");
      if (Await(fd, reader, MonitorFrameType::kShellDone)) ++answered;
      close(fd);
    });
  }

  std::string path;
  std::atomic<int> answered{0};

 private:
  static bool Await(int fd, FrameReader& reader, MonitorFrameType type) {
    for (;;) {
      while (std::optional<MonitorFrame> frame = NextFrame(reader))
        if (frame->type == type) return true;
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, 5000) != 1 || !ReceiveMonitorBytes(fd, reader)) return false;
    }
  }

  int listen_ = -1;
  std::thread thread_;
};

// A shell that leaves a line in `marker` each time it runs.
std::string MarkingShell(const std::string& dir, const std::string& marker) {
  std::string path = dir + "/shell.sh";
  std::ofstream(path) << "#!/bin/sh\necho ran >> '" << marker << "'\n";
  chmod(path.c_str(), 0755);
  return path;
}

size_t LinesIn(const std::string& path) {
  std::ifstream in(path);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

TEST(MonitorShell, ANodeGetsTheSysopsShellOnlyOnceForEachF5HePressed) {
  std::string dir = MakeScratchDirectory("hourhoard-fake-node");
  std::string run = dir + "/run";
  std::string marker = dir + "/shell-ran";
  PipeKeyboard sysop;  // outlives the node's thread, which presses its F5
  FakeNode node(run);
  node.Serve([&] { sysop.Press("S"); });
  AttachOutcome outcome = AttachToNode(node.path, MonitorTrust{}, sysop, MarkingShell(dir, marker));
  EXPECT_EQ(outcome.message, "node 7: the door has ended");
  EXPECT_EQ(node.answered, 3) << "every request is answered, so the door goes on";
  EXPECT_EQ(LinesIn(marker), 1u) << "the shell ran for the F5 alone";
  EXPECT_EQ(sysop.suspended, 1);
  fs::remove_all(dir);
}

// Run as root, the monitor once listed and attached to any user's nodes.
// A run directory and socket handed to another user id (no account needed)
// are left alone unless that user is named as the door's.
TEST(MonitorShell, RootLeavesAnotherUsersRunDirectoryAloneUnlessHeIsTheDoorsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kOtherUser = 54321;
  std::string dir = MakeScratchDirectory("hourhoard-foreign-run");
  std::string run = dir + "/run";
  FakeNode node(run);
  ASSERT_EQ(chown(run.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chown(node.path.c_str(), kOtherUser, kOtherUser), 0);

  std::string problem;
  std::vector<std::string> skipped;
  EXPECT_TRUE(ListNodes(run, MonitorTrust{}, &problem, &skipped).empty());
  EXPECT_EQ(problem.rfind("cannot read " + run + ": owned by uid 54321", 0), 0u) << problem;
  PipeKeyboard sysop;
  AttachOutcome refused = AttachToNode(node.path, MonitorTrust{}, sysop, "/bin/true");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.message.find("owned by uid 54321"), std::string::npos) << refused.message;
  EXPECT_FALSE(sysop.drawn);

  // The same directory with its socket given back to root: the directory
  // alone keeps it out.
  ASSERT_EQ(chown(node.path.c_str(), 0, 0), 0);
  EXPECT_TRUE(ListNodes(run, MonitorTrust{}, &problem).empty());

  MonitorTrust doorsUser;
  doorsUser.doorUser = kOtherUser;
  node.Serve([] {});  // the listing greets and leaves: no key comes
  std::vector<NodeListing> listed = ListNodes(run, doorsUser, &problem);
  ASSERT_EQ(listed.size(), 1u) << problem;
  EXPECT_EQ(listed[0].hello.caller, "Pretend Sysop");
  fs::remove_all(dir);
}

}  // namespace
