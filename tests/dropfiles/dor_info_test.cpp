#include "dropfiles/dor_info.h"

#include "door/error_log.h"
#include "drop_file_fixture.h"

namespace {

// A DORINFO1.DEF as a BBS writes it, one comment per line.
std::vector<std::string> DorInfoLines() {
  return {
      "THE HOURGLASS BBS",   // 1 BBS name
      "SAM",                 // 2 sysop first name
      "SYSOP",               // 3 sysop last name
      "COM2",                // 4 port
      "2400 BAUD,N,8,1",     // 5 rate
      "0",                   // 6 network
      "JOHN",                // 7 first name
      "DOE",                 // 8 last name
      "SPRINGFIELD, IL",     // 9 city
      "1",                   // 10 graphics
      "100",                 // 11 level
      "60",                  // 12 minutes left
      "-1",                  // 13 FOSSIL
  };
}

using DorInfoTest = DropFileTest;

TEST_F(DorInfoTest, RoundTripChangesOnlyTheMinutesAndNumberForm) {
  ASSERT_TRUE(ReadAs("DORINFO1.DEF", JoinCrLfLines(DorInfoLines())));
  EXPECT_EQ(door.dropFileKind, DropFileKind::dorInfo);
  EXPECT_EQ(door.dropBbsName, "THE HOURGLASS BBS");
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.callerBaud, "2400");
  EXPECT_EQ(door.portBaud, "2400");
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(door.userFullName, "JOHN DOE");
  EXPECT_EQ(door.userFirstName, "JOHN");
  EXPECT_EQ(door.userLastName, "DOE");
  EXPECT_TRUE(door.ansiGraphics);
  EXPECT_EQ(door.securityLevel, 100);
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_EQ(door.nodeNumber, 1);
  // The format has no line for the logon time, the call count or the last call date, so these four
  // values are not read from the file.
  EXPECT_EQ(door.logonTime, "10:30");
  EXPECT_EQ(door.logonMinute, 630);
  EXPECT_EQ(door.timesOn, 1);
  EXPECT_EQ(door.lastCallDate, "01-01-80");
  EXPECT_TRUE(door.localEcho);

  door.minutesRemaining = 45;
  std::vector<std::string> expected = DorInfoLines();
  expected[10] = " 100";  // this format writes its numbers with the leading blank
  expected[11] = " 45";
  EXPECT_EQ(WriteBack("DORINFO1.DEF"), expected);

  std::vector<std::string> twelve = DorInfoLines();
  twelve.resize(12);
  ASSERT_TRUE(ReadAs("DORINFO1.DEF", JoinCrLfLines(twelve)));
  door.minutesRemaining = -3;
  std::vector<std::string> back = WriteBack("DORINFO1.DEF");
  ASSERT_EQ(back.size(), 12u);
  EXPECT_EQ(back[11], "-3");
}

TEST_F(DorInfoTest, TheNodeComesFromTheFileName) {
  // A digit such as 3 is the node itself, and a name without one means node 1. Letters count on
  // from 11 in either case, so z is 11 + 25 = 36.
  struct Case { const char* name; int node; } cases[] = {
      {"DORINFO3.DEF", 3}, {"DORINFO.DEF", 1}, {"XDORINFO.DEF", 1}, {"dorinfo9.def", 9},
      // ENiGMA's names from node 10 on: 0, then the letters from node 11.
      {"DORINFO0.DEF", 10}, {"DORINFOa.DEF", 11}, {"DORINFOA.DEF", 11}, {"DORINFOz.DEF", 36},
  };
  for (const Case& c : cases) {
    ResetDoor();
    ASSERT_TRUE(ReadAs(c.name, JoinCrLfLines(DorInfoLines()))) << c.name;
    EXPECT_EQ(door.dropFileKind, DropFileKind::dorInfo) << c.name;
    EXPECT_EQ(door.nodeNumber, c.node) << c.name;
  }
}

