/*
 * Checks that a call is read from PCBOARD.SYS, PCBOARD.DAT and the caller's 400-byte user record,
 * and that a session goes back into the first and last of these without disturbing other bytes. A
 * test builds a BBS directory with MakeBbs, reads it into the shared door, changes fields as a
 * session would, writes, and compares the files with expected bytes. Run gives std::nullopt when
 * the call returns normally and the exit code when the door ends instead. The read has to come
 * before the write, since the write works from what the read left in door.
 */
#include "dropfiles/pcboard_sys.h"

#include <random>
#include <set>

#include "dropfiles/pcboard_fixture.h"
#include "dropfiles/pcboard_user_file.h"

namespace {

// Keeps the user file's starting contents in users, so that a test can show the neighbouring
// records came through a session unchanged.
class PcboardSysTest : public PcboardFilesTest {
 protected:
  // A BBS directory: PCBOARD.SYS, PCBOARD.DAT naming MAIN\USERS, and a user
  // file of three records with the caller in the second.
  void MakeBbs(const std::string& pcboardSys = SamplePcboardSys()) {
    WriteFile("pcboard.sys", pcboardSys);
    // The DOS path MAIN\USERS has to lead to main/users, so reading depends on a lookup that copes
    // with backslashes and with letter case.
    WriteFile("pcboard.dat", SamplePcboardDat("MAIN\\USERS"));
    // An existing directory is no error here, which lets tests call MakeBbs again in a loop.
    std::filesystem::create_directory(dir / "main");
    // A different character for each record makes a write to the wrong record show up in the
    // comparison.
    users = SampleUserRecord('a') + SampleUserRecord('\xb2') + SampleUserRecord('c');
    WriteFile("main/users", users);
    door.dropFilePath = "PCBOARD.SYS";
  }
  // Record numbers count from 1, so record 2 starts at (2 - 1) * 400 = 400.
  std::string CallerRecord() const { return ReadFile("main/users").substr(400, 400); }

  std::string users;
};

TEST_F(PcboardSysTest, ReadsTheCallFromAllThreeFiles) {
  MakeBbs();
  ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
  EXPECT_EQ(door.dropFileKind, DropFileKind::pcboardSys);
  EXPECT_TRUE(door.localEcho);
  EXPECT_FALSE(door.printerToggle);
  EXPECT_TRUE(door.pageBell);
  EXPECT_FALSE(door.callerAlarm);
  EXPECT_EQ(door.sysopNextFlag, "");
  EXPECT_TRUE(door.errorCorrected);
  EXPECT_EQ(door.graphicsText, "Y");
  EXPECT_TRUE(door.ansiGraphics);
  EXPECT_EQ(door.nodeChatFlag, "U");
  EXPECT_EQ(door.portBaud, "38400");
  EXPECT_EQ(door.callerBaud, "14400");
  EXPECT_EQ(door.userRecordNumber, 2);
  EXPECT_EQ(door.userFirstName, "JOHN");
  EXPECT_EQ(door.userPassword, "SECRET");
  // Minutes since midnight: 13 * 60 + 50 = 830, the same moment as logonTime below.
  EXPECT_EQ(door.logonMinute, 830);
  EXPECT_EQ(door.minutesUsed, 17);
  EXPECT_EQ(door.logonTime, "13:50");
  EXPECT_EQ(door.minutesAllowed, 90);
  // The conference is kept as the raw byte with value 3, not as the digit "3".
  EXPECT_EQ(door.currentConference, "\x03");
  EXPECT_EQ(door.userLanguage, "ENG ");
  EXPECT_EQ(door.userFullName, "JOHN DOE");
  // 90 minutes allowed less 17 used leaves 73.
  EXPECT_EQ(door.minutesLeft, 73);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.pcbDatPath, "PCBOARD.DAT");
  EXPECT_EQ(door.pcbUsersPath, "MAIN\\USERS");
  EXPECT_EQ(door.userCity, "SPRINGFIELD IL");
  EXPECT_EQ(door.dataPhone, "555-0100");
  EXPECT_EQ(door.homePhone, "555-0199");
  // This date is turned round to MM-DD-YY, while the last scan and expiration dates stay as
  // YYMMDD.
  EXPECT_EQ(door.lastCallDate, "01-31-96");
  EXPECT_EQ(door.expertMode, "Y");
  EXPECT_EQ(door.defaultProtocol, "Z");
  EXPECT_EQ(door.lastScanDate, "960130");
  EXPECT_EQ(door.securityLevel, 50);
  EXPECT_EQ(door.timesOn, 321);
  EXPECT_EQ(door.screenLength, 23);
  EXPECT_EQ(door.uploadCount, 12);
  EXPECT_EQ(door.downloadCount, -2);
  // Unlike the city, the comment keeps its leading blanks and its padding to 30 characters.
  EXPECT_EQ(door.userComment, Padded("  likes doors", 30));
  EXPECT_EQ(door.minutesUsedToday, 44);
  EXPECT_EQ(door.expirationDate, "960315");
}

