/*
 * Checks that a CALLINFO.BBS is read into the door's fields and written back with its other lines
 * preserved. Each test starts from the same 36-line sample, alters it where needed, and passes it
 * to ReadAs as CR LF text. The fields are then compared, and the tests that go on to WriteBack set
 * the minutes first, because those are what the door changes. Damaged files must make ReadAs fail
 * instead.
 */
#include "dropfiles/call_info.h"

#include "door/error_log.h"
#include "drop_file_fixture.h"

namespace {

// A CALLINFO.BBS as a BBS writes it, one comment per line.
std::vector<std::string> CallInfoLines() {
  return {
      "JOHN DOE",            // 1 name
      "3",                   // 2 rate code: 9600
      "SPRINGFIELD, IL",     // 3 city
      "100",                 // 4 level
      "60",                  // 5 minutes left
      "COLOR",               // 6 graphics
      "SECRET",              // 7 password
      "17",                  // 8 user record
      "5",                   // 9 minutes used
      "10:05",               // 10 held
      "10:15 06/01/24",      // 11 logon time
      "1,2,3",               // 12 conferences
      "2",                   // 13 files today
      "2048",                // 14 K limit
      "120",                 // 15 K today
      "4294967295",          // 16 held 32-bit: unlimited
      "217-555-1212",        // 17 phone
      "01/31/96 12:00",      // 18 last call
      "N",                   // 19 expert
      "Z",                   // 20 protocol
      "05/30/24",            // 21 last scan
      "42",                  // 22 times on
      "24",                  // 23 screen length
      "0",                   // 24 held
      "5",                   // 25 uploads
      "9",                   // 26 downloads
      "8  { N81 }",          // 27 held
      "REMOTE",              // 28 held: LOCAL or not
      "COM2",                // 29 port
      "04/01/70",            // 30 birth date
      "38400",               // 31 port rate
      "FALSE",               // 32 held
      "MNP5",                // 33 error correction
      "Normal Connection",   // 34 held
      "3",                   // 35 node
      "0",                   // 36 held
  };
}

using CallInfoTest = DropFileTest;

TEST_F(CallInfoTest, RoundTripChangesOnlyTheMinutes) {
  ASSERT_TRUE(ReadAs("CALLINFO.BBS", JoinCrLfLines(CallInfoLines())));
  EXPECT_EQ(door.dropFileKind, DropFileKind::callInfo);
  EXPECT_EQ(door.userFullName, "JOHN DOE");
  EXPECT_EQ(door.userFirstName, "JOHN");
  EXPECT_EQ(door.callerBaud, "9600");
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(door.securityLevel, 100);
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_TRUE(door.ansiGraphics);
  EXPECT_EQ(door.logonTime, "10:15");
  // Minutes since midnight: 10 * 60 + 15 = 615.
  EXPECT_EQ(door.logonMinute, 615);
  // The time after the date is dropped and the slashes become dashes.
  EXPECT_EQ(door.lastCallDate, "01-31-96");
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.portBaud, "38400");
  EXPECT_TRUE(door.errorCorrected);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_TRUE(door.localEcho);

  // These differ from the 60 and 5 in the sample, so the write-back must replace both lines to
  // pass.
  door.minutesRemaining = 35;
  door.minutesUsed = 25;
  std::vector<std::string> expected = CallInfoLines();
  expected[4] = "35";
  expected[8] = "25";
  // Comparing the whole list also proves that the held lines, which have no door field checked
  // here, come back unchanged.
  EXPECT_EQ(WriteBack("CALLINFO.BBS"), expected);
}

TEST_F(CallInfoTest, RateCodesGoBothWays) {
  struct Case {
    const char* code; const char* line28; const char* line29; const char* baud; bool local; const char* back;
  } cases[] = {
      {"0", "REMOTE", "COM2", "2400", 0, "0"},   {"1", "REMOTE", "COM2", "300", 0, "1"},
      {"2", "REMOTE", "COM2", "1200", 0, "2"},   {"3", "REMOTE", "COM2", "9600", 0, "3"},
      {"4", "REMOTE", "COM2", "19200", 0, "4"},  {"5", "REMOTE", "COM2", "LOCAL", 1, "5"},
      {"6", "REMOTE", "COM2", "6", 0, "6"},      {"14400", "REMOTE", "COM2", "14400", 0, "14400"},
      {"0", "Local", "COM2", "LOCAL", 1, "5"},   {"0", "REMOTE", "COM0", "LOCAL", 1, "5"},
      {"0", "REMOTE", "COM16", "LOCAL", 1, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.line28 + " " + c.line29);
    // Each case needs a fresh door, or a result left by the case before could satisfy the checks.
    ResetDoor();
    std::vector<std::string> lines = CallInfoLines();
    lines[1] = c.code;
    lines[27] = c.line28;
    lines[28] = c.line29;
    ASSERT_TRUE(ReadAs("CALLINFO.BBS", JoinCrLfLines(lines)));
    EXPECT_EQ(door.callerBaud, c.baud);
    EXPECT_EQ(door.localMode, c.local);
    door.minutesRemaining = door.minutesLeft;
    std::vector<std::string> back = WriteBack("CALLINFO.BBS");
    EXPECT_EQ(back[1], c.back);
    // Only the rate code reflects the local decision; the lines that led to it keep their text,
    // down to the case of "Local".
    EXPECT_EQ(back[27], c.line28);
    EXPECT_EQ(back[28], c.line29);
  }
}

TEST_F(CallInfoTest, ShortFilesAreWrittenBackWithAll36Lines) {
  std::vector<std::string> lines = CallInfoLines();
  lines.resize(30);
  ASSERT_TRUE(ReadAs("CALLINFO.BBS", JoinCrLfLines(lines)));
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.callerBaud, "9600");
  EXPECT_EQ(door.portBaud, "");
  EXPECT_EQ(door.nodeNumber, 1);
  EXPECT_FALSE(door.errorCorrected);
  door.minutesRemaining = 60;
  door.minutesUsed = 5;
  std::vector<std::string> back = WriteBack("CALLINFO.BBS");
  ASSERT_EQ(back.size(), 36u);
  std::vector<std::string> expected = lines;
  for (const char* tail : {"", "", "", "", "1", ""}) expected.push_back(tail);
  EXPECT_EQ(back, expected);
}

TEST_F(CallInfoTest, APortLineTooShortToCutIsAnIllegalFunctionCall) {
  std::vector<std::string> lines = CallInfoLines();
  lines.resize(28);
  EXPECT_FALSE(ReadAs("CALLINFO.BBS", JoinCrLfLines(lines)));
  EXPECT_TRUE(Logged(kErrIllegalFunctionCall, 20)) << Read("LINTEL.ERR");
  // Without this, the entry logged by the first failure would satisfy the second check too.
  std::filesystem::remove(dir / "LINTEL.ERR");
  lines = CallInfoLines();
  // This time the line exists but has only two characters, and it must fail with the same error as
  // a missing one.
  lines[28] = "C2";
  EXPECT_FALSE(ReadAs("CALLINFO.BBS", JoinCrLfLines(lines)));
  EXPECT_TRUE(Logged(kErrIllegalFunctionCall, 20));
  // An empty file is refused as well, though which error it logs is not checked.
  EXPECT_FALSE(ReadAs("CALLINFO.BBS", ""));
}

}  // namespace