TEST_F(DorInfoTest, PortRateAndGraphicsLines) {
  // The rate is the text before the first blank: LOCAL BAUD makes the caller local, LOCAL alone
  // yields no rate and leaves him remote. Of these graphics lines only 0 turns ANSI off; 2 and an
  // empty line leave it on.
  struct Case {
    const char* port; const char* rate; const char* graphics; bool local; const char* baud; bool ansi;
    const char* portBack;
  } cases[] = {
      {"COM0", "2400 BAUD,N,8,1", "1", true, "LOCAL", true, "COM0"},
      {"COM1", "LOCAL", "1", false, "", true, "COM1"},  // no blank: the rate is not taken
      {"LOCAL", "0 BAUD", "2", true, "LOCAL", true, "COM0"},
      {"COM2", "19200 BAUD,N,8,1", "0", false, "19200", false, "COM2"},
      {"COM2", "19200 BAUD,N,8,1", "", false, "19200", true, "COM2"},
      {"COM2", "LOCAL BAUD", "1", true, "LOCAL", true, "COM0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.rate);
    ResetDoor();
    std::vector<std::string> lines = DorInfoLines();
    lines[3] = c.port;
    lines[4] = c.rate;
    lines[9] = c.graphics;
    ASSERT_TRUE(ReadAs("DORINFO1.DEF", JoinCrLfLines(lines)));
    EXPECT_EQ(door.localMode, c.local);
    EXPECT_EQ(door.callerBaud, c.baud);
    EXPECT_EQ(door.ansiGraphics, c.ansi);
    std::vector<std::string> back = WriteBack("DORINFO1.DEF");
    EXPECT_EQ(back[3], c.portBack);
    EXPECT_EQ(back[4], c.rate);
    EXPECT_EQ(back[9], c.graphics);
  }
}

TEST_F(DorInfoTest, AShortPortLineIsAnIllegalFunctionCall) {
  // As far as the minutes left (line 12): a file that ends sooner is refused first.
  auto withPort = [](const std::string& port) {
    return JoinCrLfLines({"BBS", "SAM", "SYSOP", port, "", "", "JOHN", "", "", "", "", "30"});
  };
  for (const std::string& bytes : {withPort(""), withPort("C1"), withPort("  ")}) {
    // Without this, an entry from the round before could satisfy Logged.
    std::filesystem::remove(dir / "LINTEL.ERR");
    EXPECT_FALSE(ReadAs("DORINFO1.DEF", bytes));
    EXPECT_TRUE(Logged(kErrIllegalFunctionCall, 40)) << Read("LINTEL.ERR");
  }
}

TEST_F(DorInfoTest, UnlimitedNumbersGoBackAsRead) {
  std::vector<std::string> lines = DorInfoLines();
  lines[10] = "4294967295";
  lines[11] = "32768";
  ASSERT_TRUE(ReadAs("DORINFO1.DEF", JoinCrLfLines(lines)));
  EXPECT_EQ(door.minutesLeft, 32767);
  // Equal values mean the minutes did not change, so the text read, 32768, goes back; written as a
  // number it would be 32767 with a leading blank.
  door.minutesRemaining = door.minutesLeft;
  std::vector<std::string> back = WriteBack("DORINFO1.DEF");
  EXPECT_EQ(back[10], "4294967295");
  EXPECT_EQ(back[11], "32768");
}

// ENiGMA's DORINFO for nodes 10 and 11, as it writes them.
TEST_F(DorInfoTest, EnigmasFilesForNodesTenAndUpAreRead) {
  for (auto [name, node] : {std::pair{"DORINFO0.DEF", 10}, std::pair{"DORINFOa.DEF", 11}}) {
    ResetDoor();
    std::ifstream in(std::filesystem::path(HOURHOARD_SOURCE_DIR) / "tests/e2e/enigma" / name, std::ios::binary);
    // Braces, because with parentheses this would parse as a function declaration.
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened gives an empty string, so a missing fixture stops the test
    // here.
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_TRUE(ReadAs(name, bytes)) << name;
    EXPECT_EQ(door.dropFileKind, DropFileKind::dorInfo);
    EXPECT_EQ(door.nodeNumber, node) << name;
    EXPECT_EQ(door.userFullName, "John John");
    EXPECT_EQ(door.minutesLeft, 546);
    EXPECT_EQ(door.securityLevel, 30);
    door.minutesRemaining = 500;
    std::vector<std::string> back = WriteBack(name);
    ASSERT_EQ(back.size(), 13u);
    EXPECT_EQ(back[11], " 500");
  }
}

}  // namespace