// A session that deposits 15 minutes and has the sysop raise the level:
// only the fields the door hands back change, in the caller's record only.
TEST_F(PcboardSysTest, SessionWritesBackOnlyTheNamedFields) {
  // A PCBOARD.SYS may be longer than 128 bytes; the 16 extra bytes of the second size must survive
  // the write.
  for (size_t length : {128u, 144u}) {
    SCOPED_TRACE(length);
    std::string original = SamplePcboardSys() + std::string(length - 128, '\x9c');
    MakeBbs(original);
    ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
    door.timeAdjust = 15;
    door.minutesUsed = 19;                         // two minutes in the door
    // 73 - 2 - 15 = 56, the value expected at offset 109 below.
    door.minutesRemaining = door.minutesLeft - 2 - 15;
    door.securityLevel += 1;
    ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);

    std::string expected = original;
    Put(expected, 54, Int16Bytes(19));
    Put(expected, 109, Int16Bytes(56));
    EXPECT_EQ(ReadFile("pcboard.sys"), expected);
    std::string record = SampleUserRecord('\xb2');
    // Level 50 raised by 1 is 51, or 0x33. The deposit leaves no trace in the user record.
    Put(record, 107, "\x33");
    EXPECT_EQ(ReadFile("main/users"), users.substr(0, 400) + record + users.substr(800));
    EXPECT_FALSE(Exists("LINTEL.ERR"));
  }
}

// A two-character flag counts as on only when it is "-1", and goes back as "-1" or " 0" whatever
// was stored. The character at offset 11 becomes "N" for values such as "7" or "y". The language
// at offset 80 moves to the left of its four bytes, but four zero bytes stay zero.
TEST_F(PcboardSysTest, FlagsAndCharactersGoBackInTheirNormalForm) {
  // The stored bytes are put at offset before the read, during changes the door between read and
  // write, and written is what must then stand at offset.
  struct Case {
    size_t offset;
    std::string stored;
    std::function<void(DoorContext&)> during;
    std::string written;
  } cases[] = {
      {0, "00", [](DoorContext&) {}, " 0"},
      {0, " 1", [](DoorContext&) {}, " 0"},  // only -1 is on
      {0, "-1", [](DoorContext& d) { d.localEcho = false; }, " 0"},
      {2, " 0", [](DoorContext& d) { d.printerToggle = true; }, "-1"},
      {6, "-1", [](DoorContext& d) { d.callerAlarm = false; }, " 0"},
      {11, "7", [](DoorContext&) {}, "N"},
      {11, "y", [](DoorContext&) {}, "N"},
      {8, " ", [](DoorContext&) {}, " "},
      {8, " ", [](DoorContext& d) { d.sysopNextFlag = "N"; }, "N"},
      {8, "X", [](DoorContext&) {}, "X"},
      {80, " FR ", [](DoorContext&) {}, "FR  "},
      {80, std::string(4, '\0'), [](DoorContext&) {}, std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SCOPED_TRACE(c.stored);
    std::string original = SamplePcboardSys();
    Put(original, c.offset, c.stored);
    MakeBbs(original);
    ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
    // The sample already holds 73 minutes left and 17 used, so writing these same values leaves
    // the field under test as the only possible difference.
    door.minutesRemaining = door.minutesLeft;
    door.minutesUsed = 17;
    c.during(door);
    ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);
    std::string expected = original;
    Put(expected, c.offset, c.written);
    EXPECT_EQ(ReadFile("pcboard.sys"), expected);
  }
}

TEST_F(PcboardSysTest, ConnectRateDecidesWhetherTheDoorRuns) {
  std::string local = SamplePcboardSys();
  // The rate is upper-cased on reading. A local call still keeps the port number from the file.
  Put(local, 18, "Local");
  MakeBbs(local);
  ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
  EXPECT_EQ(door.callerBaud, "LOCAL");
  EXPECT_EQ(door.comPort, 2);

  // No connect rate: the door ends at once without a word and touches nothing.
  std::string none = SamplePcboardSys();
  Put(none, 18, "     ");
  MakeBbs(none);
  // With PCBOARD.DAT gone, reading past the rate would end in exit code 1 and a log entry. Exit
  // code 0 and no log therefore show that the rate is checked first.
  std::filesystem::remove(dir / "pcboard.dat");
  EXPECT_EQ(Run([&] { ReadPcboardSys(door); }), 0);
  EXPECT_FALSE(Exists("LINTEL.ERR"));
  EXPECT_EQ(ReadFile("pcboard.sys"), none);
  EXPECT_EQ(ReadFile("main/users"), users);
}

