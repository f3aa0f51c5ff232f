// The real door started wrongly: what the sysop's screen shows, what goes
// to LINTEL.ERR, and the exit status the BBS gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;

std::vector<std::string> RowsOf(const std::string& dump) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(dump.substr(start, end - start));
  return rows;
}

std::string Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// head, a location item, "ON " date, " AT " hh:mm:ss and CR LF.
bool IsLogLine(const std::string& line, const std::string& head, const std::string& date) {
  if (line.compare(0, head.size(), head) != 0) return false;
  std::string rest = line.substr(head.size());
  size_t on = rest.find("  ON ");
  if (on == std::string::npos || on < 2 || (rest[0] != ' ' && rest[0] != '-') || !AllDigits(rest.substr(1, on - 1)))
    return false;
  std::string tail = rest.substr(on + 5);
  if (tail.size() != date.size() + 14 || tail.compare(0, date.size(), date) != 0) return false;
  std::string time = tail.substr(date.size());
  return time.compare(0, 4, " AT ") == 0 && AllDigits(time.substr(4, 2)) && time[6] == ':' &&
         AllDigits(time.substr(7, 2)) && time[9] == ':' && AllDigits(time.substr(10, 2)) && time.substr(12) == "\r\n";
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-start");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the door with these arguments and no caller on its standard
  // input/output; returns the exit code and leaves the screen rows.
  // `play` is the caller on the line (descriptor 3) while the door runs.
  int Run(const std::vector<std::string>& args, int64_t& elapsedMs,
          const std::function<void(DoorProcess&)>& play = nullptr, int standardError = -1) {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = args;
    options.workDir = dir.string();
    options.callerOnStdio = false;
    options.standardError = standardError;
    options.env["HOURHOARD_SCREEN_DUMP"] = (dir / "screen.txt").string();
    auto start = std::chrono::steady_clock::now();
    DoorProcess door(options);
    if (play) play(door);
    int code = door.WaitExit(kPatienceMs);
    elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    rows = RowsOf(ReadWholeFile(dir / "screen.txt"));
    return code;
  }

  bool Shows(const std::string& text) const {
    for (const std::string& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path dir;
  std::vector<std::string> rows;
};

void Write(const fs::path& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir / name, std::ios::binary) << text;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A caller with ANSI colour on COM1, node 2.
std::string DoorSys() {
  std::vector<std::string> lines(52);
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "2";
  lines[9] = "Test Caller";
  lines[18] = "45";
  lines[19] = "GR";
  return CrLf(lines);
}

const std::vector<std::string> kBankLines = {"", "", "", "", "1", "1", "5", "10"};

std::string Config(const std::string& dropFile, bool bankLines = true) {
  std::vector<std::string> lines = {dropFile, "Test BBS", "Sam", "Sysop"};
  if (bankLines) lines.insert(lines.end(), kBankLines.begin(), kBankLines.end());
  return CrLf(lines);
}

void AnswerAnsi(DoorProcess& door) {
  if (door.ReadUntil("\x1b[6n", kPatienceMs)) door.Send("\x1b[1;1R");
}

struct FailureCase {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const fs::path& dir)> setUp;
  std::function<void(DoorProcess&)> play;
  std::string shown;  // the line that names the path and the reason
  int exitCode;       // never 0: nothing was done for the caller
};

TEST_F(StartUpTest, WithoutArgumentsTheSysopIsToldAndTheDoorLeavesAfterThreeSeconds) {
  int64_t elapsedMs = 0;
  EXPECT_EQ(Run({}, elapsedMs), 2);  // nothing was done: no success for the BBS
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[19].find("No Configuration file has been specified!"), std::string::npos) << rows[19];
  EXPECT_EQ(rows[19].find("No Configuration"), 19u);  // column 20
  // "ERROR!" in block letters of "#" from row 8, column 20 on.
  int blockRows = 0;
  for (int row = 7; row < 15; ++row)
    if (rows[row].find('#') != std::string::npos) ++blockRows;
  EXPECT_GE(blockRows, 5);
  for (int row = 7; row < 15; ++row) EXPECT_GE(rows[row].find_first_not_of(' '), 19u) << rows[row];
  EXPECT_GE(elapsedMs, 2500);
  EXPECT_LT(elapsedMs, 10'000);
  EXPECT_FALSE(fs::exists(dir / "LINTEL.ERR"));
}

TEST_F(StartUpTest, AMissingConfigurationFileIsLoggedAsError53) {
  const std::string older = "Lintel: ERROR #  62  in Line 9  ON 01-02-2025 AT 03:04:05\r\n";
  std::ofstream(dir / "LINTEL.ERR", std::ios::binary) << older;
  int64_t elapsedMs = 0;
  // A failure the door could not recover from: not the orderly 0.
  EXPECT_EQ(Run({"missing.cfg", "/FD"}, elapsedMs), 1);
  EXPECT_TRUE(Shows("File not found  Aborting.......")) << ReadWholeFile(dir / "screen.txt");
  const std::string log = ReadWholeFile(dir / "LINTEL.ERR");
  ASSERT_EQ(log.compare(0, older.size(), older), 0) << log;
  const std::string added = log.substr(older.size());
  EXPECT_TRUE(IsLogLine(added, "Lintel: ERROR #  53  in Line", Today())) << added;
}

// Each failure of the README's start-up list names its file and the system's
// reason on the sysop's screen; the user shown is the one the door runs as.
TEST_F(StartUpTest, EachStartUpFailureNamesItsPathAndReason) {
  const FailureCase cases[] = {
      {"configuration file missing", {"missing.cfg", "/FD"}, [](const fs::path&) {}, nullptr,
       "missing.cfg: No such file or directory (running as ", 1},
      {"drop file missing", {"bank.cfg"},
       [](const fs::path& dir) { Write(dir, "bank.cfg", Config("nodes/DOOR.SYS")); }, nullptr,
       "nodes/DOOR.SYS: No such file or directory (running as ", 1},
      {"drop-file name unknown", {"bank.cfg"},
       [](const fs::path& dir) { Write(dir, "bank.cfg", Config("CHAIN.TXT")); },
       nullptr, "CHAIN.TXT: unknown drop-file name (line 1 of bank.cfg) (running as ", 3},
      {"bank lines missing", {"bank.cfg"},
       [](const fs::path& dir) {
         Write(dir, "bank.cfg", Config("DOOR.SYS", false));
         Write(dir, "DOOR.SYS", DoorSys());
       },
       [](DoorProcess& door) {
         AnswerAnsi(door);
         if (door.ReadUntil("Please tell your SysOp.", kPatienceMs)) door.Send("\r");
       },
       "bank.cfg: the bank's eight lines 5 to 12 are not all there (running as ", 3},
      {"user.dat not writable", {"bank.cfg"},
       [](const fs::path& dir) {
         Write(dir, "bank.cfg", Config("DOOR.SYS"));
         Write(dir, "DOOR.SYS", DoorSys());
         // Refused even to root, so the case holds whoever runs the tests.
         fs::create_symlink("/sys/kernel/notes", dir / "user.dat");
       },
       AnswerAnsi, "user.dat: Permission denied (running as ", 1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.setUp(dir);
    int64_t elapsedMs = 0;
    EXPECT_EQ(Run(c.args, elapsedMs, c.play), c.exitCode);
    EXPECT_TRUE(Shows(c.shown)) << ReadWholeFile(dir / "screen.txt");
  }
}

// A sysop who starts the door by hand reads the reason in his terminal
// after the door has put it back.
TEST_F(StartUpTest, TheReasonIsRepeatedOnAStandardErrorTerminalThatIsNotTheCaller) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int64_t elapsedMs = 0;
  EXPECT_EQ(Run({"missing.cfg"}, elapsedMs, nullptr, terminal), 1);
  close(terminal);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  close(master);
  EXPECT_NE(said.find("hourhoard: missing.cfg: No such file or directory (running as "), std::string::npos) << said;
}

}  // namespace
