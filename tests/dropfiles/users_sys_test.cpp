#include "dropfiles/users_sys.h"

#include <random>
#include <set>

#include "door/error_log.h"
#include "dropfiles/pcboard_fixture.h"

namespace {

// USERS.SYS as a BBS leaves it: texts end in zero bytes, unread parts hold
// a pattern so that a stray write shows.
std::string SampleUsersSys(int version, size_t length) {
  std::string r(length, '\xa5');
  Put(r, 0, Int16Bytes(version));                      // header version
  Put(r, 39, std::string(1, '\0'));                    // not yet updated
  Put(r, 40, Padded("JOHNNY DOE", 26, '\0'));          // name
  Put(r, 66, Padded("SHELBYVILLE", 25, '\0'));         // city
  Put(r, 91, Padded("SECRET2", 13, '\0'));             // password
  Put(r, 104, Padded("555-0100", 14, '\0'));           // data phone
  Put(r, 118, Padded("555-0199", 14, ' '));            // home phone
  Put(r, 132, Int16Bytes(35094));                      // last call day number
  Put(r, 134, std::string("09:15\0", 6));              // last call time
  Put(r, 140, std::string(1, '\x01'));                 // expert mode on
  Put(r, 141, "Z");                                    // protocol
  Put(r, 145, Int16Bytes(50));                         // security level
  Put(r, 147, Int16Bytes(321));                        // times on
  Put(r, 149, "\x17");                                 // page length 23
  Put(r, 150, Int16Bytes(12));                         // uploads
  Put(r, 152, Int16Bytes(7));                          // downloads
  Put(r, 154, Int32Bytes(123456));                     // bytes downloaded today
  Put(r, 158, Padded("likes doors", 31, '\0'));        // comment
  Put(r, 220, Int16Bytes(44));                         // minutes used today
  Put(r, 222, Int16Bytes(0));                          // expiration day number
  Put(r, 226, Int16Bytes(3));                          // last conference
  Put(r, 228, Int32Bytes(9876543));                    // total bytes downloaded
  Put(r, 232, Int32Bytes(1234567));                    // total bytes uploaded
  Put(r, 236, std::string(1, '\0'));                   // delete flag
  Put(r, 250, Int32Bytes(500));                        // messages read
  Put(r, 254, Int32Bytes(20));                         // messages left
  if (length >= 285) {
    Put(r, 258, "1");                                  // alias marker
    Put(r, 259, Padded("BOBBY", 26, '\0'));            // alias
  }
  return r;
}

class UsersSysTest : public PcboardFilesTest {
 public:
  void MakeBbs(const std::string& usersSys) {
    WriteFile("users.sys", usersSys);
    WriteFile("pcboard.sys", SamplePcboardSys());
    WriteFile("pcboard.dat", SamplePcboardDat("MAIN\\USERS"));
    std::filesystem::create_directory(dir / "main");
    users = SampleUserRecord('a') + SampleUserRecord('\xb2') + SampleUserRecord('c');
    WriteFile("main/users", users);
    door.dropFilePath = "USERS.SYS";
  }
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (h.Row(row).find(text) != std::string::npos) return true;
    return false;
  }

  std::string users;
};

