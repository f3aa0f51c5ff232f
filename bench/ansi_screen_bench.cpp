// How fast a large ANSI screen reaches the caller: the door's file display
// (screen model on) sending a screen made of the demo art repeated to a
// caller on a socket pair, beside `cat file > socket` and beside the display
// as it was before (whole file in memory, one send per 256-byte chunk, the
// byte-at-a-time interpreter), all in the same run, alternating; each door
// without a presenter and with the one a headless node runs (listening for
// monitors, none attached). Each contender runs in a child of its own; the
// figures are the median of the rounds: MB/s, CPU ms per MB, send calls per
// KB, peak RSS (and the display without the screen model, for the kernel
// side alone). Then the interpreter alone (bytes into the screen model, no
// I/O), old and new. Goals: 10 x the old speed, <= 0.25 sends/KB, <= 3 ms
// CPU/MB, flat RSS, interpreter >= 300 MB/s. Run by hand:
//   cmake --build build/plain --target ansi_screen_bench
//   build/plain/ansi_screen_bench [MEGABYTES] [ROUNDS]     (default 5 and 5)
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "door/door_context.h"
#include "door/system_services.h"
#include "line/fd_line.h"
#include "platform/dos_files.h"
#include "screens/ansi_file.h"
#include "support/reference_console.h"
#include "terminal/presenter.h"

namespace {

namespace fs = std::filesystem;

// Kernel calls of the door's line, counted in the child that runs the door
// (the page is shared with the parent).
struct CallCounts {
  bool counting = false;
  long sends = 0;
  long reads = 0;
  long polls = 0;
};
CallCounts* counts = nullptr;
bool countingHere = false;  // in this process: the parent's own reads are not the door's

}  // namespace

// The door's line calls these; counted here, then passed to the kernel.
extern "C" ssize_t send(int fd, const void* bytes, size_t size, int flags) {
  if (countingHere && counts->counting) ++counts->sends;
  return syscall(SYS_sendto, fd, bytes, size, flags, nullptr, 0);
}
extern "C" ssize_t read(int fd, void* bytes, size_t size) {
  if (countingHere && counts->counting) ++counts->reads;
  return syscall(SYS_read, fd, bytes, size);
}
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
  if (countingHere && counts->counting) ++counts->polls;
  timespec timeout{timeoutMs / 1000, timeoutMs % 1000 * 1'000'000L};
  return static_cast<int>(syscall(SYS_ppoll, fds, count, timeoutMs < 0 ? nullptr : &timeout, nullptr, 8));
}

