#include "dropfiles/door_sys.h"

#include "door/error_log.h"
#include "drop_file_fixture.h"
#include "door/time_accounting.h"
#include "dropfiles/drop_file_dispatch.h"

namespace {

// A DOOR.SYS as a BBS writes it, one comment per line.
std::vector<std::string> DoorSysLines() {
  return {
      "COM2:",              // 1 port
      "19200",              // 2 connect rate
      "8",                  // 3 data bits
      "3",                  // 4 node
      "38400",              // 5 port rate
      "Y",                  // 6 screen display
      "N",                  // 7 printer
      "Y",                  // 8 page bell
      "N",                  // 9 caller alarm
      "John Doe",           // 10 full name
      "Springfield, IL",    // 11 city
      "217-555-1212",       // 12 home phone
      "217-555-3434",       // 13 data phone
      "SECRET",             // 14 password
      "100",                // 15 security level
      "42",                 // 16 times on
      "01/31/96",           // 17 last call date
      "3600",               // 18 seconds left
      "60",                 // 19 minutes left
      "GR",                 // 20 graphics
      "24",                 // 21 screen length
      "Y",                  // 22 expert mode
      "1,2,3",              // 23 conferences
      "1",                  // 24 current conference
      "12/31/99",           // 25 expiration
      "17",                 // 26 user record
      "Z",                  // 27 protocol
      "5",                  // 28 uploads
      "9",                  // 29 downloads
      "120",                // 30 K today
      "2048",               // 31 K limit
      "04/01/70",           // 32 birth date
      "C:\\BBS\\MSGS",      // 33 user file path
      "C:\\BBS\\GEN",       // 34 BBS path
      "Sysop Sam",          // 35 sysop name
      "Johnny",             // 36 alias
      "00:00",              // 37 event time
      "Y",                  // 38 error corrected
      "N",                  // 39 ANSI in NG
      "Y",                  // 40 record locking
      "7",                  // 41 default colour
      "0",                  // 42 time credits
      "05/30/24",           // 43 last new-files scan
      "10:15",              // 44 time of this call
      "10:05",              // 45 time of last call
      "9999",               // 46 max daily files
      "2",                  // 47 files today
      "300",                // 48 K uploaded
      "900",                // 49 K downloaded
      "Nice guy",           // 50 comment
      "0",                  // 51 doors opened
      "12",                 // 52 messages left
  };
}

class DoorSysTest : public DropFileTest {
 protected:
  void ReadLines(const std::vector<std::string>& lines, const std::string& name = "DOOR.SYS") {
    Write(name, JoinCrLfLines(lines));
    door.dropFilePath = DosPath("DOOR.SYS");
    ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
  }
  // What comes back after the door kept the minutes as they were read.
  std::vector<std::string> WrittenBack() {
    door.minutesRemaining = door.minutesLeft;
    EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1);
    return LinesOf(Read("DOOR.SYS"));
  }
};

TEST_F(DoorSysTest, ReadsTheCallerAndWritesBackOnlyTheMinutes) {
  ReadLines(DoorSysLines());
  EXPECT_EQ(door.dropFileKind, DropFileKind::doorSys);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(door.callerBaud, "19200");
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.portBaud, "38400");
  EXPECT_TRUE(door.localEcho);
  EXPECT_FALSE(door.printerToggle);
  EXPECT_TRUE(door.pageBell);
  EXPECT_EQ(door.userFullName, "John Doe");
  EXPECT_EQ(door.userFirstName, "John");
  EXPECT_EQ(door.securityLevel, 100);
  EXPECT_EQ(door.timesOn, 42);
  EXPECT_EQ(door.lastCallDate, "01-31-96");
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_TRUE(door.ansiGraphics);
  EXPECT_EQ(door.userRecordNumber, 17);
  EXPECT_EQ(door.userAlias, "Johnny");
  EXPECT_TRUE(door.errorCorrected);
  EXPECT_EQ(door.logonTime, "10:15");
  EXPECT_EQ(door.logonMinute, 615);
  EXPECT_EQ(door.messagesLeft, 12);

  door.minutesRemaining = 35;  // a deposit of 10 after 15 minutes in the door
  ASSERT_EQ(Ends([&] { WriteDropFile(door); }), -1);
  std::vector<std::string> expected = DoorSysLines();
  expected[16] = "01-31-96";  // the date goes back as the door keeps it
  expected[18] = "35";
  EXPECT_EQ(Read("DOOR.SYS"), JoinCrLfLines(expected));
}

