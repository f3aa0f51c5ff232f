// The real door started wrongly: what the sysop's screen shows, what goes
// to LINTEL.ERR, and that the node is handed back with exit code 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  int Run(const std::vector<std::string>& args, int64_t& elapsedMs) {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = args;
    options.workDir = dir.string();
    options.callerOnStdio = false;
    options.env["HOURHOARD_SCREEN_DUMP"] = (dir / "screen.txt").string();
    auto start = std::chrono::steady_clock::now();
    DoorProcess door(options);
    int code = door.WaitExit(kPatienceMs);
    elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    rows = RowsOf(ReadWhole(dir / "screen.txt"));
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

TEST_F(StartUpTest, WithoutArgumentsTheSysopIsToldAndTheDoorLeavesAfterThreeSeconds) {
  int64_t elapsedMs = 0;
  EXPECT_EQ(Run({}, elapsedMs), 0);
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
  EXPECT_TRUE(Shows("File not found  Aborting.......")) << ReadWhole(dir / "screen.txt");
  const std::string log = ReadWhole(dir / "LINTEL.ERR");
  ASSERT_EQ(log.compare(0, older.size(), older), 0) << log;
  const std::string added = log.substr(older.size());
  EXPECT_TRUE(IsLogLine(added, "Lintel: ERROR #  53  in Line", Today())) << added;
}

}  // namespace
