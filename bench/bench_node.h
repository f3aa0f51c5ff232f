// The node the by-hand benchmarks run the real door in, and the waits they
// share. Header-only: every bench/*.cpp is a program of its own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A node directory: bank.cfg, a DOOR.SYS with two hours left, limits, and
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
