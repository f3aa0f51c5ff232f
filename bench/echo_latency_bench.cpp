// How fast a caller sees his own typing: the real door with the caller on a
// socket pair ("/FD"), at the deposit amount prompt. Each keystroke is one
// digit, timed from the byte sent to its echo received, then a backspace
// (not timed) keeps the input one character long. Prints p50, p99 and the
// worst (goal: p99 under 2 ms), and the bytes on the line per typed digit
// and per backspace (goal: at most 3 a digit). Run by hand:
//   cmake --build build/plain --target hourhoard echo_latency_bench
//   build/plain/echo_latency_bench [KEYSTROKES]     (default 500)
// HOURHOARD_BINARY overrides the door (default: hourhoard beside this program).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
using bench::Percentile;
using bench::QuitFromDeposit;
using bench::kPatienceMs;


// The bytes the door sends for one typed digit, with the digit as '#': the
// echo colour may precede it. Learned from one keystroke.
std::string LearnEcho(DoorProcess& door) {
  door.Send("7");
  door.ReadFor(300);
  std::string echo = door.received;
  door.received.clear();
  size_t digit = echo.rfind('7');
  if (digit == std::string::npos) throw std::runtime_error("no echo of a typed digit");
  echo[digit] = '#';
  door.Send("\b");
  Expect(door, "\b \b");
  return echo;
}

// The echo has arrived whole: the digit outside an escape sequence (whose
// parameters hold digits too), and no sequence left open.
bool EchoEnded(const std::string& got, char digit) {
  bool inEscape = false;
  bool seen = false;
  for (char c : got) {
    if (c == '\x1b') inEscape = true;
    else if (inEscape) inEscape = !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    else seen = seen || c == digit;
  }
  return seen && !inEscape;
}

}  // namespace

int main(int argc, char** argv) {
  int keystrokes = argc > 1 ? std::atoi(argv[1]) : 500;
  if (keystrokes < 1 || keystrokes > 100'000) {
    std::fprintf(stderr, "usage: %s [KEYSTROKES]\n", argv[0]);
    return 2;
  }
  const std::string dir = MakeNode();
  int code = 1;
  try {
    DoorProcess door(NodeDoor(dir));
    CallToMenu(door);
    door.Send("1");
    Expect(door, "How much time do you wish to deposit?");
    door.ReadFor(300);
    door.received.clear();

    const std::string first = LearnEcho(door);
    std::printf("the first echo after the prompt: %zu bytes\n", first.size());
    std::vector<double> latencies;
    size_t digitBytes = 0;
    size_t backspaceBytes = 0;
    for (int i = 0; i < keystrokes; ++i) {
      const char digit = static_cast<char>('0' + i % 10);
      const auto sent = std::chrono::steady_clock::now();
      door.Send(std::string(1, digit));
      if (!door.ReadUntil(std::string(1, digit), kPatienceMs))
        throw std::runtime_error("no echo for keystroke " + std::to_string(i));
      for (int wait = 0; !EchoEnded(door.received, digit); ++wait) {
        if (wait > kPatienceMs) throw std::runtime_error("no whole echo for keystroke " + std::to_string(i));
        door.ReadFor(1);
      }
      const auto echoed = std::chrono::steady_clock::now();
      latencies.push_back(std::chrono::duration<double, std::milli>(echoed - sent).count());
      digitBytes += door.received.size();
      door.received.clear();
      door.Send("\b");
      if (!door.ReadUntil("\b \b", kPatienceMs)) throw std::runtime_error("no backspace for keystroke " + std::to_string(i));
      backspaceBytes += door.received.size();
      door.received.clear();
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%d keystrokes, byte to echo: p50 %.3f ms  p99 %.3f ms  worst %.3f ms (goal: p99 < 2 ms)\n",
                keystrokes, Percentile(latencies, 0.50), Percentile(latencies, 0.99), latencies.back());
    std::printf("bytes on the line: %.2f per typed digit, %.2f per backspace (goal: <= 3 a digit)\n",
                static_cast<double>(digitBytes) / keystrokes, static_cast<double>(backspaceBytes) / keystrokes);

    code = QuitFromDeposit(door);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "echo_latency_bench: %s\n", failure.what());
  }
  fs::remove_all(dir);
  return code == 0 ? 0 : 1;
}
