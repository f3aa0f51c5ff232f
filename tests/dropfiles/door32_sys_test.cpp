/*
 * Checks how the text of a DOOR32.SYS becomes the caller's fields in door, and that the file
 * itself is never rewritten. Door32Lines supplies eleven valid lines, a test replaces the ones it
 * is about, and ReadAs passes the joined text to the reader. Refusals are checked through
 * g_systemLog, a global that RecordSystemLog fills. Loops call ResetDoor for each row and set
 * flags, hooks or environment between that call and the read.
 */
#include "dropfiles/door32_sys.h"

#include <sys/stat.h>

#include "drop_file_fixture.h"

namespace {

// DOOR32.SYS as a BBS writes it for a telnet caller, one comment per line.
std::vector<std::string> Door32Lines(const std::string& commType = "2", const std::string& handle = "5") {
  return {
      commType,                // 1 comm type: 0 local, 1 serial, 2 telnet
      handle,                  // 2 comm or socket handle
      "38400",                 // 3 baud rate
      "Hourglass BBS v0.0.14", // 4 BBS name and version
      "7",                     // 5 user record number
      "Mary Major",            // 6 real name
      "mmajor",                // 7 alias
      "20",                    // 8 security level
      "57",                    // 9 minutes left
      "1",                     // 10 emulation: ANSI
      "3",                     // 11 node
  };
}

// The end goes between lines, and after the last one only when finalEnd is true: a and b with LF
// and false give a, LF, b.
std::string JoinedBy(const std::vector<std::string>& lines, const std::string& end, bool finalEnd) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || finalEnd ? end : "");
  return text;
}

std::vector<std::string> g_systemLog;
void RecordSystemLog(DoorContext&, int, const std::string& message) { g_systemLog.push_back(message); }

class Door32SysTest : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    // The log is global and outlives each fixture object, so a message left by an earlier test
    // would spoil the counts of exactly one.
    g_systemLog.clear();
  }
};

TEST_F(Door32SysTest, ReadsTheCallerWhateverTheLineEnds) {
  for (const char* end : {"\r\n", "\n"}) {
    for (bool finalEnd : {true, false}) {
      SCOPED_TRACE(std::string(end == std::string("\n") ? "LF" : "CR LF") + (finalEnd ? "" : ", no final end"));
      ResetDoor();
      ASSERT_TRUE(ReadAs("DOOR32.SYS", JoinedBy(Door32Lines(), end, finalEnd)));
      EXPECT_EQ(door.dropFileKind, DropFileKind::door32Sys);
      EXPECT_FALSE(door.localMode);
      EXPECT_EQ(door.comPort, 1);
      EXPECT_EQ(door.droppedLine, "telnet-negotiated:5");
      EXPECT_EQ(door.callerBaud, "38400");
      EXPECT_EQ(door.dropBbsName, "Hourglass BBS v0.0.14");
      EXPECT_EQ(door.userRecordNumber, 7);
      EXPECT_EQ(door.userFullName, "Mary Major");
      EXPECT_EQ(door.userFirstName, "Mary");
      EXPECT_EQ(door.userAlias, "mmajor");
      EXPECT_EQ(door.securityLevel, 20);
      EXPECT_EQ(door.minutesLeft, 57);
      EXPECT_TRUE(door.ansiGraphics);
      EXPECT_EQ(door.nodeNumber, 3);
      EXPECT_TRUE(door.localEcho);
      // 630 is 10:30 in minutes since midnight (10 * 60 + 30). None of the eleven lines carries a
      // logon time, so it does not come from the file.
      EXPECT_EQ(door.logonMinute, 630);
    }
  }
}

TEST_F(Door32SysTest, TheCommTypeAndHandleNameTheLine) {
  struct Case {
    const char* commType; const char* handle; bool fossil; const char* line; bool local; int16_t port;
  } cases[] = {
      {"2", "5", 0, "telnet-negotiated:5", 0, 1},  // the BBS has negotiated
      {"1", "0", 0, "fd:0", 0, 1},
      {"2", "-1", 1, "", 0, 1},  // a stdio door: /FD and the BBS's -1
      {"2", "9", 1, "", 0, 1},   // /FD wins over the handle
      {"0", "-1", 0, "", 1, 0},  // local
      {"0", "-1", 1, "", 0, 1},  // a BBS's standard I/O method: the caller on a pty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + " " + c.handle);
    ResetDoor();
    // Has to be in place before the read, which depends on it: comm type 0 with handle -1 is local
    // on port 0 without the flag, but a remote caller on port 1 with it.
    door.fossilMode = c.fossil;
    ASSERT_TRUE(ReadAs("DOOR32.SYS", JoinCrLfLines(Door32Lines(c.commType, c.handle))));
    EXPECT_EQ(door.droppedLine, c.line);
    EXPECT_EQ(door.localMode, c.local);
    EXPECT_EQ(door.comPort, c.port);
  }
}