TEST_F(UsersSysTest, ReadsBothSizesWithTheCallFromPcboardSys) {
  for (auto [version, length, alias] : {std::tuple{1400, 258u, ""}, {1500, 285u, "BOBBY"}}) {
    SCOPED_TRACE(version);
    MakeBbs(SampleUsersSys(version, length));
    door.userLanguage = "";
    door.minutesUsed = 0;
    ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
    EXPECT_EQ(door.dropFileKind, DropFileKind::usersSys);
    EXPECT_EQ(door.usersSysVersion, version);
    // The call from PCBOARD.SYS, without its password, minutes used, language and name.
    EXPECT_EQ(door.callerBaud, "14400");
    EXPECT_TRUE(door.localEcho);
    EXPECT_EQ(door.userRecordNumber, 2);
    EXPECT_EQ(door.minutesLeft, 73);
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.userLanguage, "");
    EXPECT_EQ(door.minutesUsed, 0);
    // The dates from the user file.
    EXPECT_EQ(door.lastCallDate, "01-31-96");
    EXPECT_EQ(door.lastScanDate, "960130");
    EXPECT_EQ(door.expirationDate, "960315");
    // The caller from USERS.SYS.
    EXPECT_EQ(door.userFullName, "JOHNNY DOE");
    EXPECT_EQ(door.userCity, "SHELBYVILLE");
    EXPECT_EQ(door.userPassword, "SECRET2");
    EXPECT_EQ(door.dataPhone, "555-0100");
    EXPECT_EQ(door.homePhone, "555-0199");
    EXPECT_EQ(door.expertMode, "Y");
    EXPECT_EQ(door.defaultProtocol, "Z");
    EXPECT_EQ(door.securityLevel, 50);
    EXPECT_EQ(door.timesOn, 321);
    EXPECT_EQ(door.screenLength, 23);
    EXPECT_EQ(door.uploadCount, 12);
    EXPECT_EQ(door.downloadCount, 7);
    EXPECT_EQ(door.dailyDownloadBytes, 123456);
    EXPECT_EQ(door.userComment, "likes doors");
    EXPECT_EQ(door.minutesUsedToday, 44);
    EXPECT_EQ(door.lastConference, 3);
    EXPECT_EQ(door.totalDownloadBytes, 9876543);
    EXPECT_EQ(door.totalUploadBytes, 1234567);
    EXPECT_EQ(door.deleteFlag, 0);
    EXPECT_EQ(door.messagesRead, 500);
    EXPECT_EQ(door.messagesLeft, 20);
    EXPECT_EQ(door.userAlias, alias);
  }
}

// A session that deposits 15 minutes, takes 5 with the sysop's time key and
// raises the level: every byte of the three files is as expected.
TEST_F(UsersSysTest, SessionWritesBackOnlyTheNamedFields) {
  for (auto [version, length] : {std::pair{1400, 258u}, {1500, 285u}}) {
    SCOPED_TRACE(version);
    std::string original = SampleUsersSys(version, length);
    MakeBbs(original);
    ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
    door.timeAdjust = 15;
    door.sysopTimeAdjust = 5;
    door.minutesUsed = 19;
    door.minutesRemaining = door.minutesLeft - 5 - 2 - 15;
    door.securityLevel += 1;
    ASSERT_EQ(Run([&] { WriteUsersSys(door); }), std::nullopt);

    std::string usersSys = original;
    Put(usersSys, 39, "\x01");                 // updated
    Put(usersSys, 134, "10:00 ");              // the clock now
    Put(usersSys, 145, Int16Bytes(51));        // level
    Put(usersSys, 220, Int16Bytes(44 + 15 + 5));
    Put(usersSys, 222, Int16Bytes(35138));     // 960315
    if (length == 285) Put(usersSys, 259, Padded("BOBBY", 26));
    EXPECT_EQ(ReadFile("users.sys"), usersSys);

    std::string pcboardSys = SamplePcboardSys();
    Put(pcboardSys, 54, Int16Bytes(19));
    Put(pcboardSys, 109, Int16Bytes(51));
    EXPECT_EQ(ReadFile("pcboard.sys"), pcboardSys);  // the language is left alone

    std::string record = SampleUserRecord('\xb2');
    Put(record, 25, Padded("SHELBYVILLE", 24));
    Put(record, 107, "\x33");
    Put(record, 113, Int16Bytes(7));
    Put(record, 123, Padded("likes doors", 30));
    EXPECT_EQ(ReadFile("main/users"), users.substr(0, 400) + record + users.substr(800));
    EXPECT_FALSE(Exists("LINTEL.ERR"));
  }
}

