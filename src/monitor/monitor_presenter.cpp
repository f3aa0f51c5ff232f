// The presenter of a node without a terminal of its own: nothing is drawn
// here, but sysops' monitors may attach to the node's socket, watch its
// screen and press the sysop keys. Everything the door must wait on (the
// listening socket, the monitors, the frame timer) sits behind one epoll
// descriptor, so the door's one poll sees a single extra descriptor that
// stays quiet until a monitor connects. Nothing here ever blocks the door
// except the sysop's own shell.
#include "monitor/monitor_presenter.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "monitor/monitor_endpoint.h"
#include "monitor/monitor_protocol.h"
#include "platform/signals.h"
#include "platform/system_log.h"
#include "terminal/key_decoding.h"
#include "terminal/presenter.h"

namespace {

constexpr size_t kMaxMonitors = 16;
constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxReadPerPump = 64 * 1024;  // a flooding monitor cannot hold the door

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// What a monitor shows; the interpreter's inner state is none of its business.
bool SameView(const ScreenModel& a, const ScreenModel& b) {
  return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorCol == b.cursorCol &&
         a.cursorVisible == b.cursorVisible && a.bellCount == b.bellCount;
}

struct Monitor {
  int fd = -1;
  FrameReader reader;
  std::string outgoing;      // the rest of the frames being written
  bool screenDue = true;     // the screen changed since it was last sent
  int64_t nextFrameMs = 0;   // no screen frame before this
  bool writeWatched = false;
  bool shellDone = false;
};

class MonitorPresenter : public Presenter {
 public:
  explicit MonitorPresenter(int minFrameIntervalMs) : minFrameIntervalMs_(std::max(0, minFrameIntervalMs)) {}
  ~MonitorPresenter() override { Restore(); }

  void Draw(const ScreenModel& screen) override {
    if (SameView(screen, latest_) && localDisplayOn_ == status_.localDisplayOn) return;
    latest_ = screen;
    localDisplayOn_ = status_.localDisplayOn;
    if (!Listening() || monitors_.empty()) return;  // a new monitor is sent latest_ first
    for (Monitor& monitor : monitors_) monitor.screenDue = true;
    Flush();
  }

  bool ShowsScreen() const override { return !monitors_.empty(); }

  int KeyFd() const override { return Listening() ? epoll_ : -1; }

  void PumpKeys(std::deque<std::string>& keys) override {
    if (!Listening()) return;
    // Watched by no one, the node can only have a monitor knocking, and the
    // epoll descriptor says so: one look, not an accept, a read and a timer.
    if (monitors_.empty() && !ReadableNow(epoll_)) return;
    AcceptWaiting();
    for (Monitor& monitor : monitors_) ReadFrom(monitor, &keys);
    DropGone();
    uint64_t expirations = 0;
    while (read(timer_, &expirations, sizeof expirations) > 0) {
    }
    Flush();
  }

  void Suspend() override {}
  void Resume() override {}

  void Restore() override {
    for (Monitor& monitor : monitors_) close(monitor.fd);
    monitors_.clear();
    if (listen_ >= 0) {
      close(listen_);
      listen_ = -1;
      // Only the socket this door made: never one a newer door put there.
      struct stat info {};
      if (lstat(socketPath_.c_str(), &info) == 0 && info.st_ino == socketInode_) unlink(socketPath_.c_str());
    }
    for (int* fd : {&epoll_, &timer_})
      if (*fd >= 0) close(*fd), *fd = -1;
  }

  void Describe(const NodeStatus& status) override {
    if (status.activity != status_.activity) activitySinceMs_ = MonotonicMs();
    status_ = status;
    if (status.lineOpen && !triedToListen_) Listen();
  }

  bool KeysTypeIntoInput() const override { return false; }

  std::string MonitorProblem() const override { return problem_; }