TEST_F(PcboardSysTest, PcbdatVariableOverridesTheDropFileDirectory) {
  MakeBbs();
  std::filesystem::create_directory(dir / "other");
  WriteFile("other/pcboard.dat", SamplePcboardDat("OTHER\\USERS"));
  // The caller is record 2, so the other user file needs two records. Its city differs from the
  // one in main/users, which shows which file was read.
  std::string record = SampleUserRecord(' ');
  Put(record, 25, Padded("ELSEWHERE", 24));
  WriteFile("other/users", record + record);
  // The variable names the file itself, not its directory.
  door.platform.environment["PCBDAT"] = "other/PCBOARD.DAT";
  ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
  EXPECT_EQ(door.pcbDatPath, "other/PCBOARD.DAT");
  EXPECT_EQ(door.pcbUsersPath, "OTHER\\USERS");
  EXPECT_EQ(door.userCity, "ELSEWHERE");
}

TEST_F(PcboardSysTest, BadFilesEndTheDoorThroughTheErrorLog) {
  // A missing file is logged as 53, one that ends too early as 62 and an impossible record number
  // as 63. The location tells the step: 50 for PCBOARD.SYS, 60 for PCBOARD.DAT, 70 for the user
  // record.
  struct Case {
    const char* what;
    std::function<void(PcboardSysTest&)> spoil;
    int errorNumber;
    int location;
  } cases[] = {
      {"no PCBOARD.SYS", [](PcboardSysTest& t) { std::filesystem::remove(t.dir / "pcboard.sys"); }, 53, 50},
      {"short PCBOARD.SYS", [](PcboardSysTest& t) { t.WriteFile("pcboard.sys", SamplePcboardSys().substr(0, 60)); },
       62, 50},
      {"no PCBOARD.DAT", [](PcboardSysTest& t) { std::filesystem::remove(t.dir / "pcboard.dat"); }, 53, 60},
      {"118 lines", [](PcboardSysTest& t) { t.WriteFile("pcboard.dat", SamplePcboardDat("MAIN\\USERS", 118)); }, 62,
       60},
      {"record 0",
       [](PcboardSysTest& t) {
         std::string r = SamplePcboardSys();
         // Offset 23 holds the 16-bit user record number. It counts from 1, so 0 names no record.
         Put(r, 23, Int16Bytes(0));
         t.WriteFile("pcboard.sys", r);
       },
       63, 70},
      {"record -3",
       [](PcboardSysTest& t) {
         std::string r = SamplePcboardSys();
         Put(r, 23, Int16Bytes(-3));
         t.WriteFile("pcboard.sys", r);
       },
       63, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBbs();
    // An entry left by the previous case could otherwise satisfy Logged.
    std::filesystem::remove(dir / "LINTEL.ERR");
    c.spoil(*this);
    // Taken after the spoiling, because the failed read must leave the file as the case made it.
    std::string pcboardSys = ReadFile("pcboard.sys");
    EXPECT_EQ(Run([&] { ReadPcboardSys(door); }), 1);
    EXPECT_TRUE(Logged(c.errorNumber, c.location)) << ReadFile("LINTEL.ERR");
    EXPECT_EQ(ReadFile("pcboard.sys"), pcboardSys);
    EXPECT_EQ(ReadFile("main/users"), users);
  }
}

TEST_F(PcboardSysTest, RecordBeyondTheEndReadsBlankAndIsWrittenAtItsNumber) {
  MakeBbs();
  // One record remains while the caller is number 3, so his record would start at byte 800 of a
  // 400-byte file.
  WriteFile("main/users", users.substr(0, 400));
  std::string r = SamplePcboardSys();
  Put(r, 23, Int16Bytes(3));
  WriteFile("pcboard.sys", r);
  ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
  EXPECT_EQ(door.userCity, "");
  EXPECT_EQ(door.securityLevel, 0);
  EXPECT_EQ(door.timesOn, 0);
  EXPECT_EQ(door.minutesUsedToday, 0);
  door.securityLevel = 20;
  ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);
  std::string file = ReadFile("main/users");
  // Writing record 3 stretches the file to 3 * 400 = 1200 bytes. The contents of the skipped
  // record 2 are not checked.
  ASSERT_EQ(file.size(), 1200u);
  EXPECT_EQ(file.substr(0, 400), users.substr(0, 400));
  std::string blank(400, ' ');
  // In a record made from nothing, texts are blanks but binary numbers are zero bytes; blanks
  // there would read back as large numbers. Offset 107 then takes the new level, 20.
  for (size_t offset : {107, 108, 109, 110, 111, 112, 113, 114, 183, 184}) blank[offset] = '\0';
  blank[107] = 20;
  EXPECT_EQ(file.substr(800), blank);

  // A user file that is not there yet is created by the open, under the name PCBOARD.DAT gives.
  std::filesystem::remove(dir / "main/users");
  ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
  EXPECT_TRUE(Exists("main/USERS"));
  EXPECT_EQ(ReadFile("main/USERS"), "");
  ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);
  EXPECT_EQ(ReadFile("main/USERS").size(), 1200u);
}