TEST_F(UsersSysTest, KeepsTheRecordTheFileHoldsAndEveryOtherByte) {
  struct Case { int version; size_t length; size_t recordLength; } cases[] = {
      {1530, 258, 258},  // a newer header on the short record: nothing is added
      {1500, 270, 258},  // too short for the alias record
      {1500, 300, 285},  // oversized: the tail stays
      {1400, 285, 258},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SCOPED_TRACE(c.length);
    std::string original = SampleUsersSys(c.version, c.length);
    MakeBbs(original);
    ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
    EXPECT_EQ(door.userAlias, c.recordLength == 285 ? "BOBBY" : "");
    ASSERT_EQ(Run([&] { WriteUsersSys(door); }), std::nullopt);
    std::string after = ReadFile("users.sys");
    ASSERT_EQ(after.size(), c.length);
    EXPECT_EQ(after.substr(c.recordLength), original.substr(c.recordLength));
    EXPECT_EQ(after[39], 1);
  }
}

TEST_F(UsersSysTest, ZeroBytesAliasMarkerAndTheMinutesSum) {
  std::string original = SampleUsersSys(1500, 285);
  Put(original, 40, Padded(std::string("JOHN\0DOE", 8), 26, '\0'));
  Put(original, 259, Padded(std::string("\0\0BOB", 5), 26, '\0'));
  MakeBbs(original);
  ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
  EXPECT_EQ(door.userFullName, "JOHN DOE");
  EXPECT_EQ(door.userAlias, "BOB");

  Put(original, 258, "0");
  MakeBbs(original);
  ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
  EXPECT_EQ(door.userAlias, "");
  door.timeAdjust = -10;  // a loan of 10 minutes
  ASSERT_EQ(Run([&] { WriteUsersSys(door); }), std::nullopt);
  std::string after = ReadFile("users.sys");
  EXPECT_EQ(after.substr(259), std::string(26, ' '));
  EXPECT_EQ(after.substr(220, 2), Int16Bytes(34));
  EXPECT_EQ(after[258], '0');
}

// The BBS takes the minutes used today as they stand: a sum past the 16-bit
// range must not wrap into a day's worth of free time or a day's charge.
TEST_F(UsersSysTest, MinutesUsedTodayStopsAtTheEndsOfItsField) {
  struct Case { int usedToday; int16_t timeAdjust; int16_t sysopTimeAdjust; int written; } cases[] = {
      {44, 15, 5, 64}, {44, -10, 0, 34}, {32760, 15, 0, 32767}, {32767, 32767, 32767, 32767},
      {-32760, -15, -5, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usedToday);
    std::string original = SampleUsersSys(1400, 258);
    Put(original, 220, Int16Bytes(c.usedToday));
    MakeBbs(original);
    ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
    door.timeAdjust = c.timeAdjust;
    door.sysopTimeAdjust = c.sysopTimeAdjust;
    ASSERT_EQ(Run([&] { WriteUsersSys(door); }), std::nullopt);
    EXPECT_EQ(ReadFile("users.sys").substr(220, 2), Int16Bytes(c.written));
  }
}

TEST_F(UsersSysTest, UnreadablePcboardSysEndsTheDoorWithAMessage) {
  for (bool missing : {true, false}) {
    MakeBbs(SampleUsersSys(1400, 258));
    if (missing) std::filesystem::remove(dir / "pcboard.sys");
    else WriteFile("pcboard.sys", SamplePcboardSys().substr(0, 127));
    std::string before = ReadFile("pcboard.sys");
    door.setUpExitStatus = 0;
    EXPECT_EQ(Run([&] { ReadUsersSys(door); }), kSetUpExitCode);
    EXPECT_TRUE(ScreenShows("Error reading PCBOARD.SYS"));
    EXPECT_FALSE(Exists("LINTEL.ERR"));
    EXPECT_EQ(ReadFile("pcboard.sys"), before);  // a missing one is created empty
    EXPECT_EQ(ReadFile("users.sys"), SampleUsersSys(1400, 258));
  }
  std::string noRate = SamplePcboardSys();
  Put(noRate, 18, "     ");
  std::filesystem::remove(dir / "PCBOARD.SYS");  // the empty one the missing case left
  MakeBbs(SampleUsersSys(1400, 258));
  WriteFile("pcboard.sys", noRate);
  door.setUpExitStatus = 0;
  // No connect rate: the BBS did not mean the door to run, no fault of the set-up.
  EXPECT_EQ(Run([&] { ReadUsersSys(door); }), 0);
  EXPECT_FALSE(Exists("LINTEL.ERR"));
}

