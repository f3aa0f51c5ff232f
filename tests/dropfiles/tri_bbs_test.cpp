/*
 * Checks that TRIBBS.SYS is read into the door and written back as exactly 18 lines, whether the
 * file had more or fewer. A test edits the sample lines, reads them with ReadAs, sets the minutes
 * remaining and compares the lines from WriteBack. The cases dwell on values that change on the
 * way: rates of zero, blanks around names and flags, and sysop names that replace the configured
 * ones.
 */
#include "dropfiles/tri_bbs.h"

#include "drop_file_fixture.h"

namespace {

// A TRIBBS.SYS as a BBS writes it, one comment per line.
std::vector<std::string> TriBbsLines() {
  return {
      "17",                // 1 user record
      "John Doe",          // 2 name
      "SECRET",            // 3 password
      "100",               // 4 level
      "N",                 // 5 expert
      "Y",                 // 6 ANSI
      "60",                // 7 minutes left
      "217-555-1212",      // 8 phone
      "Springfield, IL",   // 9 city
      "04/01/70",          // 10 birth date
      "3",                 // 11 node
      "2",                 // 12 port
      "19200",             // 13 connect rate
      "38400",             // 14 port rate
      "RTS/CTS",           // 15 held
      "Y",                 // 16 error corrected
      "The Hourglass",     // 17 BBS name
      "Sam Sysop",         // 18 sysop name
  };
}

// Gives the door configured sysop names before each test, to show when the names in the file
// replace them and when they stay.
class TriBbsTest : public DropFileTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, so that it cannot overwrite the names set here.
    DropFileTest::SetUp();
    door.sysopFirstName = "CONFIG";
    door.sysopLastName = "NAME";
    door.sysopFullName = "CONFIG NAME";
  }
};

TEST_F(TriBbsTest, RoundTripChangesOnlyTheMinutes) {
  std::vector<std::string> lines = TriBbsLines();
  lines.push_back("an extra line some packages add");
  ASSERT_TRUE(ReadAs("TRIBBS.SYS", JoinCrLfLines(lines)));
  EXPECT_EQ(door.dropFileKind, DropFileKind::triBbs);
  EXPECT_EQ(door.userFirstName, "John");
  EXPECT_TRUE(door.ansiDetected);
  EXPECT_TRUE(door.ansiGraphics);  // else the bank turns every caller away
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.callerBaud, "19200");
  EXPECT_EQ(door.portBaud, "38400");
  EXPECT_TRUE(door.errorCorrected);
  EXPECT_EQ(door.dropBbsName, "The Hourglass");
  EXPECT_EQ(door.sysopFullName, "Sam Sysop");
  EXPECT_EQ(door.sysopFirstName, "Sam");
  EXPECT_EQ(door.sysopLastName, "Sysop");
  EXPECT_EQ(door.timesOn, 1);
  EXPECT_EQ(door.lastCallDate, "01-01-80");
  EXPECT_EQ(door.logonMinute, 630);

  door.minutesRemaining = 35;
  std::vector<std::string> expected = TriBbsLines();
  expected[6] = "35";
  EXPECT_EQ(WriteBack("TRIBBS.SYS"), expected);
}

TEST_F(TriBbsTest, RatesOfZeroMeanLocal) {
  // A port rate of "0" takes over the caller's rate, so "38400" with "0" goes back as "38400"
  // twice. The caller's rate alone decides on a local call: "0" with port rate "57600" is local,
  // yet the port rate stays. "LOCAL" goes back as "0".
  struct Case {
    const char* caller; const char* port; const char* baud; const char* portBaud; const char* callerBack;
    const char* portBack;
  } cases[] = {
      {"0", "0", "LOCAL", "LOCAL", "0", "0"},
      {"38400", "0", "38400", "38400", "38400", "38400"},
      {"0", "57600", "LOCAL", "57600", "0", "57600"},
      {"0 ", "0", "0 ", "0 ", "0 ", "0 "},  // lines are taken untrimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caller) + "/" + c.port);
    // Without this, a local flag set by one case could carry over into the next.
    ResetDoor();
    std::vector<std::string> lines = TriBbsLines();
    lines[12] = c.caller;
    lines[13] = c.port;
    ASSERT_TRUE(ReadAs("TRIBBS.SYS", JoinCrLfLines(lines)));
    EXPECT_EQ(door.callerBaud, c.baud);
    EXPECT_EQ(door.portBaud, c.portBaud);
    EXPECT_EQ(door.localMode, std::string(c.baud) == "LOCAL");
    door.minutesRemaining = door.minutesLeft;
    std::vector<std::string> back = WriteBack("TRIBBS.SYS");
    EXPECT_EQ(back[12], c.callerBack);
    EXPECT_EQ(back[13], c.portBack);
  }
}

TEST_F(TriBbsTest, NamesAreTakenAsTheyStand) {
  std::vector<std::string> lines = TriBbsLines();
  lines[1] = "  John Doe";
  lines[4] = "  Y ";
  lines[5] = " N";
  lines[17] = "  Sam  ";
  ASSERT_TRUE(ReadAs("TRIBBS.SYS", JoinCrLfLines(lines)));
  EXPECT_EQ(door.userFullName, "  John Doe");
  // The first name is the text before the first blank, and this name starts with a blank.
  EXPECT_EQ(door.userFirstName, "");
  EXPECT_EQ(door.expertMode, "Y");
  EXPECT_FALSE(door.ansiDetected);
  EXPECT_FALSE(door.ansiGraphics);
  EXPECT_EQ(door.sysopFullName, "Sam");  // one word: the configured names stay
  EXPECT_EQ(door.sysopFirstName, "CONFIG");
  EXPECT_EQ(door.sysopLastName, "NAME");
  door.ansiDetected = true;  // terminal detection found ANSI after all
  door.minutesRemaining = 60;
  std::vector<std::string> back = WriteBack("TRIBBS.SYS");
  EXPECT_EQ(back[1], "  John Doe");
  EXPECT_EQ(back[4], "Y");
  EXPECT_EQ(back[5], "Y");
  EXPECT_EQ(back[17], "Sam");
}

TEST_F(TriBbsTest, AShortFileIsWrittenBackWithAll18Lines) {
  std::vector<std::string> lines = TriBbsLines();
  lines.resize(12);
  ASSERT_TRUE(ReadAs("TRIBBS.SYS", JoinCrLfLines(lines)));
  EXPECT_EQ(door.callerBaud, "");
  // A missing rate is not "0" and so does not make the call local, whereas SFDOORS.DAT treats an
  // empty rate as local.
  EXPECT_FALSE(door.localMode);
  door.minutesRemaining = 60;
  std::vector<std::string> back = WriteBack("TRIBBS.SYS");
  // The missing lines are filled in, so the file grows from 12 to 18 lines; a flag that was never
  // read goes back as "N".
  ASSERT_EQ(back.size(), 18u);
  EXPECT_EQ(back[15], "N");
  EXPECT_EQ(back[17], "");  // an empty line 18 is an empty sysop name, as read
}

}  // namespace
