/*
 * Checks how a one-line, blank-separated drop file becomes fields of the door record, and how bad
 * lines end the door. Each case writes the file into the scratch directory, sends it through the
 * dispatcher with `ReadAs`, then compares the record or the error log. Port and node come from the
 * configuration instead, so tests that check them load it before reading. The record outlives a
 * single case, so loops reset it where a leftover value could hide a failure.
 */
#include "dropfiles/gt_user.h"

#include <fstream>

#include "door/configuration_lines.h"
#include "door/error_log.h"
#include "drop_file_fixture.h"

namespace {

// Level code, first and last name, an unused word, rates, graphics, last
// call, two minute limits, and the logon time at the end.
const std::string kGtUser = "Z JOHN DOE 1 2400,14400 ANSI 06-01-24 60 45 10:20\r\n";

class GtUserTest : public DropFileTest {
 protected:
  // Start-up has read the configuration file.
  void OpenConfiguration(const std::string& rest) {
    Write("BANK.CFG", "GTUSER.BBS\r\nThe BBS\r\nSam\r\nSysop\r\n" + rest);
    std::ifstream file(dir / "BANK.CFG", std::ios::binary);
    door.configuration.lines = ReadConfigurationLines(file);
    door.configuration.read = true;
  }
};

TEST_F(GtUserTest, ReadsTheLineAndTheConfiguredPortAndNode) {
  OpenConfiguration("2\r\n4\r\nbank line 1\r\n");
  ASSERT_TRUE(ReadAs("GTUSER.BBS", kGtUser));
  EXPECT_EQ(door.dropFileKind, DropFileKind::gtUser);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.nodeNumber, 4);
  EXPECT_EQ(door.securityLevel, 27);
  EXPECT_EQ(door.userFullName, "JOHN DOE");
  EXPECT_EQ(door.userFirstName, "JOHN");
  EXPECT_EQ(door.userLastName, "DOE");
  EXPECT_EQ(door.portBaud, "2400");
  EXPECT_EQ(door.callerBaud, "14400");
  EXPECT_FALSE(door.localMode);
  EXPECT_TRUE(door.ansiGraphics);
  EXPECT_EQ(door.lastCallDate, "06-01-24");
  EXPECT_EQ(door.logonTime, "10:20");
  EXPECT_EQ(door.minutesLeft, 35);  // the smaller limit less 10 minutes online
  EXPECT_TRUE(door.localEcho);
  std::vector<std::string> bank = ConfigurationLinesOf(door.configuration, ConfigurationReader::bank, true);
  ASSERT_FALSE(bank.empty());
  EXPECT_EQ(bank[0], "bank line 1");  // the bank's lines follow

  // Nothing in the record changed since the read, so the write must leave the file byte for byte
  // as it was.
  WriteDropFile(door);
  EXPECT_EQ(Read("GTUSER.BBS"), kGtUser);
  EXPECT_FALSE(Exists("LINTEL.ERR"));
}

// A configured port replaces the starting one even when it is too low: start 5 with line "0" gives
// 1, while a missing line keeps start 3. A bare CR also ends a line, and 0x1A ends the file, so
// the 9 after it never becomes the node.
TEST_F(GtUserTest, PortAndNodeAreAtLeastOne) {
  struct Case { const char* rest; int startPort; int port; int node; } cases[] = {
      {"0\r\n0\r\n", 5, 1, 1}, {"", 0, 1, 1}, {"", 3, 3, 1}, {"7\n", 0, 7, 1}, {"-4\r\n12\r\n", 0, 1, 12},
      {"2\r4\r", 0, 2, 4}, {"6\r\n\x1a" "9\r\n", 0, 6, 1},
  };
  for (const Case& c : cases) {
    // The reset also drops the loaded configuration, so it has to come before `OpenConfiguration`.
    ResetDoor();
    OpenConfiguration(c.rest);
    door.comPort = static_cast<int16_t>(c.startPort);
    ASSERT_TRUE(ReadAs("GTUSER.BBS", kGtUser));
    EXPECT_EQ(door.comPort, c.port) << c.rest;
    EXPECT_EQ(door.nodeNumber, c.node) << c.rest;
  }
}

