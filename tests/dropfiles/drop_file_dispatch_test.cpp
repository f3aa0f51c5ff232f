#include "dropfiles/drop_file_dispatch.h"

#include "door/error_log.h"
#include "drop_file_fixture.h"

namespace {

using DropFileDispatchTest = DropFileTest;

// As far as line 19, the minutes left: the shortest DOOR.SYS the door serves.
const std::string kDoorSys = JoinCrLfLines(
    {"COM1:", "2400", "8", "1", "2400", "Y", "N", "N", "N", "Mary Major", "", "", "", "", "", "", "", "", "45"});

// `count` lines that every text format reads: "COM1" names a port where a
// format wants one and reads as 0 where it wants a number.
std::string LinesOfCom1(size_t count) { return JoinCrLfLines(std::vector<std::string>(count, "COM1")); }

TEST_F(DropFileDispatchTest, NamesAreRecognisedWhateverTheirCase) {
  Write("door.sys", kDoorSys);
  door.dropFilePath = (dir / "door.sys").string();  // not yet upper-cased
  ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
  EXPECT_EQ(door.dropFileKind, DropFileKind::doorSys);
  EXPECT_EQ(door.userFullName, "Mary Major");
}

// The DOS form of a path: drive letter and backslashes.
std::string DosForm(std::string path) {
  // The path is taken by value, so the caller's copy keeps its slashes: /tmp/x/DOOR.SYS becomes
  // C:\tmp\x\DOOR.SYS.
  for (char& c : path)
    if (c == '/') c = '\\';
  return "C:" + path;
}

TEST_F(DropFileDispatchTest, EachNameRunsItsReader) {
  const std::string portLine29 = JoinCrLfLines(std::vector<std::string>(28, "1")) + "COM1\r\n";
  const std::string gtUser = "Z JOHN DOE 1 2400 ANSI 06-01-24 60 45 10:20\r\n";
  struct Case { const char* path; const char* onDisk; std::string bytes; DropFileKind kind; } cases[] = {
      {"DOOR.SYS", "DOOR.SYS", kDoorSys, DropFileKind::doorSys},
      {"door.sys", "DOOR.SYS", kDoorSys, DropFileKind::doorSys},
      {"DOOR.SYS", "Door.Sys", kDoorSys, DropFileKind::doorSys},
      {"CALLINFO.BBS", "callinfo.bbs", portLine29, DropFileKind::callInfo},
      {"DORINFO1.DEF", "DORINFO1.DEF", LinesOfCom1(12), DropFileKind::dorInfo},
      {"DORINFO.DEF", "DORINFO.DEF", LinesOfCom1(12), DropFileKind::dorInfo},
      {"XDORINFO.DEF", "xdorinfo.def", LinesOfCom1(12), DropFileKind::dorInfo},
      {"SFDOORS.DAT", "SFDOORS.DAT", LinesOfCom1(7), DropFileKind::sfDoors},
      {"USERINFO.DAT", "userinfo.dat", LinesOfCom1(8), DropFileKind::userInfo},
      {"GTUSER.BBS", "GTUSER.BBS", gtUser, DropFileKind::gtUser},
      {"TRIBBS.SYS", "TRIBBS.SYS", LinesOfCom1(7), DropFileKind::triBbs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    ResetDoor();
    Write(c.onDisk, c.bytes);
    if (c.kind == DropFileKind::userInfo) Write("door.sys", kDoorSys);  // the one beside USERINFO.DAT
    door.dropFilePath = DosForm((dir / c.path).string());
    ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1) << Read("LINTEL.ERR");
    EXPECT_EQ(door.dropFileKind, c.kind);
  }
}

TEST_F(DropFileDispatchTest, AnUnknownNameIsAConfigurationError) {
  for (const char* name : {"DOOR.SYS.BAK", "DOOR.SY", "CHAIN.TXT", ""}) {
    Write("DOOR.SYS.BAK", kDoorSys);
    door.dropFilePath = *name ? DosPath(name) : "";
    presenter.drawn.clear();
    door.screen = ScreenModel();
    EXPECT_EQ(Ends([&] { ReadDropFile(door); }), kSetUpExitCode) << name;
    EXPECT_EQ(door.dropFileKind, DropFileKind::none);
    EXPECT_EQ(RowText(door.screen, 2).substr(0, 20), "Configuration error!");
    EXPECT_EQ(RowText(door.screen, 4).substr(0, 12), "DORINFOx.DEF");
    EXPECT_EQ(door.screen.bellCount, 1u);
    EXPECT_FALSE(Exists("LINTEL.ERR"));  // no error log entry for a configuration error
  }
}

TEST_F(DropFileDispatchTest, AMissingDropFileIsLoggedWithItsFormatsLocation) {
  struct Case { const char* name; DropFileKind kind; int location; } cases[] = {
      // USERINFO.DAT fails on the DOOR.SYS it reads first.
      {"DOOR.SYS", DropFileKind::doorSys, 30},         {"CALLINFO.BBS", DropFileKind::callInfo, 20},
      {"DORINFO2.DEF", DropFileKind::dorInfo, 40},     {"SFDOORS.DAT", DropFileKind::sfDoors, 120},
      {"USERINFO.DAT", DropFileKind::doorSys, 30},     {"GTUSER.BBS", DropFileKind::gtUser, 45},
      {"TRIBBS.SYS", DropFileKind::triBbs, 73},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "LINTEL.ERR");
    ResetDoor();
    presenter.drawn.clear();
    clock.ms = 0;
    door.dropFilePath = DosPath(c.name);
    EXPECT_EQ(Ends([&] { ReadDropFile(door); }), 1);
    EXPECT_EQ(door.dropFileKind, c.kind);
    EXPECT_TRUE(Logged(kErrFileNotFound, c.location)) << c.name << ": " << Read("LINTEL.ERR");
    ASSERT_FALSE(presenter.drawn.empty());
    const ScreenModel& shown = presenter.drawn.front();  // before the error log takes the screen
    EXPECT_EQ(RowText(shown, 19).substr(19, 27), "Error reading System File!!");
    EXPECT_EQ(CellAt(shown, 19, 20).attribute, 0x0C);
    EXPECT_EQ(shown.bellCount, 1u);
    EXPECT_GE(clock.ms, 3900) << c.name;  // the message stayed up while nobody pressed a key
  }
}