TEST_F(DoorSysTest, PortLineRules) {
  struct Case {
    const char* line1; const char* line2; int port; bool local; const char* baud; const char* back;
  } cases[] = {
      {"COM2:", "2400", 2, 0, "2400", "COM2:"},
      {"COM1", "2400", 1, 0, "2400", "COM1"},  // no colon, as some packages write it
      {"COM0:", "2400", 0, 1, "LOCAL", "COM0:"},
      {"LOCAL", "2400", 0, 1, "LOCAL", "COM0:"},
      {"local", "2400", 0, 1, "LOCAL", "COM0:"},
      {"COM16:", "2400", 0, 1, "LOCAL", "COM16:"},
      {"COM15:", "2400", 15, 0, "2400", "COM15:"},
      {"COM1:", "LOCAL", 1, 1, "LOCAL", "COM1:"},  // a local connect rate wins over a valid port
      {"COM99999999999:", "2400", 0, 1, "LOCAL", "COM99999999999:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1 + std::string(" / ") + c.line2);
    ResetDoor();
    std::vector<std::string> lines = DoorSysLines();
    lines[0] = c.line1;
    lines[1] = c.line2;
    ReadLines(lines);
    EXPECT_EQ(door.comPort, c.port);
    EXPECT_EQ(door.localMode, c.local);
    EXPECT_EQ(door.callerBaud, c.baud);
    std::vector<std::string> back = WrittenBack();
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(back[0], c.back);
    EXPECT_EQ(back[1], c.line2);  // the rate line is held as read
  }
}

TEST_F(DoorSysTest, FlagAndGraphicsLinesAreExact) {
  struct Case { const char* graphics; bool ansi; const char* back; } cases[] = {
      {"GR", true, "GR"}, {"gr", true, "GR"}, {"RIP", true, "RIP"}, {"NG", false, "NG"}, {"7E", false, "7E"}, {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphics);
    std::vector<std::string> lines = DoorSysLines();
    lines[19] = c.graphics;
    lines[5] = "y";  // only an upper-case Y is yes
    ReadLines(lines);
    EXPECT_EQ(door.ansiGraphics, c.ansi);
    EXPECT_FALSE(door.localEcho);
    std::vector<std::string> back = WrittenBack();
    EXPECT_EQ(back[19], c.back);
    EXPECT_EQ(back[5], "N");
  }
}

// What is no date (WWIV's "Never." for a first caller) goes back as it came.
TEST_F(DoorSysTest, LastCallDateIsCutToTwoDigitYears) {
  struct Case { const char* line; const char* date; } cases[] = {
      {"12/25/1995", "12-25-95"}, {"01/31/96", "01-31-96"}, {"12-25-26", "12-25-26"}, {"1", "1"}, {"", ""},
      {"Never.", "Never."}, {"01/31/9x", "01/31/9x"}, {"01.31.96", "01.31.96"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = DoorSysLines();
    lines[16] = c.line;
    ReadLines(lines);
    EXPECT_EQ(door.lastCallDate, c.date) << c.line;
    EXPECT_EQ(WrittenBack().at(16), c.date) << c.line;
  }
}

TEST_F(DoorSysTest, ShortFilesGoBackInTheirShortForm) {
  std::vector<std::string> lines = DoorSysLines();
  lines.resize(31);
  ReadLines(lines);
  EXPECT_EQ(door.birthDate, "");
  EXPECT_EQ(door.messagesLeft, 0);
  EXPECT_EQ(door.logonTime, "10:30");  // the clock stands in for the missing line 44
  EXPECT_EQ(door.logonMinute, 630);
  std::vector<std::string> back = WrittenBack();
  ASSERT_EQ(back.size(), 32u);
  EXPECT_EQ(back[31], "");

  lines = DoorSysLines();
  lines.resize(33);
  ReadLines(lines);
  EXPECT_EQ(WrittenBack().size(), 33u);

  lines = DoorSysLines();
  lines.resize(34);
  lines[33] = "";  // no line 34: lines 35 to 52 stay out
  ReadLines(lines);
  EXPECT_EQ(WrittenBack().size(), 33u);
}

// A BBS that leaves its directory lines empty still wrote all 52 lines, and
// gets all of them back.
TEST_F(DoorSysTest, AFullFileWithEmptyDirectoryLinesGoesBackWhole) {
  for (size_t empty : {32u, 33u}) {
    std::vector<std::string> lines = DoorSysLines();
    lines[empty] = "";
    ReadLines(lines);
    EXPECT_EQ(door.userAlias, "Johnny");
    std::vector<std::string> back = WrittenBack();
    lines[16] = "01-31-96";
    EXPECT_EQ(back, lines) << "line " << empty + 1 << " empty";
  }
}

TEST_F(DoorSysTest, NumbersTooBigForTheirFieldAreClampedAndGoBackAsRead) {
  std::vector<std::string> lines = DoorSysLines();
  lines[30] = "4294967295";  // unlimited K per day
  lines[18] = "32768";       // unlimited minutes
  lines[2] = "99999";        // held 16-bit number
  lines[45] = "-4294967295";
  lines[14] = "1E400";
  ReadLines(lines);
  EXPECT_EQ(door.dailyDownloadLimitK, 2147483647);
  EXPECT_EQ(door.minutesLeft, 32767);
  EXPECT_EQ(door.securityLevel, 2147483647);
  std::vector<std::string> back = WrittenBack();
  lines[16] = "01-31-96";
  EXPECT_EQ(back, lines);

  ReadLines(lines);
  door.minutesRemaining = 50;  // changed values are written as numbers
  door.dailyDownloadLimitK = 10;
  ASSERT_EQ(Ends([&] { WriteDropFile(door); }), -1);
  back = LinesOf(Read("DOOR.SYS"));
  EXPECT_EQ(back[18], "50");
  EXPECT_EQ(back[30], "10");
}

TEST_F(DoorSysTest, ReadsAnyLineEndAndCaseOnDisk) {
  std::vector<std::string> lines = DoorSysLines();
  std::string lfOnly;
  for (const std::string& line : lines) lfOnly += line + "\n";
  std::string mixed;
  for (size_t i = 0; i < lines.size(); ++i) mixed += lines[i] + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
  std::string noFinalEnd = JoinCrLfLines(lines);
  noFinalEnd.resize(noFinalEnd.size() - 2);
  std::string ctrlZ = JoinCrLfLines(lines) + "\x1a" + "garbage\r\n";
  for (const std::string& bytes : {lfOnly, mixed, noFinalEnd, ctrlZ}) {
    std::filesystem::remove(dir / "door.sys");
    Write("door.sys", bytes);  // a Linux BBS writes the name in lower case
    door.dropFilePath = DosPath("DOOR.SYS");
    ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
    EXPECT_EQ(door.messagesLeft, 12);
    EXPECT_EQ(door.comPort, 2);
    std::vector<std::string> expected = lines;
    expected[16] = "01-31-96";
    door.minutesRemaining = door.minutesLeft;
    ASSERT_EQ(Ends([&] { WriteDropFile(door); }), -1);
    EXPECT_EQ(Read("door.sys"), JoinCrLfLines(expected));  // replaced in place, CR LF
    EXPECT_FALSE(Exists("DOOR.SYS"));
  }
}

TEST_F(DoorSysTest, BlanksAroundValuesAreTrimmed) {
  std::vector<std::string> lines = DoorSysLines();
  lines[9] = "   John Doe  ";
  lines[23] = "  1";
  lines[17] = " 3600 ";
  ReadLines(lines);
  EXPECT_EQ(door.userFullName, "John Doe");
  std::vector<std::string> back = WrittenBack();
  EXPECT_EQ(back[9], "John Doe");
  EXPECT_EQ(back[17], "3600");
  EXPECT_EQ(back[23], "1");
}

// As far as the minutes left (line 19), with this line 1; a file that
// ends sooner is refused before line 1 is looked at.
std::string WithLineOne(const std::string& line1) {
  std::vector<std::string> lines(19, "");
  lines[0] = line1;
  lines[1] = "2400";
  return JoinCrLfLines(lines);
}

TEST_F(DoorSysTest, AShortLineOneIsAnIllegalFunctionCall) {
  for (const std::string& bytes : {WithLineOne("CO"), WithLineOne(""), WithLineOne("  C ")}) {
    std::filesystem::remove(dir / "LINTEL.ERR");
    Write("DOOR.SYS", bytes);
    door.dropFilePath = DosPath("DOOR.SYS");
    EXPECT_NE(Ends([&] { ReadDropFile(door); }), -1);
    EXPECT_TRUE(Logged(kErrIllegalFunctionCall, 30)) << Read("LINTEL.ERR");
    EXPECT_EQ(Read("DOOR.SYS"), bytes);  // the reader never touches the file
  }
}

TEST_F(DoorSysTest, BadBytesNeverCrashTheReaderOrWriter) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  std::string longLines = "COM1:\r\n";
  for (int i = 0; i < 60; ++i) longLines += std::string(5000, static_cast<char>('0' + i % 10)) + "\r\n";
  std::string overlong = JoinCrLfLines(DoorSysLines()) + JoinCrLfLines(DoorSysLines());
  for (const std::string& bytes : {binary, longLines, overlong, std::string("COM\0\0\0\xff", 7)}) {
    Write("DOOR.SYS", bytes);
    ResetDoor();
    door.dropFilePath = DosPath("DOOR.SYS");
    if (Ends([&] { ReadDropFile(door); }) != -1) continue;  // an orderly error is fine too
    EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1);
    EXPECT_LE(LinesOf(Read("DOOR.SYS")).size(), 52u);
  }
}

