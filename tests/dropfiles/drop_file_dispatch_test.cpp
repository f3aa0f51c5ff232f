#include "dropfiles/drop_file_dispatch.h"

#include "core/error_log.h"
#include "drop_file_fixture.h"

namespace {

using DropFileDispatchTest = DropFileTest;

const std::string kDoorSys = CrLf({"COM1:", "2400", "8", "1", "2400", "Y", "N", "N", "N", "Mary Major"});

TEST_F(DropFileDispatchTest, NamesAreRecognisedWhateverTheirCase) {
  Write("door.sys", kDoorSys);
  door.dropFilePath = (dir / "door.sys").string();  // not yet upper-cased
  ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
  EXPECT_EQ(door.dropFileKind, 3);
  EXPECT_EQ(door.userFullName, "Mary Major");
}

TEST_F(DropFileDispatchTest, AnUnknownNameIsAConfigurationError) {
  for (const char* name : {"DOOR.SYS.BAK", "DOOR.SY", "CHAIN.TXT", ""}) {
    Write("DOOR.SYS.BAK", kDoorSys);
    door.dropFilePath = *name ? DosPath(name) : "";
    EXPECT_EQ(Ends([&] { ReadDropFile(door); }), 0) << name;
    EXPECT_EQ(door.dropFileKind, 0);
    EXPECT_FALSE(Exists("LINTEL.ERR"));  // no error log entry for a configuration error
  }
}

TEST_F(DropFileDispatchTest, AMissingDropFileIsLoggedWithItsFormatsLocation) {
  door.dropFilePath = DosPath("DOOR.SYS");
  EXPECT_EQ(Ends([&] { ReadDropFile(door); }), 1);
  EXPECT_EQ(door.dropFileKind, 3);
  EXPECT_TRUE(Logged(kErrFileNotFound, 30)) << Read("LINTEL.ERR");
  EXPECT_GE(clock.ms, 3900);  // the message stayed up while nobody pressed a key
}

TEST_F(DropFileDispatchTest, EveryReaderLeavesFirstNameAndLocalModeComplete) {
  struct Case { const char* name; const char* baud; const char* first; int local; } cases[] = {
      {"Mary Major", "2400", "Mary", 0},
      {"Cher", "LOCAL", "", 1},
      {"Ann Lee", "", "Ann", 0},  // only the exact text LOCAL makes the door local
      {" Lead", "local", "", 0},
  };
  for (const Case& c : cases) {
    Write("DOOR.SYS", CrLf({"COM1:", c.baud, "8", "1", "2400", "Y", "N", "N", "N", c.name}));
    door = DoorContext();
    door.platform.clock = &clock;
    door.dropFilePath = DosPath("DOOR.SYS");
    ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
    EXPECT_EQ(door.userFirstName, c.first) << c.name;
    EXPECT_EQ(door.localMode, c.local) << c.name;
  }
}

TEST_F(DropFileDispatchTest, AnUnknownKindWritesNothingAndTheDoorEndGoesOn) {
  for (int16_t kind : {0, 5, 11, -1}) {
    door.dropFileKind = kind;
    door.dropFilePath = DosPath("DOOR.SYS");
    EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1);
  }
  EXPECT_FALSE(Exists("DOOR.SYS"));
  EXPECT_FALSE(Exists("LINTEL.ERR"));
}

TEST_F(DropFileDispatchTest, AFailedWriteIsLoggedAndLeavesNoTemporaryFile) {
  Write("DOOR.SYS", kDoorSys);
  door.dropFilePath = DosPath("DOOR.SYS");
  ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
  door.dropFilePath = DosPath("GONE/DOOR.SYS");
  EXPECT_EQ(Ends([&] { WriteDropFile(door); }), 1);
  EXPECT_TRUE(Logged(kErrPathFileAccess, 9919)) << Read("LINTEL.ERR");
  EXPECT_EQ(Read("DOOR.SYS"), kDoorSys);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2);  // DOOR.SYS and LINTEL.ERR
}

}  // namespace
