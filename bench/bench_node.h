// The node the by-hand benchmarks run the real door in, and the waits they
// share. Header-only: every bench/*.cpp is a program of its own.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/demo_screens.h"
#include "support/door_process.h"

namespace bench {

namespace fs = std::filesystem;

inline constexpr int64_t kPatienceMs = 20'000;

inline std::string DoorBinary() {
  if (const char* given = std::getenv("HOURHOARD_BINARY")) return given;
  return (fs::read_symlink("/proc/self/exe").parent_path() / "hourhoard").string();
}

// A node directory: bank.cfg, a DOOR.SYS with two hours left and the local
// display on (line 6, so monitors and pages see the screen), limits, and
// the bundled screens when the source tree is where it was built.
inline std::string MakeNode() {
  std::string dir = (fs::temp_directory_path() / "hourhoard-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp");
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(fs::path(dir) / name, std::ios::binary) << bytes;
  };
  write("bank.cfg", JoinCrLfLines({"DOOR.SYS", "Bench BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"}));
  std::vector<std::string> doorSys = {"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Bench Caller"};
  doorSys.resize(52, "0");
  doorSys[18] = "120";
  doorSys[19] = "GR";
  doorSys[43] = "10:00";
  write("DOOR.SYS", JoinCrLfLines(doorSys));
  write("security.dat", "\"\",90,45\r\n");
  const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  for (const char* name : kBankScreens) {
    std::error_code error;
    fs::copy_file(demo / name, fs::path(dir) / name, error);
  }
  return dir;
}

// CPU time of a process in seconds: schedstat's nanoseconds where the
// kernel keeps them, else the clock ticks of stat.
inline double CpuSeconds(pid_t pid) {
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

// The value at fraction `p` (0 to 1) of `values`, nearest rank.
inline double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

inline void Expect(DoorProcess& door, const std::string& text) {
  if (!door.ReadUntil(text, kPatienceMs)) throw std::runtime_error("the door never sent: " + text);
  door.received.clear();
}

// The door as a BBS starts it in `dir`: the caller on its standard input/output.
inline DoorProcessOptions NodeDoor(const std::string& dir) {
  DoorProcessOptions options;
  options.binary = DoorBinary();
  options.args = {"bank.cfg", "/FD"};
  options.workDir = dir;
  return options;
}

// Answers the terminal check and passes the title and summary screens.
inline void CallToMenu(DoorProcess& door) {
  Expect(door, "\x1b[6n");
  door.Send("\x1b[1;1R");
  Expect(door, "to Continue");
  door.Send("\r");
  Expect(door, "to Continue");
  door.Send("\r");
  Expect(door, "Current Loan:");
}

// From the deposit prompt: deposits nothing, quits, and gives the exit code.
inline int QuitFromDeposit(DoorProcess& door) {
  door.Send("0\r");
  Expect(door, "Current Loan:");
  door.Send("Q");
  return door.WaitExit(kPatienceMs);
}

}  // namespace bench