namespace {

constexpr size_t kChunkSize = 256;
constexpr size_t kDisplayPiece = 64 * 1024;  // what the display hands the screen model at a time

// The display as it was: the file read whole, every chunk asks the line and
// the keyboard, one send per chunk, the byte-at-a-time interpreter.
void OldShowAnsiFile(DoorContext& door, const std::string& path, int16_t noAbort) {
  SetScrollRegion(door.screen, 1, kScreenRows);
  std::optional<std::string> bytes = ReadDosFile(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  for (size_t position = 0; position < bytes->size();) {
    if (noAbort == 0) {
      int16_t c = SerialReadChar(door);
      if (c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ') break;
    }
    std::string key = TakeLocalKey(door);
    if (!key.empty() && noAbort == 0) break;
    std::string chunk = bytes->substr(position, kChunkSize);
    position += chunk.size();
    ReferenceConsoleWrite(door.screen, chunk);
    SerialSend(door, chunk);
  }
  SetScrollRegion(door.screen, 1, 23);
}

std::string DemoArt() {
  const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  std::string art;
  for (const char* name : {"title.ans", "main.ans", "bkgrnd.ans", "help.ans", "safe.ans"}) {
    std::ifstream in(demo / name, std::ios::binary);
    art.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (art.empty()) throw std::runtime_error("no demo art in " + demo.string());
  return art;
}

std::string ArtOfSize(size_t size) {
  const std::string art = DemoArt();
  std::string screen;
  screen.reserve(size + art.size());
  while (screen.size() < size) screen += art;
  screen.resize(size);
  return screen;
}

struct Figures {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakRssKb = 0;
  long sends = 0;  // -1: not known
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Write calls of a finished child not yet reaped (cat writes with write(2)).
long WriteCallsOf(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("syscw:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Runs `contender` in a child with the caller's end of a socket pair, the
// parent draining the other end as a terminal would.
Figures RunOnSocket(const std::function<void(int)>& contender, size_t expected, bool countedInChild) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair");
  *counts = CallCounts{};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    countingHere = true;
    close(pair[0]);
    contender(pair[1]);
    _exit(0);
  }
  close(pair[1]);
  std::vector<char> buffer(1 << 17);
  size_t received = 0;
  for (;;) {
    ssize_t n = ::read(pair[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    received += static_cast<size_t>(n);
  }
  auto end = std::chrono::steady_clock::now();
  close(pair[0]);
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  long writes = countedInChild ? counts->sends : WriteCallsOf(pid);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (received != expected) throw std::runtime_error("the caller got " + std::to_string(received) + " bytes");
  return {std::chrono::duration<double>(end - start).count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
          usage.ru_maxrss, writes};
}

// The door on `fd` showing `path`, the screen model on unless `noModel`
// (local echo off: what the kernel side alone costs). With `monitored` its
// presenter is the one a headless node runs (listening for monitors, none
// attached); without, it has none: the display's own cost alone.
struct DoorRun {
  bool oldPath = false;
  bool monitored = false;
  bool noModel = false;
};

void RunDoor(int fd, const std::string& path, DoorRun run) {
  std::unique_ptr<Presenter> presenter;
  if (run.monitored) {
    presenter = MakeMonitorPresenter();
    presenter->Describe({.lineOpen = true, .node = 1, .caller = "Bench Caller", .activity = "menu",
                         .runDirectory = fs::path(path).parent_path().string()});
  }
  DoorContext door;
  door.platform.presenter = presenter.get();
  door.localMode = 0;
  door.localEcho = run.noModel ? 0 : -1;
  door.line = OpenDescriptorLine({.readFd = fd, .writeFd = fd});
  counts->counting = true;
  if (run.oldPath) OldShowAnsiFile(door, path, 0);
  else ShowAnsiFile(door, path, 0);
  counts->counting = false;
  SerialClose(door);
  close(fd);
}

void RunCat(int fd, const std::string& path) {
  dup2(fd, STDOUT_FILENO);
  close(fd);
  execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MedianSpeed(const std::vector<Figures>& rounds, double megabytes) {
  std::vector<double> speed;
  for (const Figures& f : rounds) speed.push_back(megabytes / f.seconds);
  return Median(speed);
}

void PrintLine(const char* name, const std::vector<Figures>& rounds, double megabytes) {
  std::vector<double> speed, cpu, rss, sends;
  for (const Figures& f : rounds) {
    speed.push_back(megabytes / f.seconds);
    cpu.push_back(f.cpuSeconds * 1000 / megabytes);
    rss.push_back(static_cast<double>(f.peakRssKb) / 1024);
    sends.push_back(static_cast<double>(f.sends) / (megabytes * 1024));
  }
  std::printf("  %-22s %9.1f MB/s %8.2f ms CPU/MB %8.3f sends/KB %7.1f MB peak RSS\n", name, Median(speed),
              Median(cpu), Median(sends), Median(rss));
}

void SocketFigures(double megabytes, int rounds) {
  const std::string dir = (fs::temp_directory_path() / ("hourhoard-ansi-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  const std::string path = dir + "/BIG.ANS";
  const size_t size = static_cast<size_t>(megabytes * 1024 * 1024);
  {
    std::string art = ArtOfSize(size);
    std::ofstream(path, std::ios::binary) << art;
  }
  const DoorRun runs[] = {{.oldPath = true}, {}, {.oldPath = true, .monitored = true}, {.monitored = true},
                          {.monitored = true, .noModel = true}};
  const char* names[] = {"display before", "display now", "before, monitored node", "now, monitored node",
                         "  the same, no model"};
  std::vector<Figures> cat, nothing, doors[std::size(runs)];
  for (int round = 0; round < rounds; ++round) {
    cat.push_back(RunOnSocket([&](int fd) { RunCat(fd, path); }, size, false));
    for (size_t i = 0; i < std::size(runs); ++i)
      doors[i].push_back(RunOnSocket([&](int fd) { RunDoor(fd, path, runs[i]); }, size, true));
    nothing.push_back(RunOnSocket([](int fd) { close(fd); }, 0, true));
  }
  std::printf("%.0f MB screen to a socket pair, median of %d rounds:\n", megabytes, rounds);
  PrintLine("cat file > socket", cat, megabytes);
  for (size_t i = 0; i < std::size(runs); ++i) PrintLine(names[i], doors[i], megabytes);
  std::printf("  now / before: %.1f x the speed, %.1f x on a monitored node\n",
              MedianSpeed(doors[1], megabytes) / MedianSpeed(doors[0], megabytes),
              MedianSpeed(doors[3], megabytes) / MedianSpeed(doors[2], megabytes));
  std::printf("  (a child that does nothing peaks at %.1f MB RSS)\n", static_cast<double>(nothing.front().peakRssKb) / 1024);
  // One more counted run of each monitored door for its other kernel calls.
  for (size_t i : {2, 3}) {
    RunOnSocket([&](int fd) { RunDoor(fd, path, runs[i]); }, size, true);
    std::printf("  %-22s %8.3f reads/KB (file and line) %8.3f polls/KB\n", names[i],
                static_cast<double>(counts->reads) / (megabytes * 1024),
                static_cast<double>(counts->polls) / (megabytes * 1024));
  }
  fs::remove_all(dir);
}

void InterpreterFigures(double megabytes, int rounds) {
  const std::string art = ArtOfSize(static_cast<size_t>(megabytes * 1024 * 1024));
  auto time = [&](void (*write)(ScreenModel&, std::string_view, std::string*), ScreenModel& screen, size_t piece) {
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < art.size(); i += piece) write(screen, std::string_view(art).substr(i, piece), nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> before, now, inPieces;
  bool same = true;
  for (int round = 0; round < rounds; ++round) {
    ScreenModel old, fast, pieces;
    before.push_back(megabytes / time(ReferenceConsoleWrite, old, kChunkSize));
    now.push_back(megabytes / time(ConsoleWrite, fast, kChunkSize));
    inPieces.push_back(megabytes / time(ConsoleWrite, pieces, kDisplayPiece));
    same = same && old == fast && old == pieces;
  }
  std::printf("interpreter alone, %.0f MB of the demo art in 256-byte writes, median of %d rounds:\n", megabytes,
              rounds);
  std::printf("  before %9.1f MB/s\n  now    %9.1f MB/s\n  now, in the display's 64 KB pieces %9.1f MB/s   (final screens %s)\n",
              Median(before), Median(now), Median(inPieces), same ? "equal" : "DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 5;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (megabytes <= 0 || megabytes > 1024 || rounds < 1 || rounds > 100) {
    std::fprintf(stderr, "usage: %s [MEGABYTES] [ROUNDS]\n", argv[0]);
    return 2;
  }
  void* page = mmap(nullptr, sizeof(CallCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 1;
  counts = new (page) CallCounts;
  try {
    SocketFigures(megabytes, rounds);
    InterpreterFigures(megabytes, rounds);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ansi_screen_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
