/*
 * Checks the pairing of USERINFO.DAT with the DOOR.SYS beside it. Both files are needed to read a
 * call: DOOR.SYS supplies values such as port, node and security level, and USERINFO.DAT overrides
 * what it carries itself, such as rate and alias. After a session the changes go into
 * USERINFO.DAT, and DOOR.SYS must stay byte for byte as it was.
 */
#include "dropfiles/user_info.h"

#include "door/error_log.h"
#include "drop_file_fixture.h"

namespace {

// The rate 19200 and the alias "Johnny" differ from "2400" and "Johnny B" in the other sample, so
// a test can tell which file a value came from.
const std::vector<std::string> kDoorSys = {
    "COM2:", "19200", "8", "3", "38400", "Y", "N", "Y", "N", "John Doe", "Springfield, IL", "217-555-1212",
    "217-555-3434", "SECRET", "100", "42", "01/31/96", "3600", "75", "GR", "24", "Y", "1,2,3", "1", "12/31/99",
    "17", "Z", "5", "9", "120", "2048", "04/01/70", "C:\\BBS\\MSGS", "C:\\BBS\\GEN", "Sysop Sam", "Johnny",
};

// A USERINFO.DAT as a BBS writes it, one comment per line.
std::vector<std::string> UserInfoLines() {
  return {
      "John Doe",           // 1 name
      "2400",               // 2 rate
      "Springfield, IL",    // 3 held
      "N",                  // 4 held
      "Y",                  // 5 error corrected
      "10:15 06/01/24",     // 6 logon time
      "0",                  // 7 held
      "60",                 // 8 minutes left
      "MAIN",               // 9 held
      "3",                  // 10 last conference
      "1",                  // 11 held 16-bit
      "NORMAL",             // 12 level as text
      "7",                  // 13 held 16-bit
      "ANSI",               // 14 held
      "Johnny B",           // 15 alias
      "X",                  // 16 held
      "4294967295",         // 17 held 32-bit: unlimited
      "100",                // 18 held 32-bit
      "05/30/24",           // 19 last scan
  };
}

class UserInfoTest : public DropFileTest {
 protected:
  bool ReadPair(const std::vector<std::string>& doorSys, const std::vector<std::string>& userInfo) {
    // DOOR.SYS has to be in place first, because ReadAs starts reading as soon as it has written
    // USERINFO.DAT.
    Write("DOOR.SYS", JoinCrLfLines(doorSys));
    return ReadAs("USERINFO.DAT", JoinCrLfLines(userInfo));
  }
};

TEST_F(UserInfoTest, ReadsOverDoorSysAndWritesOnlyUserInfoBack) {
  ASSERT_TRUE(ReadPair(kDoorSys, UserInfoLines()));
  EXPECT_EQ(door.dropFileKind, DropFileKind::userInfo);
  EXPECT_EQ(door.comPort, 2);  // from DOOR.SYS
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.securityLevel, 100);
  EXPECT_EQ(door.timesOn, 42);
  EXPECT_EQ(door.callerBaud, "2400");  // from USERINFO.DAT
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_TRUE(door.errorCorrected);
  EXPECT_EQ(door.logonTime, "10:15");
  EXPECT_EQ(door.logonMinute, 615);
  EXPECT_EQ(door.lastConference, 3);
  EXPECT_EQ(door.securityLevelText, "NORMAL");
  EXPECT_EQ(door.userAlias, "Johnny B");
  // Reading DOOR.SYS as well must not leave the door pointing at that file.
  EXPECT_EQ(door.dropFilePath, DosPath("USERINFO.DAT"));

  door.minutesRemaining = 35;
  std::vector<std::string> expected = UserInfoLines();
  expected[7] = "35";
  EXPECT_EQ(WriteBack("USERINFO.DAT"), expected);
  EXPECT_EQ(Read("DOOR.SYS"), JoinCrLfLines(kDoorSys));
}

TEST_F(UserInfoTest, UserInfoDecidesWhetherTheDoorIsLocal) {
  std::vector<std::string> userInfo = UserInfoLines();
  userInfo[1] = "LOCAL";
  ASSERT_TRUE(ReadPair(kDoorSys, userInfo));
  EXPECT_TRUE(door.localMode);
  // A local call keeps the port number from DOOR.SYS.
  EXPECT_EQ(door.comPort, 2);

  ResetDoor();
  std::vector<std::string> doorSys = kDoorSys;
  doorSys[0] = "COM0:";
  ASSERT_TRUE(ReadPair(doorSys, UserInfoLines()));
  // Port 0 in DOOR.SYS does not make the call local, because the rate 2400 in USERINFO.DAT has the
  // last word.
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(door.comPort, 0);
}

TEST_F(UserInfoTest, AShortUserInfoClearsWhatItDoesNotCarry) {
  std::vector<std::string> userInfo = UserInfoLines();
  userInfo.resize(10);
  ASSERT_TRUE(ReadPair(kDoorSys, userInfo));
  EXPECT_EQ(door.userAlias, "");
  EXPECT_EQ(door.securityLevelText, "");
  door.minutesRemaining = 60;
  std::vector<std::string> expected = userInfo;
  for (const char* tail : {"0", "", "0", "", "", "", "0", "0", ""}) expected.push_back(tail);
  EXPECT_EQ(WriteBack("USERINFO.DAT"), expected);
}

TEST_F(UserInfoTest, BothFilesMustBeThere) {
  EXPECT_FALSE(ReadAs("USERINFO.DAT", JoinCrLfLines(UserInfoLines())));
  // The location tells which file was missing: 30 for DOOR.SYS, 75 for USERINFO.DAT.
  EXPECT_TRUE(Logged(kErrFileNotFound, 30)) << Read("LINTEL.ERR");
  std::filesystem::remove(dir / "USERINFO.DAT");
  // Clears the first entry, so that the second check cannot pass on it.
  std::filesystem::remove(dir / "LINTEL.ERR");
  Write("DOOR.SYS", JoinCrLfLines(kDoorSys));
  // ReadAs would create USERINFO.DAT, so the path is set by hand and ReadDropFile called directly.
  door.dropFilePath = DosPath("USERINFO.DAT");
  EXPECT_NE(Ends([&] { ReadDropFile(door); }), -1);
  EXPECT_TRUE(Logged(kErrFileNotFound, 75)) << Read("LINTEL.ERR");
}

}  // namespace