TEST_F(Door32SysTest, NoUsableLineWithoutFdIsAConfigurationError) {
  // The first row is the stdio door of the test above without its flag: there it is served with an
  // empty line, here it is refused.
  struct Case { const char* commType; const char* handle; const char* reason; } cases[] = {
      {"2", "-1", "line 2 gives handle -1, a door on standard input/output: add /FD"},
      {"1", "-1", "line 2 gives handle -1"},
      {"3", "4", "line 1 gives comm type 3 (0 local, 1 serial, 2 telnet)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ResetDoor();
    g_systemLog.clear();
    door.platform.systemLog = RecordSystemLog;
    EXPECT_FALSE(ReadAs("DOOR32.SYS", JoinCrLfLines(Door32Lines(c.commType, c.handle))));
    EXPECT_NE(RowText(door.screen, 2).find("Configuration error!"), std::string::npos) << RowText(door.screen, 2);
    // This one stops the test on failure, because the next line indexes element 0, which is
    // undefined on an empty log.
    ASSERT_EQ(g_systemLog.size(), 1u);
    EXPECT_NE(g_systemLog[0].find(std::string("DOOR32.SYS: ") + c.reason), std::string::npos) << g_systemLog[0];
    EXPECT_FALSE(Exists("LINTEL.ERR"));
  }
}

// Synchronet relays the caller through a socket of its own and does the
// telnet escaping itself: there the socket is a plain line. The sysop's
// HOURHOARD_SOCKET decides for any BBS.
TEST_F(Door32SysTest, ASocketUnderSynchronetIsAPlainLineUnlessTheSysopSaysOtherwise) {
  // A null setting leaves the variable unset, while an empty one sets it to nothing; both leave
  // the choice to the BBS name. That name matches in either case, and RAW counts despite its
  // capitals and blanks.
  struct Case { const char* bbs; const char* setting; const char* line; } cases[] = {
      {"Synchronet BBS for Linux  Version 3.22a", nullptr, "fd:5"},
      {"SYNCHRONET 3.22a", nullptr, "fd:5"},
      {"Hourglass BBS v0.0.14", nullptr, "telnet-negotiated:5"},
      {"Mystic BBS v1.12", "raw", "fd:5"},
      {"Synchronet BBS for Linux  Version 3.22a", "telnet", "telnet-negotiated:5"},
      {"Synchronet BBS for Linux  Version 3.22a", " RAW ", "fd:5"},
      {"Hourglass BBS v0.0.14", "", "telnet-negotiated:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bbs) + " / " + (c.setting ? c.setting : "unset"));
    ResetDoor();
    if (c.setting != nullptr) door.platform.environment[kSocketVariable] = c.setting;
    std::vector<std::string> lines = Door32Lines();
    lines[3] = c.bbs;
    ASSERT_TRUE(ReadAs("DOOR32.SYS", JoinCrLfLines(lines)));
    EXPECT_EQ(door.droppedLine, c.line);
  }
  // A setting that is neither word ends the read, even though this BBS name alone would have given
  // telnet-negotiated:5.
  ResetDoor();
  g_systemLog.clear();
  door.platform.systemLog = RecordSystemLog;
  door.platform.environment[kSocketVariable] = "binary";
  EXPECT_FALSE(ReadAs("DOOR32.SYS", JoinCrLfLines(Door32Lines())));
  ASSERT_EQ(g_systemLog.size(), 1u);
  EXPECT_NE(g_systemLog[0].find("DOOR32.SYS: HOURHOARD_SOCKET is \"binary\" (raw or telnet)"), std::string::npos)
      << g_systemLog[0];
}

// WWIV gives line 9 in seconds.
TEST_F(Door32SysTest, WwivsTimeLeftIsInSeconds) {
  // 15180 / 60 is 253, and 59 seconds round down to 0. The third row has another BBS name, so its
  // 253 is taken as minutes without dividing.
  struct Case { const char* bbs; const char* timeLeft; int16_t minutes; } cases[] = {
      {"WWIV 5.9", "15180", 253}, {"wwiv", "59", 0}, {"Hourglass BBS v0.0.14", "253", 253},
      {"WWIV 5.9", "9999999", 32767},  // 166666 minutes: the most the field holds
  };
  for (const Case& c : cases) {
    ResetDoor();
    std::vector<std::string> lines = Door32Lines();
    lines[3] = c.bbs;
    lines[8] = c.timeLeft;
    ASSERT_TRUE(ReadAs("DOOR32.SYS", JoinCrLfLines(lines)));
    EXPECT_EQ(door.minutesLeft, c.minutes) << c.bbs << " " << c.timeLeft;
  }
}

TEST_F(Door32SysTest, AnAsciiCallerHasNoAnsiAndAMissingRealNameTakesTheAlias) {
  std::vector<std::string> lines = Door32Lines();
  lines[5] = "";
  lines[9] = "0";
  ASSERT_TRUE(ReadAs("DOOR32.SYS", JoinCrLfLines(lines)));
  EXPECT_FALSE(door.ansiGraphics);
  EXPECT_EQ(door.userFullName, "mmajor");
}

TEST_F(Door32SysTest, TheFileIsLeftAsItWas) {
  // LF ends without a final one: a rewrite with CR LF ends, as DOOR.SYS gets, would change these
  // bytes.
  const std::string bytes = JoinedBy(Door32Lines(), "\n", false);
  ASSERT_TRUE(ReadAs("DOOR32.SYS", bytes));
  struct stat before {};
  ASSERT_EQ(stat((dir / "DOOR32.SYS").c_str(), &before), 0);
  door.minutesRemaining = 12;
  EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1);
  struct stat after {};
  ASSERT_EQ(stat((dir / "DOOR32.SYS").c_str(), &after), 0);
  EXPECT_EQ(Read("DOOR32.SYS"), bytes);
  // The times would show a rewrite with identical bytes, and the nanoseconds one within the same
  // second.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(door.screen.bellCount, 0u);  // no "Error writing System File!!"
}

TEST_F(Door32SysTest, AMissingFileIsLoggedAtItsOwnLocation) {
  door.dropFilePath = DosPath("DOOR32.SYS");
  EXPECT_EQ(Ends([&] { ReadDropFile(door); }), 1);
  // Location 35 belongs to this format; a missing DOOR.SYS is logged at 30 and a missing DORINFO
  // file at 40.
  EXPECT_TRUE(Logged(53, 35));
}

}  // namespace