// Values outside 0 to 255 stop at the nearer end. Simply cutting 300 down to a byte would store
// 44, a quite different level.
TEST_F(PcboardSysTest, ByteFieldsAreHeldToTheirRange) {
  struct Case { int32_t level; int16_t length; char levelByte; char lengthByte; } cases[] = {
      {300, 1000, '\xff', '\xff'}, {-5, -1, 0, 0}, {255, 0, '\xff', 0}, {0, 255, 0, '\xff'},
  };
  for (const Case& c : cases) {
    MakeBbs();
    ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
    door.securityLevel = c.level;
    door.screenLength = c.length;
    ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);
    EXPECT_EQ(CallerRecord()[107], c.levelByte) << c.level;
    EXPECT_EQ(CallerRecord()[110], c.lengthByte) << c.length;
  }
}

TEST_F(PcboardSysTest, LastCallDateGoesBackAsYymmddOrKeepsItsBytes) {
  // The parts are moved by position without a check for digits, and blanks in a part are dropped:
  // "9601  " reads as month 01, no day, year 96. Such a date is too short to turn back, yet the
  // stored six bytes must survive.
  struct Case { const char* stored; const char* read; } cases[] = {
      {"960131", "01-31-96"}, {"      ", "--"}, {"9601  ", "01--96"}, {"ABCDEF", "CD-EF-AB"},
  };
  for (const Case& c : cases) {
    MakeBbs();
    std::string file = users;
    // Offset 87 within record 2, which starts at byte 400.
    Put(file, 400 + 87, c.stored);
    WriteFile("main/users", file);
    ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
    EXPECT_EQ(door.lastCallDate, c.read);
    ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);
    EXPECT_EQ(CallerRecord().substr(87, 6), c.stored);
  }
  EXPECT_EQ(YymmddFromDate("12-24-99"), "991224");
}

// Whatever bytes the files hold, the door reads them without harm and the
// bytes it does not hand back stay as they were.
TEST_F(PcboardSysTest, GarbageInEveryFieldStaysOutsideTheWrittenFields) {
  // Offsets the write may change; for all others the byte must match the random input.
  const std::set<size_t> sysWritten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 54, 55, 80, 81, 82, 83, 109, 110};
  std::set<size_t> userWritten = {98, 99, 107, 108, 109, 110, 111, 112, 113, 114};
  // First offset and width of each text field: {87, 6} covers offsets 87 to 92.
  for (auto [from, width] : {std::pair{25, 24}, {61, 26}, {87, 6}, {101, 6}, {123, 30}, {185, 6}})
    for (int i = 0; i < width; ++i) userWritten.insert(from + i);
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    std::string sys(128, '\0'), record(400, '\0');
    for (char& c : sys) c = static_cast<char>(random());
    for (char& c : record) c = static_cast<char>(random());
    // Rate and record number must be valid, since a blank rate or a number below 1 would end the
    // door before there is anything to write. Record 1 fits the single-record user file written
    // below.
    Put(sys, 18, "2400 ");
    Put(sys, 23, Int16Bytes(1));
    MakeBbs(sys);
    WriteFile("main/users", record);
    ASSERT_EQ(Run([&] { ReadPcboardSys(door); }), std::nullopt);
    ASSERT_EQ(Run([&] { WritePcboardSys(door); }), std::nullopt);
    std::string sysAfter = ReadFile("pcboard.sys"), recordAfter = ReadFile("main/users");
    ASSERT_EQ(sysAfter.size(), 128u);
    ASSERT_EQ(recordAfter.size(), 400u);
    for (size_t i = 0; i < 128; ++i) {
      if (sysWritten.count(i)) continue;
      EXPECT_EQ(sysAfter[i], sys[i]) << "PCBOARD.SYS offset " << i;
    }
    for (size_t i = 0; i < 400; ++i) {
      if (userWritten.count(i)) continue;
      EXPECT_EQ(recordAfter[i], record[i]) << "user offset " << i;
    }
  }
}

}  // namespace
