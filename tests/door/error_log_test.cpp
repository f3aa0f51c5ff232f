#include "door/error_log.h"

#include <gtest/gtest.h>

#include "door/door_context.h"
#include "support/door_harness.h"

namespace {

TEST(LogError, AnUnknownNumberIsUndefinedAndOnlyTheSysopSeesIt) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.door.dropFileKind = DropFileKind::doorSys;
  h.door.dropFilePath = "DOOR.SYS";
  unsigned bells = h.door.screen.bellCount;
  EXPECT_EQ(h.Run([](DoorContext& door) { LogError(door, 8, -3); }), 1);
  EXPECT_EQ(h.Row(20).substr(19, 34), "Undefined error  Aborting.......  ");
  EXPECT_EQ(CellAt(h.door.screen, 20, 20).attribute, 0x8C);  // blinking light red on black
  EXPECT_EQ(CellAt(h.door.screen, 20, 37).attribute, 0x0F);  // bright white on black
  bool blockLetters = false;
  for (int col = 20; col <= 80; ++col)
    for (int row = 8; row <= 15; ++row)
      if (CellAt(h.door.screen, row, col).character == '#') {
        blockLetters = true;
        EXPECT_EQ(CellAt(h.door.screen, row, col).attribute, 0xCF);  // blinking bright white on red
      }
  EXPECT_TRUE(blockLetters);
  EXPECT_GT(h.door.screen.bellCount, bells);
  std::string log = h.ReadFile("LINTEL.ERR");
  EXPECT_EQ(log.substr(0, log.find(" ON ")), "Lintel: ERROR #  8  in Line-3 ");
  EXPECT_EQ(h.Sent(), "");
  EXPECT_FALSE(h.FileExists("DOOR.SYS"));  // not written back
}

// The line may drop while the sysop reads the error: the door still ends as
// a failure, and the BBS gets its drop file back untouched.
TEST(LogError, AHangUpDuringTheErrorScreenDoesNotWriteTheDropFileBack) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.door.dropFileKind = DropFileKind::doorSys;
  h.door.dropFilePath = "DOOR.SYS";
  h.HangUp(500);
  EXPECT_EQ(h.Run([](DoorContext& door) { LogError(door, 61, 1234); }), 1);
  EXPECT_FALSE(h.FileExists("DOOR.SYS"));
  EXPECT_EQ(h.Row(10).find("Carrier lost"), std::string::npos);
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find("ERROR #  61  in Line 1234  ON "), std::string::npos);
}

}  // namespace
