// Feeds every drop-file reader mangled files and writes back what it read,
// to be run by hand (under the sanitizer build for best effect):
//   drop_file_fuzz [iterations] [seed]
// A crash or a sanitizer report is a fault; an orderly end of the door is not.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "call/door_end.h"
#include "door/door_context.h"
#include "dropfiles/drop_file_dispatch.h"
#include "platform/clock.h"

namespace {

// Runs drop-file reading and writing on damaged input, with time under the program's own control.
// Each round mangles a well-formed sample, writes it to a temporary directory, and has RunDoorCall
// read and rewrite it through a new DoorContext. One FuzzClock serves all rounds: its date stands
// still while its millisecond count moves on only when something waits.
class FuzzClock : public Clock {
 public:
  // The date and time never change: half a minute before midnight on 1 June 2024.
  ClockReading Now() override { return {2024, 6, 1, 23, 59, 30}; }
  int64_t MonotonicMs() override { return ms; }
  WaitEnd WaitForEvent(const std::vector<int>&, int64_t deadlineMs, bool) override {
    // Jumps straight to the deadline instead of sleeping, so waits cost no real time; the max
    // keeps the count from running backwards when the deadline has already passed.
    ms = std::max(ms, deadlineMs);
    return WaitEnd::eventOrDeadline;
  }
  int64_t ms = 0;
};

// Each row is a file name and its well-formed contents. DOOR.SYS must stay in row 0, because main
// takes the contents for its extra DOOR.SYS from there.
const char* const kSeeds[][2] = {
    {"DOOR.SYS", "COM1:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nN\r\nN\r\nN\r\nJOHN DOE\r\nX\r\n1\r\n2\r\nPW\r\n100\r\n4\r\n"
                 "01/31/96\r\n3600\r\n60\r\nGR\r\n24\r\nY\r\n1\r\n1\r\n12/31/99\r\n7\r\nZ\r\n1\r\n2\r\n3\r\n4\r\n"
                 "01/01/70\r\nA\r\nB\r\nC\r\nJD\r\n00:00\r\nY\r\nN\r\nY\r\n7\r\n0\r\n05/30/24\r\n10:15\r\n"},
    {"CALLINFO.BBS", "JOHN DOE\r\n3\r\nX\r\n100\r\n60\r\nCOLOR\r\nPW\r\n1\r\n5\r\n10:05\r\n10:15 06/01/24\r\n"
                     "1\r\n2\r\n3\r\n4\r\n5\r\n555\r\n01/31/96\r\nN\r\nZ\r\n05/30/24\r\n4\r\n24\r\n0\r\n1\r\n2\r\n"
                     "8\r\nREMOTE\r\nCOM2\r\n04/01/70\r\n38400\r\nF\r\nMNP5\r\nN\r\n3\r\n0\r\n"},
    {"DORINFO1.DEF", "BBS\r\nSAM\r\nSYSOP\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nX\r\n1\r\n100\r\n60\r\n-1\r\n"},
    {"SFDOORS.DAT", "1\r\nJOHN DOE\r\nPW\r\nJOHN\r\n2400\r\n2\r\n60\r\n1\r\nX\r\nTRUE\r\n100\r\n1\r\n2\r\n90\r\n"
                    "33300\r\n30\r\nF\r\nF\r\nF\r\n0\r\nTRUE\r\nA\r\nB\r\n3\r\n0\r\n1\r\n2\r\n3\r\n4\r\n5\r\nP\r\nC\r\n"},
    {"USERINFO.DAT", "JOHN DOE\r\n2400\r\nX\r\nN\r\nY\r\n10:15 06/01/24\r\n0\r\n60\r\nM\r\n3\r\n1\r\nNORMAL\r\n7\r\n"
                     "A\r\nJD\r\nX\r\n4294967295\r\n100\r\n05/30/24\r\n"},
    {"GTUSER.BBS", "Z JOHN DOE 1 2400,14400 ANSI 06-01-24 60 45 23:50\r\n"},
    {"TRIBBS.SYS", "1\r\nJohn Doe\r\nPW\r\n100\r\nN\r\nY\r\n60\r\n555\r\nX\r\n04/01/70\r\n3\r\n2\r\n19200\r\n0\r\n"
                   "R\r\nY\r\nBBS\r\nSam Sysop\r\n"},
};

std::string Mangle(std::string bytes, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  // Zero edits is possible, so about one file in thirteen goes through undamaged.
  int edits = std::uniform_int_distribution<int>(0, 12)(random);
  for (int i = 0; i < edits; ++i) {
    // The position may equal the size, which lets the inserts append at the end; overwriting a
    // byte needs the extra check in case 0.
    size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    switch (random() % 5) {
      case 0: if (at < bytes.size()) bytes[at] = static_cast<char>(byte(random)); break;
      case 1: bytes.insert(at, 1, static_cast<char>(byte(random))); break;
      // Removes up to 39 bytes; erase stops at the end of the string, so a long count near the end
      // is fine.
      case 2: bytes.erase(at, random() % 40); break;
      // A run of up to 4999 copies of one digit, blank, line-end or separator character makes
      // overlong fields or thousands of empty lines.
      case 3: bytes.insert(at, std::string(random() % 5000, "9 \r\n;,:"[random() % 7])); break;
      default: bytes.insert(at, random() % 2 ? "4294967295" : "-1E99999"); break;
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = argc > 1 ? std::atol(argv[1]) : 20000;
  // Without a seed argument the generator starts from 1, so a plain run repeats the same sequence.
  std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1);
  std::string pattern = (std::filesystem::temp_directory_path() / "dropfuzz.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  std::filesystem::path dir = pattern;
  // Relative paths used during a call now land in the temporary directory.
  std::filesystem::current_path(dir);
  FuzzClock clock;
  long ended = 0;
  for (long i = 0; i < iterations; ++i) {
    const auto& seed = kSeeds[i % std::size(kSeeds)];
    std::ofstream(dir / seed[0], std::ios::binary) << Mangle(seed[1], random);
    // A mangled DOOR.SYS lies beside every sample. When the sample is DOOR.SYS itself, as in
    // rounds 0 and 7, this write replaces the one above.
    std::ofstream(dir / "DOOR.SYS", std::ios::binary) << Mangle(kSeeds[0][1], random);
    DoorContext door;
    door.platform.clock = &clock;
    door.dropFilePath = (dir / seed[0]).string();
    // Reader and writer share one context, so the writer has to cope with whatever the reader took
    // from the damaged file.
    std::optional<int> exitCode = RunDoorCall(door, [](DoorContext& d) {
      ReadDropFile(d);
      d.minutesRemaining = d.minutesLeft;
      WriteDropFile(d);
    });
    if (exitCode) ++ended;
  }
  // Leaves the temporary directory before deleting it, so the process is not left in a removed
  // one.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  std::printf("%ld files, %ld ended the door in order\n", iterations, ended);
  return 0;
}