  bool RunSysopShell() override {
    Monitor* monitor = MonitorOf(lastKeyFd_);
    if (monitor == nullptr) return true;  // that sysop is gone: there is no shell to wait for
    monitor->shellDone = false;
    monitor->outgoing += EncodeFrame(MonitorFrameType::kShellStart, "");
    int fd = monitor->fd;
    // The door does nothing else meanwhile, as on a PC; a hang-up signal
    // or the monitor going away ends the wait.
    while ((monitor = MonitorOf(fd)) != nullptr && !monitor->shellDone && !HangUpSignalled()) {
      if (!WriteOut(*monitor)) break;
      pollfd waits[2] = {{fd, static_cast<short>(POLLIN | (monitor->outgoing.empty() ? 0 : POLLOUT)), 0},
                         {SignalWakeFd(), POLLIN, 0}};
      poll(waits, SignalWakeFd() >= 0 ? 2 : 1, -1);
      ReadFrom(*monitor, nullptr);
      if (monitor->fd < 0) break;
    }
    DropGone();
    return true;
  }

 private:
  bool Listening() const { return listen_ >= 0; }

  static bool ReadableNow(int fd) {
    pollfd in{fd, POLLIN, 0};
    return poll(&in, 1, 0) > 0;
  }

  void Listen() {
    triedToListen_ = true;
    std::string directory = status_.runDirectory.empty() ? "run" : status_.runDirectory;
    EndpointOpening opening = OpenMonitorEndpoint(directory, EndpointName(status_.node, getpid()));
    // The door tells the sysop (its screen and the system log).
    if (opening.fd < 0) {
      problem_ = opening.problem;
      return;
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    struct stat info {};
    if (epoll_ < 0 || timer_ < 0 || lstat(opening.path.c_str(), &info) != 0) {
      problem_ = opening.path + ": " + SystemErrorText(errno);
      close(opening.fd);
      unlink(opening.path.c_str());
      Restore();
      return;
    }
    listen_ = opening.fd;
    socketPath_ = opening.path;
    socketInode_ = info.st_ino;
    Watch(listen_, EPOLLIN, EPOLL_CTL_ADD);
    Watch(timer_, EPOLLIN, EPOLL_CTL_ADD);
  }

  void Watch(int fd, uint32_t events, int operation) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(epoll_, operation, fd, &event);
  }

  Monitor* MonitorOf(int fd) {
    for (Monitor& monitor : monitors_)
      if (monitor.fd == fd && fd >= 0) return &monitor;
    return nullptr;
  }

  void AcceptWaiting() {
    for (int fd; (fd = AcceptMonitor(listen_)) >= 0;) {
      if (monitors_.size() >= kMaxMonitors) {
        close(fd);
        continue;
      }
      Monitor monitor;
      monitor.fd = fd;
      monitor.outgoing = EncodeFrame(MonitorFrameType::kHello, EncodeHello(HelloNow()));
      monitors_.push_back(std::move(monitor));
      Watch(fd, EPOLLIN, EPOLL_CTL_ADD);
    }
  }

  MonitorHello HelloNow() const {
    MonitorHello hello;
    hello.node = status_.node;
    hello.processId = static_cast<uint32_t>(getpid());
    hello.minutesRemaining = status_.minutesRemaining;
    hello.activitySeconds = static_cast<uint32_t>(std::max<int64_t>(0, (MonotonicMs() - activitySinceMs_) / 1000));
    hello.caller = status_.caller;
    hello.activity = status_.activity;
    return hello;
  }

