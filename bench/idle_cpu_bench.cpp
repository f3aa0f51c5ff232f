// What an idle caller costs the node: the real door with the caller on a
// socket pair ("/FD"), left alone first at the main menu (the one-key poll)
// and then at the deposit amount (a line input with its time checks). For
// each it prints the door's CPU seconds per idle minute (goal: under 0.06)
// and how often the door woke up. Run by hand:
//   cmake --build build/plain --target hourhoard idle_cpu_bench
//   build/plain/idle_cpu_bench [SECONDS]     (idle time per prompt, default 60, at most 200)
// HOURHOARD_BINARY overrides the door (default: hourhoard beside this program).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_node.h"

namespace {

namespace fs = std::filesystem;

using bench::CallToMenu;
using bench::Expect;
using bench::MakeNode;
using bench::NodeDoor;
using bench::QuitFromDeposit;

// CPU time of a process in seconds: schedstat's nanoseconds where the
// kernel keeps them, else the clock ticks of stat.
double CpuSeconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (schedstat >> ns) return static_cast<double>(ns) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = close + 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  if (fields.size() < 13) return -1;  // utime and stime are fields 14 and 15
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long Wakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}


// Leaves the door alone for `seconds`, then prints what it used meanwhile.
void MeasureIdle(DoorProcess& door, const char* where, int seconds) {
  door.ReadFor(300);  // the rest of the screen
  door.received.clear();
  const double cpuBefore = CpuSeconds(door.pid);
  const long wakeupsBefore = Wakeups(door.pid);
  const auto start = std::chrono::steady_clock::now();
  door.ReadFor(seconds * 1000LL);  // drains whatever the door sends (nothing, ideally)
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds(door.pid) - cpuBefore;
  const long wakeups = Wakeups(door.pid) - wakeupsBefore;
  std::printf("%-28s idle %6.1f s  cpu %.4f s  = %.4f cpu s per idle minute (goal < 0.06)  wake-ups %.2f/s  sent %zu bytes meanwhile\n",
              where, elapsed, cpu, cpu * 60 / elapsed, static_cast<double>(wakeups) / elapsed, door.received.size());
  door.received.clear();
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds < 1 || seconds > 200) {
    std::fprintf(stderr, "usage: %s [SECONDS 1-200]\n", argv[0]);  // the amount prompt gives up after 240 s
    return 2;
  }
  const std::string dir = MakeNode();
  int code = 1;
  try {
    DoorProcess door(NodeDoor(dir));
    CallToMenu(door);
    MeasureIdle(door, "main menu (one-key poll)", seconds);
    door.Send("1");
    Expect(door, "How much time do you wish to deposit?");
    MeasureIdle(door, "deposit amount (line input)", seconds);
    code = QuitFromDeposit(door);
    std::printf("door ended with exit code %d\n", code);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "idle_cpu_bench: %s\n", failure.what());
  }
  fs::remove_all(dir);
  return code == 0 ? 0 : 1;
}