// A key waiting before the read ends the pause at once, so the total stays under 3000 ms against
// the 3900 or more without a key.
TEST_F(DropFileDispatchTest, ALocalKeyCutsTheMissingFileMessageShort) {
  presenter.keys.push_back(" ");
  door.dropFilePath = DosPath("DOOR.SYS");
  EXPECT_EQ(Ends([&] { ReadDropFile(door); }), 1);
  EXPECT_LT(clock.ms, 3000);  // only the error log's own pause is left
}

TEST_F(DropFileDispatchTest, EveryReaderLeavesFirstNameAndLocalModeComplete) {
  struct Case { const char* name; const char* baud; const char* first; bool local; } cases[] = {
      {"Mary Major", "2400", "Mary", 0},
      {"Cher", "LOCAL", "", 1},
      {"Ann Lee", "", "Ann", 0},  // only the exact text LOCAL makes the door local
      {" Lead", "local", "", 0},
  };
  for (const Case& c : cases) {
    Write("DOOR.SYS", JoinCrLfLines({"COM1:", c.baud, "8", "1", "2400", "Y", "N", "N", "N", c.name, "", "", "", "", "",
                                     "", "", "", "45"}));
    ResetDoor();
    door.dropFilePath = DosPath("DOOR.SYS");
    ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
    EXPECT_EQ(door.userFirstName, c.first) << c.name;
    EXPECT_EQ(door.localMode, c.local) << c.name;
  }
}

// Read on, a file that ends before the caller's name or his minutes would
// give a caller of no name and 0 minutes, and its write-back would tell
// the BBS so (an 18-line DOOR.SYS went back as 32 lines, line 19 = 0).
// Such a file is a set-up error before the caller sees anything, and is
// left byte for byte; one line more and the missing lines read as empty.
TEST_F(DropFileDispatchTest, AFileEndingBeforeTheCallersNameOrMinutesIsRefusedAndLeftAsItWas) {
  // `enough`: the fewest lines the format is served with (CALLINFO.BBS names its port on line 29).
  struct Case { const char* name; size_t lines; const char* missing; size_t enough; } cases[] = {
      {"DOOR.SYS", 18, "has 18 lines, without line 19 (the minutes left)", 19},
      {"DOOR.SYS", 1, "without line 10 (the caller's name) and line 19 (the minutes left)", 19},
      {"DOOR.SYS", 0, "has 0 lines, without line 10", 19},
      {"USERINFO.DAT", 7, "without line 8 (the minutes left)", 8},
      {"CALLINFO.BBS", 4, "without line 5 (the minutes left)", 29},
      {"DORINFO1.DEF", 11, "without line 12 (the minutes left)", 12},
      {"DORINFO1.DEF", 6, "without line 7 (the caller's first name) and line 12", 12},
      {"SFDOORS.DAT", 6, "without line 7 (the minutes left)", 7},
      {"TRIBBS.SYS", 1, "has 1 line, without line 2 (the caller's name) and line 7 (the minutes left)", 7},
      {"DOOR32.SYS", 8, "without line 9 (the minutes left)", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.lines) + " lines");
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    ResetDoor();
    // USERINFO.DAT is read after a whole DOOR.SYS of its directory.
    if (std::string(c.name) == "USERINFO.DAT") Write("DOOR.SYS", JoinCrLfLines(std::vector<std::string>(52, "COM1")));
    const std::string bytes = LinesOfCom1(c.lines);
    Write(c.name, bytes);
    door.dropFilePath = DosPath(c.name);
    EXPECT_EQ(Ends([&] { ReadDropFile(door); }), kSetUpExitCode);
    EXPECT_EQ(Read(c.name), bytes);
    EXPECT_NE(door.failureText.find(c.name), std::string::npos) << door.failureText;
    EXPECT_NE(door.failureText.find(c.missing), std::string::npos) << door.failureText;
    EXPECT_EQ(RowText(door.screen, 2).substr(0, 20), "Configuration error!");
    EXPECT_FALSE(Exists("LINTEL.ERR"));

    ResetDoor();
    Write(c.name, LinesOfCom1(c.enough));
    door.dropFilePath = DosPath(c.name);
    EXPECT_EQ(Ends([&] { ReadDropFile(door); }), -1) << door.failureText << Read("LINTEL.ERR");
  }
}

