// What a sysop's monitor costs a node and how fresh its screen is: the real
// door with the caller on a socket pair ("/FD") and a monitor on the node's
// socket, speaking the frames itself.
//   1. Latency: at the deposit prompt the caller types a digit; timed from
//      the byte sent to the first screen frame showing it (goal: p99 under
//      50 ms), then a backspace puts the input back.
//   2. CPU per MB: the title screen is a 1 MB ANSI file; the door's CPU time
//      from the terminal check's answer to the title's prompt, without and
//      with a monitor watching (goal: under 25% more).
// Idle cost without a monitor is idle_cpu_bench's. Run by hand:
//   cmake --build build/plain --target hourhoard monitor_bench
//   build/plain/monitor_bench [KEYSTROKES] [RUNS]     (default 300 and 5)
// HOURHOARD_BINARY overrides the door (default: hourhoard beside this program).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_node.h"
#include "monitor/monitor_endpoint.h"
#include "monitor/monitor_protocol.h"

namespace {

namespace fs = std::filesystem;

using bench::CallToMenu;
using bench::CpuSeconds;
using bench::Expect;
using bench::MakeNode;
using bench::NodeDoor;
using bench::Percentile;
using bench::QuitFromDeposit;
using Clock = std::chrono::steady_clock;

int ConnectMonitor(const std::string& dir) {
  std::string path = dir + "/run/node1.sock";
  for (int i = 0; i < 200; ++i) {
    int fd = ConnectToEndpoint(path);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("no monitor socket at " + path);
}

// Reads frames until one is a screen that satisfies `wanted` or time is up.
bool AwaitScreen(int fd, FrameReader& reader, const std::function<bool(const ScreenModel&)>& wanted, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (std::optional<MonitorFrame> frame = NextFrame(reader)) {
      ScreenModel screen;
      if (frame->type == MonitorFrameType::kScreen && DecodeScreen(frame->payload, screen) && wanted(screen))
        return true;
    }
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd in{fd, POLLIN, 0};
    if (left <= 0 || poll(&in, 1, left) <= 0) return false;
    char chunk[16384];
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0 || !FeedFrames(reader, std::string_view(chunk, static_cast<size_t>(got)))) return false;
  }
}

std::string TextArea(const ScreenModel& screen) {
  std::string text;
  for (int row = 1; row <= 23; ++row) text += RowText(screen, row);
  return text;
}

void MeasureLatency(int keystrokes, int pauseMs) {
  const std::string dir = MakeNode();
  DoorProcess door(NodeDoor(dir));
  CallToMenu(door);
  int monitor = ConnectMonitor(dir);
  FrameReader reader;
  std::string shown;  // rows 1-23 as the monitor last saw them
  auto changed = [&shown](const ScreenModel& s) {
    if (TextArea(s) == shown) return false;
    shown = TextArea(s);
    return true;
  };
  door.Send("1");
  Expect(door, "How much time do you wish to deposit?");
  while (AwaitScreen(monitor, reader, changed, 300)) {
  }
  std::vector<double> ms;
  for (int i = 0; i < keystrokes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    auto start = Clock::now();
    door.Send(std::string(1, static_cast<char>('1' + i % 9)));
    if (!AwaitScreen(monitor, reader, changed, 2000)) throw std::runtime_error("the monitor never saw a digit");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    door.Send("\b");
    if (!AwaitScreen(monitor, reader, changed, 2000)) throw std::runtime_error("the monitor never saw a backspace");
    door.ReadFor(1);  // the caller reads his echoes, or the door would wait for him
    door.received.clear();
  }
  std::printf("screen change to monitor, %3d ms after the last: %d keystrokes  p50 %.2f ms  p99 %.2f ms  worst %.2f ms  (goal p99 < 50 ms)\n",
              pauseMs, keystrokes, Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
  close(monitor);
  QuitFromDeposit(door);
  fs::remove_all(dir);
}

// CPU seconds the door spends sending the 1 MB title, with or without a monitor.
double TitleCpu(const std::string& dir, bool watched) {
  DoorProcess door(NodeDoor(dir));
  Expect(door, "\x1b[6n");
  int monitor = watched ? ConnectMonitor(dir) : -1;
  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
  std::thread reader([&] {  // a monitor that keeps up, as a sysop's does
    FrameReader frameReader;
    while (watched && !stop) {
      pollfd in{monitor, POLLIN, 0};
      if (poll(&in, 1, 20) != 1) continue;
      char chunk[65536];
      ssize_t got = recv(monitor, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      FeedFrames(frameReader, std::string_view(chunk, static_cast<size_t>(got)));
      while (NextFrame(frameReader)) ++frames;
    }
  });
  double before = CpuSeconds(door.pid);
  door.Send("\x1b[1;1R");
  Expect(door, "to Continue");
  double cpu = CpuSeconds(door.pid) - before;
  stop = true;
  reader.join();
  if (monitor >= 0) close(monitor);
  door.Send("\r");
  Expect(door, "to Continue");
  door.Send("\r");
  Expect(door, "Current Loan:");
  door.Send("Q");
  door.WaitExit(bench::kPatienceMs);
  if (watched) std::printf("    (watched run: %ld screen frames)\n", frames.load());
  return cpu;
}

void MeasureCpuPerMegabyte(int runs) {
  const std::string dir = MakeNode();
  std::string title;
  const std::string row = "\x1b[5;5H\x1b[1;33;44m" + std::string(60, '=') + "\x1b[0m";
  while (title.size() < 1'000'000) title += row;
  std::ofstream(fs::path(dir) / "title.ans", std::ios::binary) << title;
  std::vector<double> alone, watched;
  for (int i = 0; i < runs; ++i) {
    alone.push_back(TitleCpu(dir, false));
    watched.push_back(TitleCpu(dir, true));
  }
  double a = Percentile(alone, 0.5), w = Percentile(watched, 0.5);
  std::printf("1 MB ANSI screen: door cpu %.4f s alone, %.4f s watched (median of %d): %+.1f%% (goal < 25%%)\n", a, w,
              runs, (w - a) / a * 100);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  int keystrokes = argc > 1 ? std::atoi(argv[1]) : 300;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (keystrokes < 1 || keystrokes > 100'000 || runs < 1 || runs > 100) {
    std::fprintf(stderr, "usage: %s [KEYSTROKES] [RUNS]\n", argv[0]);
    return 2;
  }
  try {
    MeasureLatency(keystrokes, 0);    // typing flat out: frames go at most every 33 ms
    MeasureLatency(keystrokes, 100);  // a change on a quiet screen
    MeasureCpuPerMegabyte(runs);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "monitor_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