  // Reads what the monitor sent; keys go to `keys`. While the shell runs
  // (no `keys`) nothing after its end is taken: that is the door's again.
  void ReadFrom(Monitor& monitor, std::deque<std::string>* keys) {
    char chunk[kReadChunk];
    for (size_t total = 0; monitor.fd >= 0 && TakeFrames(monitor, keys) && total < kMaxReadPerPump;) {
      if (keys == nullptr && monitor.shellDone) return;
      ssize_t got = recv(monitor.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // End of file mid-frame or not, an error, or garbage: the monitor goes.
      if (got <= 0 || !FeedFrames(monitor.reader, std::string_view(chunk, static_cast<size_t>(got)))) Drop(monitor);
      total += static_cast<size_t>(std::max<ssize_t>(got, 0));
    }
  }

  // Acts on the whole frames received; false when the monitor was dropped.
  bool TakeFrames(Monitor& monitor, std::deque<std::string>* keys) {
    while (!(keys == nullptr && monitor.shellDone)) {
      std::optional<MonitorFrame> frame = NextFrame(monitor.reader);
      if (!frame) break;
      if (!TakeFrame(monitor, *frame, keys)) {
        Drop(monitor);
        return false;
      }
    }
    if (monitor.reader.broken) Drop(monitor);
    return monitor.fd >= 0;
  }

  bool TakeFrame(Monitor& monitor, const MonitorFrame& frame, std::deque<std::string>* keys) {
    switch (frame.type) {
      case MonitorFrameType::kKey:
        if (!IsPcKey(frame.payload)) return false;
        if (keys != nullptr) {
          QueueLocalKeys(*keys, {frame.payload});
          lastKeyFd_ = monitor.fd;
        }
        return true;
      case MonitorFrameType::kShellDone: monitor.shellDone = true; return true;
      case MonitorFrameType::kDetach: return false;
      default: return false;  // only a door sends the others
    }
  }

  void Drop(Monitor& monitor) {
    if (monitor.fd < 0) return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, monitor.fd, nullptr);
    close(monitor.fd);
    monitor.fd = -1;
  }

  void DropGone() {
    std::erase_if(monitors_, [](const Monitor& monitor) { return monitor.fd < 0; });
  }

  // Writes what the monitor's socket takes now; false when it is gone.
  bool WriteOut(Monitor& monitor) {
    if (!monitor.outgoing.empty()) {
      long sent = SendSome(monitor.fd, monitor.outgoing.data(), monitor.outgoing.size());
      if (sent < 0) {
        Drop(monitor);
        return false;
      }
      monitor.outgoing.erase(0, static_cast<size_t>(sent));
    }
    bool wantWrite = !monitor.outgoing.empty();
    if (wantWrite != monitor.writeWatched) {
      Watch(monitor.fd, wantWrite ? EPOLLIN | EPOLLOUT : EPOLLIN, EPOLL_CTL_MOD);
      monitor.writeWatched = wantWrite;
    }
    return true;
  }

  // Sends each monitor the latest screen when it may have one; a monitor
  // still busy with the last frame simply gets the newest one after it.
  void Flush() {
    int64_t now = MonotonicMs();
    int64_t wake = INT64_MAX;
    for (Monitor& monitor : monitors_) {
      if (monitor.fd < 0 || !WriteOut(monitor)) continue;
      if (monitor.outgoing.empty() && monitor.screenDue) {
        if (now >= monitor.nextFrameMs) {
          monitor.outgoing = EncodeFrame(MonitorFrameType::kScreen, EncodeScreen(latest_, localDisplayOn_));
          monitor.screenDue = false;
          monitor.nextFrameMs = now + minFrameIntervalMs_;
        } else {
          wake = std::min(wake, monitor.nextFrameMs);
        }
      }
      WriteOut(monitor);
    }
    DropGone();
    ArmTimer(wake == INT64_MAX ? 0 : wake - now);
  }

  void ArmTimer(int64_t inMs) {
    itimerspec when{};
    if (inMs > 0) {
      when.it_value.tv_sec = inMs / 1000;
      when.it_value.tv_nsec = (inMs % 1000) * 1'000'000;
    }
    timerfd_settime(timer_, 0, &when, nullptr);  // zero disarms it
  }

  int minFrameIntervalMs_;
  bool triedToListen_ = false;
  std::string problem_;  // why no monitor can attach, once listening failed
  int listen_ = -1;
  int epoll_ = -1;
  int timer_ = -1;
  std::string socketPath_;
  ino_t socketInode_ = 0;
  std::vector<Monitor> monitors_;
  ScreenModel latest_;
  bool localDisplayOn_ = true;  // as latest_ was sent
  NodeStatus status_;
  int64_t activitySinceMs_ = MonotonicMs();
  int lastKeyFd_ = -1;
};

}  // namespace

std::unique_ptr<Presenter> MakeMonitorPresenter(int minFrameIntervalMs) {
  return std::make_unique<MonitorPresenter>(minFrameIntervalMs);
}