TEST_F(DropFileDispatchTest, AnUnknownKindWritesNothingAndTheDoorEndGoesOn) {
  // None, and kinds out of the enum's range as a record set by hand may hold.
  for (DropFileKind kind : {DropFileKind::none, static_cast<DropFileKind>(12), static_cast<DropFileKind>(-1)}) {
    door.dropFileKind = kind;
    door.dropFilePath = DosPath("DOOR.SYS");
    door.screen = ScreenModel();
    EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1);
    EXPECT_EQ(RowText(door.screen, 20).substr(19, 27), "Error writing System File!!");
    EXPECT_NE(RowText(door.screen, 8).find('#'), std::string::npos);  // ERROR! in block letters
    EXPECT_EQ(door.screen.bellCount, 1u);
  }
  EXPECT_FALSE(Exists("DOOR.SYS"));
  EXPECT_FALSE(Exists("LINTEL.ERR"));
}

TEST_F(DropFileDispatchTest, AFailedWriteIsLoggedAndLeavesNoTemporaryFile) {
  Write("DOOR.SYS", kDoorSys);
  door.dropFilePath = DosPath("DOOR.SYS");
  // This read sets dropFileKind, without which the write below would stop at the unknown kind and
  // never reach the disk.
  ASSERT_EQ(Ends([&] { ReadDropFile(door); }), -1);
  // The directory GONE does not exist, so the write fails on the path while the original file
  // stays where it can be compared.
  door.dropFilePath = DosPath("GONE/DOOR.SYS");
  EXPECT_EQ(Ends([&] { WriteDropFile(door); }), 1);
  EXPECT_TRUE(Logged(kErrPathNotFound, 9919)) << Read("LINTEL.ERR");
  EXPECT_EQ(Read("DOOR.SYS"), kDoorSys);
  int entries = 0;
  // The bool adds 0 or 1, so only regular files are counted; a leftover temporary file would make
  // three.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2);  // DOOR.SYS and LINTEL.ERR
}

// Every reader meets files it does not expect: it either reads them or ends
// the door in order, and its writer then writes what it read.
TEST_F(DropFileDispatchTest, BadBytesNeverCrashAReader) {
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  std::string longLines;
  for (int i = 0; i < 60; ++i) longLines += "COM" + std::string(4000, static_cast<char>(' ' + i % 90)) + "\r\n";
  std::string hugeNumbers;
  for (int i = 0; i < 60; ++i) hugeNumbers += (i % 2 ? "-1E999999" : "99999999999999999999") + std::string("\n");
  std::string blanks;
  for (int i = 0; i < 60; ++i) blanks += std::string(i, ' ') + "\r";
  std::string overlong;
  for (int i = 0; i < 5000; ++i) overlong += "COM1 " + std::to_string(i) + "\r\n";
  const char* names[] = {"DOOR.SYS", "CALLINFO.BBS", "DORINFO1.DEF", "SFDOORS.DAT", "USERINFO.DAT", "GTUSER.BBS",
                         "TRIBBS.SYS"};
  for (const char* name : names) {
    for (const std::string& bytes : {std::string(), binary, longLines, hugeNumbers, blanks, overlong}) {
      std::filesystem::remove(dir / "LINTEL.ERR");
      ResetDoor();
      Write("DOOR.SYS", bytes);
      Write(name, bytes);
      door.dropFilePath = DosPath(name);
      if (int code = Ends([&] { ReadDropFile(door); }); code != -1) {
        // An orderly end: logged, or a set-up error for a file too short to serve.
        EXPECT_TRUE(Exists("LINTEL.ERR") || code == kSetUpExitCode) << name;
        continue;
      }
      door.minutesRemaining = door.minutesLeft;
      EXPECT_EQ(Ends([&] { WriteDropFile(door); }), -1) << name;
      EXPECT_LE(LinesOf(Read(name)).size(), 52u) << name;
    }
  }
}

}  // namespace
