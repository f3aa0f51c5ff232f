/*
 * Checks that SFDOORS.DAT is read into the door and written back line by line. ReadAs puts a text
 * in place and reads it, the test changes the minutes, and WriteBack returns the lines that
 * result. Lines marked as held in the sample must come back as they were read, while the minutes,
 * the rate and the error-correction flag are written from the door's fields.
 */
#include "dropfiles/sf_doors.h"

#include "drop_file_fixture.h"
#include "dropfiles/drop_file_text.h"

namespace {

// An SFDOORS.DAT as a BBS writes it, one comment per line.
std::vector<std::string> SfDoorsLines() {
  return {
      "17",                // 1 user record
      "JOHN DOE",          // 2 name
      "SECRET",            // 3 password
      "JOHN",              // 4 first name
      "2400",              // 5 rate
      "2",                 // 6 port
      "60",                // 7 minutes left
      "36900",             // 8 held: seconds now
      "C:\\SF\\",          // 9 held: BBS path
      "TRUE",              // 10 ANSI
      "100",               // 11 level
      "5",                 // 12 uploads
      "9",                 // 13 downloads
      "90",                // 14 minutes allowed
      "33300",             // 15 logon second
      "30",                // 16 extra minutes
      "FALSE",             // 17 held
      "FALSE",             // 18 held
      "FALSE",             // 19 held
      "0",                 // 20 held
      "TRUE",              // 21 error corrected
      "C:\\SF\\FILES",     // 22 held
      "C:\\SF\\MSGS",      // 23 held
      "3",                 // 24 node
      "4294967295",        // 25 held 32-bit: unlimited
      "2",                 // 26 files today
      "2048",              // 27 K limit
      "120",               // 28 K today
      "300",               // 29 K uploaded
      "900",               // 30 K downloaded
      "217-555-1212",      // 31 phone
      "SPRINGFIELD, IL",   // 32 city
      "FALSE",             // 33 held
  };
}

using SfDoorsTest = DropFileTest;

TEST_F(SfDoorsTest, RoundTripSettlesTheMovedMinutesOnLines7And16) {
  ASSERT_TRUE(ReadAs("SFDOORS.DAT", JoinCrLfLines(SfDoorsLines())));
  EXPECT_EQ(door.dropFileKind, DropFileKind::sfDoors);
  EXPECT_EQ(door.userRecordNumber, 17);
  EXPECT_EQ(door.userFirstName, "JOHN");
  EXPECT_EQ(door.callerBaud, "2400");
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_TRUE(door.ansiGraphics);
  EXPECT_TRUE(door.ansiDetected);
  EXPECT_EQ(door.minutesAllowed, 90);
  // 33300 seconds are 555 minutes, or 9:15; the hour gets no leading zero.
  EXPECT_EQ(door.logonTime, "9:15");
  EXPECT_EQ(door.logonMinute, 630);  // the accounting counts from the door's start
  EXPECT_EQ(door.lastCallDate, "06-01-24");
  EXPECT_TRUE(door.errorCorrected);
  EXPECT_EQ(door.nodeNumber, 3);
  // The sample has no line for a call count or a last call date, so the reader has to supply both.
  EXPECT_EQ(door.timesOn, 1);

  struct Case { int16_t timeAdjust; const char* line16; } cases[] = {{0, "30"}, {10, "20"}, {-5, "35"}, {45, "-15"}};
  // The file is read once for all cases, so a write must not alter the 30 extra minutes kept in
  // the door. If it did, the case after a deposit of 10 would start from 20.
  for (const Case& c : cases) {
    door.timeAdjust = c.timeAdjust;
    door.minutesRemaining = static_cast<int16_t>(60 - c.timeAdjust);
    std::vector<std::string> expected = SfDoorsLines();
    expected[6] = std::to_string(60 - c.timeAdjust);
    expected[15] = c.line16;
    EXPECT_EQ(WriteBack("SFDOORS.DAT"), expected) << c.timeAdjust;
  }
}

TEST_F(SfDoorsTest, LocalRatesFlagsAndSeconds) {
  // Rates "0", "" and "LOCAL" all mean a local call. Seconds are cut to whole minutes, so 86399 is
  // 23:59, and an empty line counts as midnight.
  struct Case {
    const char* rate; const char* ansi; const char* ec; const char* seconds; const char* baud; bool ansiFlag;
    const char* logon;
  } cases[] = {
      {"0", "true", "True", "3600", "LOCAL", true, "1:0"},
      {"", "FALSE", "FALSE", "0", "LOCAL", false, "0:0"},
      {"14400", "TRUE", "no", "86399", "14400", true, "23:59"},
      {"LOCAL", "TRUE", "TRUE", "", "LOCAL", true, "0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Clears what the previous case read, so that its flags cannot pass for this one's.
    ResetDoor();
    std::vector<std::string> lines = SfDoorsLines();
    lines[4] = c.rate;
    lines[9] = c.ansi;
    lines[20] = c.ec;
    lines[14] = c.seconds;
    ASSERT_TRUE(ReadAs("SFDOORS.DAT", JoinCrLfLines(lines)));
    EXPECT_EQ(door.callerBaud, c.baud);
    EXPECT_EQ(door.localMode, std::string(c.baud) == "LOCAL");
    EXPECT_EQ(door.ansiGraphics, c.ansiFlag);
    EXPECT_EQ(door.logonTime, c.logon);
    door.minutesRemaining = door.minutesLeft;
    std::vector<std::string> back = WriteBack("SFDOORS.DAT");
    // A local call goes back as "0" however it was written, even when the line was empty.
    EXPECT_EQ(back[4], std::string(c.baud) == "LOCAL" ? "0" : c.rate);
    EXPECT_EQ(back[9], c.ansi);  // held as read
    // Unlike the ANSI line, this one is rewritten: "True" becomes "TRUE" and "no" becomes "FALSE".
    EXPECT_EQ(back[20], UpperCased(c.ec) == "TRUE" ? "TRUE" : "FALSE");
  }
}

TEST_F(SfDoorsTest, AShortFileGoesBackJustAsShort) {
  std::vector<std::string> lines = SfDoorsLines();
  lines.resize(32);
  ASSERT_TRUE(ReadAs("SFDOORS.DAT", JoinCrLfLines(lines)));
  door.minutesRemaining = 60;
  EXPECT_EQ(WriteBack("SFDOORS.DAT"), lines);
}

}  // namespace