// Levels fall as the character code rises: 'A' to 'Z' give 52 to 27, 'a' to 'z' 26 to 1, '0' to
// '9' 62 to 53. Other characters tested give 63.
TEST_F(GtUserTest, TheFirstCharacterCodesTheLevel) {
  struct Case { char first; int level; } cases[] = {
      {'Z', 27}, {'A', 52}, {'a', 26}, {'z', 1}, {'0', 62}, {'9', 53}, {'#', 63}, {'\xff', 63},
  };
  for (const Case& c : cases) {
    std::string line = kGtUser;
    line[0] = c.first;
    ASSERT_TRUE(ReadAs("GTUSER.BBS", line));
    EXPECT_EQ(door.securityLevel, c.level) << c.first;
  }
}

// A lone rate is the caller's and leaves the port rate empty; with a comma the port rate comes
// first. A semicolon in the last name turns into a blank, so ";" alone yields " ".
TEST_F(GtUserTest, WordsForRatesAndNames) {
  struct Case {
    const char* line; const char* caller; const char* port; const char* last; const char* full;
  } cases[] = {
      {"Z JOHN DOE 1 14400 ANSI 06-01-24 60 45 10:20", "14400", "", "DOE", "JOHN DOE"},
      {"Z JOHN DOE 1 LOCAL ANSI 06-01-24 60 45 10:20", "LOCAL", "", "DOE", "JOHN DOE"},
      {"Z JOHN DOE 1 2400,LOCAL ANSI 06-01-24 60 45 10:20", "LOCAL", "2400", "DOE", "JOHN DOE"},
      {"Z JOHN ; 1 2400 ANSI 06-01-24 60 45 10:20", "2400", "", " ", "JOHN  "},
      {"Z JOHN VAN;DAMME 1 2400 ANSI 06-01-24 60 45 10:20", "2400", "", "VAN DAMME", "JOHN VAN DAMME"},
  };
  for (const Case& c : cases) {
    ResetDoor();
    ASSERT_TRUE(ReadAs("GTUSER.BBS", std::string(c.line) + "\r\n")) << c.line;
    EXPECT_EQ(door.callerBaud, c.caller) << c.line;
    EXPECT_EQ(door.portBaud, c.port) << c.line;
    EXPECT_EQ(door.userLastName, c.last) << c.line;
    EXPECT_EQ(door.userFullName, c.full) << c.line;
  }
}

// At 00:10 a 23:50 logon counts as 20 minutes online, leaving 45 - 20 = 25. The result is not held
// at zero: 45 - 1439 = -1394.
TEST_F(GtUserTest, MinutesSinceLogonWrapAtMidnight) {
  struct Case { int hour, minute; const char* logon; int left; } cases[] = {
      {10, 30, "10:20", 35}, {0, 10, "23:50", 25}, {23, 59, "00:00", -1394}, {10, 20, "10:20", 45},
  };
  for (const Case& c : cases) {
    clock.now.hour = c.hour;
    clock.now.minute = c.minute;
    std::string line = "Z JOHN DOE 1 2400 ANSI 06-01-24 60 45 " + std::string(c.logon);
    ASSERT_TRUE(ReadAs("GTUSER.BBS", line));
    EXPECT_EQ(door.minutesLeft, c.left) << c.logon;
  }
}

// An empty file fails as a read past the end, an unusable line as an illegal call. The fourth case
// has the nine blanks of a full line, yet fails because two are adjacent and a word is missing.
TEST_F(GtUserTest, LinesThatCannotBeCutEndTheDoor) {
  struct Case { std::string bytes; int error; } cases[] = {
      {"", kErrInputPastEnd},
      {"\r\n", kErrIllegalFunctionCall},
      {"Z JOHN DOE 1 2400 ANSI 06-01-24 60 10:20\r\n", kErrIllegalFunctionCall},
      {"Z JOHN DOE 1 2400 ANSI  06-01-24 60 45\r\n", kErrIllegalFunctionCall},  // the seventh blank is skipped
      {std::string(5000, ' ') + "Z\r\n", kErrIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    // Several cases expect the same error, so an entry left from the one before would satisfy the
    // check.
    std::filesystem::remove(dir / "LINTEL.ERR");
    EXPECT_FALSE(ReadAs("GTUSER.BBS", c.bytes));
    EXPECT_TRUE(Logged(c.error, 45)) << Read("LINTEL.ERR");
  }
}

}  // namespace
