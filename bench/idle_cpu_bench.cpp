// What an idle caller costs the node: the real door with the caller on a
// socket pair ("/FD"), left alone first at the main menu (the one-key poll)
// and then at the deposit amount (a line input with its time checks). For
// each it prints the door's CPU seconds per idle minute and how often the
// door woke up, for a headless node nobody watches and for one with a
// sysop's monitor attached. Given several doors (today's and a new one,
// say), it runs them side by side in the same run. Run by hand:
//   cmake --build build/plain --target hourhoard idle_cpu_bench
//   build/plain/idle_cpu_bench [SECONDS [DOOR...]]   (idle time per prompt, default 60, at most 200)
// Without DOOR: HOURHOARD_BINARY, else hourhoard beside this program. A
// silence of 50-55 and 110-115 seconds resets the port (a pass a second
// inside those windows): 45 seconds shows the sleep between them.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_node.h"
#include "monitor/monitor_endpoint.h"

namespace {

namespace fs = std::filesystem;

using bench::CallToMenu;
using bench::CpuSeconds;
using bench::Expect;
using bench::MakeNode;
using bench::NodeDoor;
using bench::QuitFromDeposit;

long Wakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

// One door under test: its node, the caller, and maybe a sysop watching.
struct Node {
  std::string label;
  std::string dir;
  std::unique_ptr<DoorProcess> door;
  int monitor = -1;  // an attached monitor's socket, drained and never answered
  double cpuBefore = 0;
  long wakeupsBefore = 0;
};

void DrainMonitor(Node& node) {
  char chunk[65536];
  while (node.monitor >= 0 && recv(node.monitor, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
  }
}

// Leaves every door alone for `seconds` at once, then prints what each used.
void MeasureIdle(std::vector<Node>& nodes, const char* where, int seconds) {
  for (Node& node : nodes) {
    node.door->ReadFor(300);  // the rest of the screen
    node.door->received.clear();
    DrainMonitor(node);
    node.cpuBefore = CpuSeconds(node.door->pid);
    node.wakeupsBefore = Wakeups(node.door->pid);
  }
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  while (elapsed() < seconds) {
    for (Node& node : nodes) {
      node.door->ReadFor(20);  // drains whatever the door sends (nothing, ideally)
      DrainMonitor(node);
    }
  }
  const double idle = elapsed();
  std::printf("%s, idle %.1f s:\n", where, idle);
  for (Node& node : nodes) {
    const double cpu = CpuSeconds(node.door->pid) - node.cpuBefore;
    const long wakeups = Wakeups(node.door->pid) - node.wakeupsBefore;
    std::printf("  %-44s cpu %.4f s = %.5f cpu s per idle minute  wake-ups %4ld = %.3f/s  sent %zu bytes\n",
                node.label.c_str(), cpu, cpu * 60 / idle, wakeups, static_cast<double>(wakeups) / idle,
                node.door->received.size());
    node.door->received.clear();
  }
}

std::vector<std::string> Doors(int argc, char** argv) {
  std::vector<std::string> doors(argv + std::min(argc, 2), argv + argc);
  if (doors.empty()) doors.push_back(bench::DoorBinary());
  return doors;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds < 1 || seconds > 200) {
    std::fprintf(stderr, "usage: %s [SECONDS 1-200 [DOOR...]]\n", argv[0]);  // the amount prompt gives up after 240 s
    return 2;
  }
  std::vector<Node> nodes;
  int failures = 0;
  try {
    for (const std::string& binary : Doors(argc, argv)) {
      for (bool watched : {false, true}) {
        Node node;
        node.label = binary + (watched ? " (monitor attached)" : " (nobody watching)");
        node.dir = MakeNode();
        DoorProcessOptions options = NodeDoor(node.dir);
        options.binary = binary;
        node.door = std::make_unique<DoorProcess>(options);
        CallToMenu(*node.door);
        if (watched) {
          node.monitor = ConnectToEndpoint(node.dir + "/run/" + EndpointName(1, node.door->pid));
          if (node.monitor < 0) throw std::runtime_error("no monitor could attach to " + binary);
        }
        nodes.push_back(std::move(node));
      }
    }
    MeasureIdle(nodes, "main menu (one-key poll)", seconds);
    for (Node& node : nodes) {
      node.door->Send("1");
      Expect(*node.door, "How much time do you wish to deposit?");
    }
    MeasureIdle(nodes, "deposit amount (line input)", seconds);
    for (Node& node : nodes) {
      if (node.monitor >= 0) close(node.monitor);
      int code = QuitFromDeposit(*node.door);
      failures += code != 0;
      if (code != 0) std::printf("%s ended with exit code %d\n", node.label.c_str(), code);
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "idle_cpu_bench: %s\n", failure.what());
    failures = 1;
  }
  for (Node& node : nodes) {
    node.door.reset();
    fs::remove_all(node.dir);
  }
  return failures == 0 ? 0 : 1;
}
