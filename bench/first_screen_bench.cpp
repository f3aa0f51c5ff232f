// How soon a call starts: the real door with the caller on a socket pair
// ("/FD"). For a terminal that answers the cursor-position query at once,
// the time from the answer to the first byte the door sends after it and
// to the title screen's clear, median of many calls; for a terminal that
// never answers, the time from connecting to the title. Given several
// doors (today's and a new one, say), it runs them in turn in the same run.
// Run by hand:
//   cmake --build build/plain --target hourhoard first_screen_bench
//   build/plain/first_screen_bench [CALLS [DOOR...]]   (answering calls per door, default 20)
// Without DOOR: HOURHOARD_BINARY, else hourhoard beside this program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_node.h"

namespace {

namespace fs = std::filesystem;

using bench::kPatienceMs;

constexpr int kSilentCalls = 3;

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Await(DoorProcess& door, const std::string& text) {
  if (!door.ReadUntil(text, kPatienceMs)) throw std::runtime_error("the door never sent what comes next");
}

// The caller hangs up once the title has come; the door ends the orderly way.
void HangUp(DoorProcess& door) {
  door.CloseCaller();
  door.WaitExit(kPatienceMs);
}

struct Figures {
  std::vector<double> toFirstByte, toTitle, silentToTitle;
};

void AnsweringCall(const std::string& dir, const std::string& binary, Figures& figures) {
  DoorProcessOptions options = bench::NodeDoor(dir);
  options.binary = binary;
  DoorProcess door(options);
  Await(door, "\x1b[6n");
  door.received.clear();
  auto answered = std::chrono::steady_clock::now();
  door.Send("\x1b[1;1R");
  Await(door, "\r");  // the check wipes its character-set probe first
  figures.toFirstByte.push_back(MsSince(answered));
  Await(door, "\x1b[2J");
  figures.toTitle.push_back(MsSince(answered));
  HangUp(door);
}

void SilentCall(const std::string& dir, const std::string& binary, Figures& figures) {
  DoorProcessOptions options = bench::NodeDoor(dir);
  options.binary = binary;
  auto connected = std::chrono::steady_clock::now();
  DoorProcess door(options);
  Await(door, "\f");  // without ANSI the title clears the screen with a form feed
  figures.silentToTitle.push_back(MsSince(connected));
  HangUp(door);
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 20;
  if (calls < 1 || calls > 1000) {
    std::fprintf(stderr, "usage: %s [CALLS 1-1000 [DOOR...]]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> doors(argv + std::min(argc, 2), argv + argc);
  if (doors.empty()) doors.push_back(bench::DoorBinary());
  const std::string dir = bench::MakeNode();
  int code = 0;
  try {
    for (const std::string& binary : doors) {
      Figures figures;
      for (int i = 0; i < calls; ++i) AnsweringCall(dir, binary, figures);
      for (int i = 0; i < kSilentCalls; ++i) SilentCall(dir, binary, figures);
      std::printf("%s\n", binary.c_str());
      std::printf("  terminal answers at once, %d calls: answer to first byte median %.3f ms (worst %.3f), "
                  "to the title median %.3f ms (worst %.3f)\n",
                  calls, Median(figures.toFirstByte),
                  *std::max_element(figures.toFirstByte.begin(), figures.toFirstByte.end()),
                  Median(figures.toTitle), *std::max_element(figures.toTitle.begin(), figures.toTitle.end()));
      std::printf("  terminal never answers, %d calls: connection to the title median %.0f ms\n", kSilentCalls,
                  Median(figures.silentToTitle));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "first_screen_bench: %s\n", failure.what());
    code = 1;
  }
  fs::remove_all(dir);
  return code;
}