TEST_F(UsersSysTest, MissingFilesAndBadRecordNumbers) {
  // A USERS.SYS that is not there is created by the open and holds nothing:
  // the caller's fields come from the user file, so that writing them back
  // does not wipe his record there.
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    std::filesystem::remove(dir / "USERS.SYS");
    MakeBbs("");
    if (missing) std::filesystem::remove(dir / "users.sys");
    ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
    EXPECT_EQ(door.userFullName, "");
    EXPECT_EQ(door.usersSysVersion, 0);
    EXPECT_EQ(door.userCity, "SPRINGFIELD IL");
    EXPECT_EQ(door.securityLevel, 50);
    EXPECT_EQ(door.timesOn, 321);
    EXPECT_EQ(door.userComment, Padded("  likes doors", 30));
    EXPECT_EQ(door.minutesUsedToday, 44);
    door.timeAdjust = 15;
    ASSERT_EQ(Run([&] { WriteUsersSys(door); }), std::nullopt);
    EXPECT_EQ(ReadFile("main/users"), users);
    std::string usersSys = ReadFile(missing ? "USERS.SYS" : "users.sys");
    ASSERT_EQ(usersSys.size(), 258u);
    EXPECT_EQ(usersSys.substr(145, 2), Int16Bytes(50));
    EXPECT_EQ(usersSys.substr(220, 2), Int16Bytes(44 + 15));
  }

  MakeBbs(SampleUsersSys(1400, 258));
  std::filesystem::remove(dir / "pcboard.dat");
  EXPECT_EQ(Run([&] { ReadUsersSys(door); }), 1);
  EXPECT_TRUE(Logged(53, 60));

  std::filesystem::remove(dir / "LINTEL.ERR");
  MakeBbs(SampleUsersSys(1400, 258));
  std::string r = SamplePcboardSys();
  Put(r, 23, Int16Bytes(0));
  WriteFile("pcboard.sys", r);
  EXPECT_EQ(Run([&] { ReadUsersSys(door); }), 1);
  EXPECT_TRUE(Logged(63, 100));
  EXPECT_EQ(ReadFile("main/users"), users);
}

// Whatever bytes USERS.SYS holds, the door reads it without harm and hands
// back only the fields it writes; the rest of the record stays as it was.
TEST_F(UsersSysTest, GarbageStaysOutsideTheWrittenFields) {
  std::set<size_t> written = {39, 141, 149, 236};
  for (auto [from, width] : {std::pair{134, 6}, {145, 2}, {150, 8}, {220, 4}, {226, 10}, {250, 8}, {259, 26}})
    for (int i = 0; i < width; ++i) written.insert(from + i);
  std::mt19937 random(4321);
  for (int round = 0; round < 20; ++round) {
    std::string garbage(285, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    Put(garbage, 0, Int16Bytes(round % 2 ? 1500 : 1400));
    MakeBbs(garbage);
    ASSERT_EQ(Run([&] { ReadUsersSys(door); }), std::nullopt);
    ASSERT_EQ(Run([&] { WriteUsersSys(door); }), std::nullopt);
    std::string after = ReadFile("users.sys");
    ASSERT_EQ(after.size(), 285u);
    size_t recordLength = round % 2 ? 285 : 258;
    for (size_t i = 0; i < 285; ++i) {
      if (i < recordLength && written.count(i)) continue;
      EXPECT_EQ(after[i], garbage[i]) << "USERS.SYS offset " << i;
    }
  }
}

TEST(DayNumberOfYymmdd, CountsDaysTheBbsWay) {
  struct Case { const char* date; int day; } cases[] = {  // the 16 bits read unsigned
      {"960101", 35065}, {"960315", 35138}, {"000101", 1}, {"001231", 334 + 31},
      {"991231", 36159 + 334 + 31}, {"", 0}, {"      ", 0}, {"96AB15", 35064 + 15},
      {"961399", 35064 + 99},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint16_t>(DayNumberOfYymmdd(c.date)), c.day) << c.date;
}

}  // namespace