std::string Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(HOURHOARD_SOURCE_DIR) / "tests/e2e" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ENiGMA's line 44 is a 12-hour time without am or pm: the reading nearest
// before now counts. A 24-hour time reads the same as before.
TEST_F(DoorSysTest, ALogonTimeWithoutAmOrPmIsTheLatestOneBeforeNow) {
  struct Case { const char* logon; int hour, minute; int used; } cases[] = {
      {"03:33", 15, 40, 7},  {"03:33", 3, 40, 7},   {"12:10", 0, 20, 10}, {"12:10", 12, 20, 10},
      {"11:50", 0, 5, 15},   {"15:33", 15, 40, 7},  {"00:10", 0, 20, 10}, {"10:15", 10, 30, 15},
      {"23:55", 0, 5, 10},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = DoorSysLines();
    lines[43] = c.logon;
    clock.now = {2027, 1, 2, c.hour, c.minute, 0};
    ReadLines(lines);
    EXPECT_EQ(CountMinutesNow(door, ClockMinuteOfDay(door)).minutesUsed, c.used) << c.logon << " at " << c.hour << ":" << c.minute;
    EXPECT_EQ(WrittenBack().at(43), c.logon);
  }
  Write("DOOR.SYS", Fixture("enigma/DOOR.SYS"));
  ResetDoor();
  clock.now = {2025, 3, 14, 15, 40, 0};
  door.dropFilePath = DosPath("DOOR.SYS");
  ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
  EXPECT_EQ(CountMinutesNow(door, ClockMinuteOfDay(door)).minutesUsed, 7);
}

// Synchronet takes line 42 back as the caller's minute bank, from its copy
// of the caller on this node: a call that moved nothing gives it back empty
// there, and as read anywhere else.
TEST_F(DoorSysTest, LineFortyTwoGoesBackEmptyUnderSynchronetWhenNothingMoved) {
  struct Case { const char* variable; const char* line42; } cases[] = {
      {nullptr, "30"}, {"SBBSCTRL", ""}, {"SBBSNODE", ""}, {"SBBSNNUM", ""}, {"PCBNODE", "30"},
  };
  for (const Case& c : cases) {
    ResetDoor();
    if (c.variable != nullptr) door.platform.environment[c.variable] = "1";
    Write("DOOR.SYS", Fixture("synchronet/DOOR.SYS"));
    door.dropFilePath = DosPath("DOOR.SYS");
    ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
    EXPECT_EQ(door.timeCredits, 30);
    std::vector<std::string> back = WrittenBack();
    ASSERT_EQ(back.size(), 52u);
    EXPECT_EQ(back[41], c.line42) << (c.variable ? c.variable : "no Synchronet");
    EXPECT_EQ(back[18], "60");
  }
}

}  // namespace
