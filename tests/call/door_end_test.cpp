/*
 * Checks how the door ends: what the caller is sent, what the sysop's screen shows, whether the
 * drop file is written back and which exit code results. The tests prepare a door context in a
 * DoorHarness, run one ending through h.Run, then read the output and files the harness kept. An
 * exit code from Run means that the door ended, while -1 means that the body returned. The last
 * part drops the line at several moments and expects the remaining minutes in DOOR.SYS after each.
 */
#include "call/door_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "console/prompts.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_dispatch.h"
#include "support/door_harness.h"

namespace {

std::string Screen(const DoorHarness& h) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += h.Row(row) + "\n";
  return text;
}

class DoorEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.PrepareRemoteCaller();
    h.door.dropFileKind = DropFileKind::gtUser;  // nothing to write back
  }
  int End(Farewell farewell) {
    return h.Run([&](DoorContext& door) { DoorEnd(door, farewell); });
  }
  DoorHarness h;
};

TEST_F(DoorEndTest, FarewellIsCentredWithTheTitleAndBbsNameInTheirColours) {
  EXPECT_EQ(End(Farewell::shown), 0);
  std::string sent = h.Sent();
  EXPECT_NE(sent.find("Thank you for using \x1b[0m\x1b[1;31;40mHourhoard!"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Please wait while \x1b[0m\x1b[1;35;40mTest BBS"), std::string::npos) << sent;
  // The line must be closed by the time the door has ended.
  EXPECT_FALSE(h.door.line);
}

TEST_F(DoorEndTest, WithoutAnsiTheFarewellIsPaddedByItsMeasuredMargin) {
  h.door.ansiDetected = false;
  // The 20 characters before the title plus 70 make 90. With the cut to 78, the margin is (80 -
  // 78) / 2 = 1. The cut applies to the measure only: the title is still sent whole.
  h.door.doorTitle = std::string(70, 'T');  // measured 90, cut to 78: margin 1
  // The blanks around the name must be gone from the sent text and from the measured length alike.
  h.door.bbsName = "  Bbs  ";
  EXPECT_EQ(End(Farewell::shown), 0);
  std::string sent = h.Sent();
  EXPECT_NE(sent.find("\r\n Thank you for using " + std::string(70, 'T')), std::string::npos) << sent;
  // "PLEASE WAIT WHILE Bbs RELOADS." is 30 long: a margin of 25.
  EXPECT_NE(sent.find("\r\n" + std::string(25, ' ') + "Please wait while Bbs reloads. "), std::string::npos);
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

// Odd measured lengths leave a half blank: it goes to the even neighbour.
TEST(DoorEndMargin, HalvesGoToTheEvenNeighbour) {
  // The measured length is 20 for the words before the title plus the title itself, and the margin
  // is (80 - length) / 2. A title of 11 gives 24.5, which goes down to 24; one of 13 gives 23.5,
  // which goes up to 24. Cutting off the half would fail the second case, and rounding it up would
  // fail the first and third.
  struct Case { size_t titleLength; size_t margin; } cases[] = {
      {11, 24},  // measured 31: 24.5
      {13, 24},  // measured 33: 23.5
      {15, 22},  // measured 35: 22.5
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.dropFileKind = DropFileKind::gtUser;
    h.door.ansiDetected = false;
    h.door.doorTitle = std::string(c.titleLength, 'T');
    EXPECT_EQ(h.Run([](DoorContext& door) { DoorEnd(door, Farewell::shown); }), 0);
    EXPECT_NE(h.Sent().find("\r\n" + std::string(c.margin, ' ') + "Thank you for using T"), std::string::npos)
        << c.titleLength << ": " << h.Sent();
  }
}

TEST_F(DoorEndTest, WithoutTheFarewellNothingIsSaid) {
  DoorHarness quiet;
  quiet.PrepareRemoteCaller();
  quiet.door.dropFileKind = DropFileKind::gtUser;
  EXPECT_EQ(quiet.Run([&](DoorContext& door) { DoorEnd(door, Farewell::none); }), 0);
  EXPECT_EQ(quiet.Sent().find("Thank you"), std::string::npos);
}

TEST_F(DoorEndTest, CommandLineLocalOnlySaysReturningYouToDos) {
  h.door.commandLineLocal = true;
  h.door.dropFileKind = DropFileKind::doorSys;
  h.door.dropFilePath = "DOOR.SYS";
  EXPECT_EQ(End(Farewell::shown), 0);
  EXPECT_NE(Screen(h).find("Returning you to DOS"), std::string::npos);
  // A drop-file kind and path are set, yet no file appears: a command-line local session writes
  // nothing back.
  EXPECT_FALSE(h.FileExists("DOOR.SYS"));
  EXPECT_EQ(h.Sent().find("Thank you"), std::string::npos);
}

TEST_F(DoorEndTest, CarrierLossTellsTheSysopAndEndsWithoutFarewell) {
  EXPECT_EQ(h.Run([](DoorContext& door) { CarrierLost(door); }), 0);
  EXPECT_EQ(h.Row(10).substr(19, 33), "Carrier lost ... Loading Test BBS");
  EXPECT_EQ(h.Sent().find("Thank you"), std::string::npos);
}

// The PC showed an error screen whatever the display setting; the sysop's
// terminal shows it too, while the drop file keeps the caller's setting.
TEST_F(DoorEndTest, ALoggedErrorIsShownWithTheLocalDisplayOffWhichStaysOff) {
  h.door.localEcho = false;
  EXPECT_EQ(h.Run([](DoorContext& door) { LogError(door, 53, 30); }), 1);
  EXPECT_NE(h.Row(10).find('#'), std::string::npos) << h.Row(10);
  EXPECT_TRUE(h.Keyboard().described.localDisplayOn);
  EXPECT_FALSE(h.door.localEcho);
}

// The write-back is the end's last step: when it fails, the farewell has
// gone out, and the failure is the door's error with status 1.
TEST_F(DoorEndTest, AWriteBackThatFailsEndsAsALoggedError) {
  // One line with text and 51 empty ones make 52 lines, enough for the read below to return
  // normally.
  h.WriteFile("DOOR.SYS", std::string("COM1:\r\n").append(51, '\n'));
  h.door.dropFilePath = "DOOR.SYS";
  ASSERT_EQ(h.Run([](DoorContext& door) { ReadDropFile(door); }), -1);
  std::filesystem::remove(h.dir + "/DOOR.SYS");
  std::filesystem::create_directory(h.dir + "/DOOR.SYS");  // no file can be written there
  EXPECT_EQ(End(Farewell::shown), 1);
  EXPECT_NE(h.Sent().find("Thank you for using "), std::string::npos);
  EXPECT_NE(Screen(h).find("Aborting......."), std::string::npos) << Screen(h);
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find(" in Line 9919 "), std::string::npos) << h.ReadFile("LINTEL.ERR");
  ASSERT_FALSE(h.systemLog.empty());
  EXPECT_NE(h.systemLog.back().find("DOOR.SYS"), std::string::npos) << h.systemLog.back();
}

TEST_F(DoorEndTest, AnUnknownDropFileKindShowsTheWriteErrorAndStillEnds) {
  h.door.dropFileKind = DropFileKind::none;
  EXPECT_EQ(End(Farewell::none), 0);
  EXPECT_NE(Screen(h).find("Error writing System File!!"), std::string::npos) << Screen(h);
}

}  // namespace

namespace {

// A hang-up anywhere still hands the drop file back with the minutes of the moment.
TEST(CarrierDrop, AtAnyMomentTheDropFileIsStillWritten) {
  struct Case {
    const char* name;
    std::function<void(DoorContext&)> body;
    bool noticed;  // the sysop is told of the lost carrier
  } cases[] = {
      {"at the continue prompt", [](DoorContext& door) { PressEnter(door); }, true},
      {"during a delay", [](DoorContext& door) { DelaySeconds(door, 5); }, true},
      {"during the farewell", [](DoorContext& door) { DoorEnd(door, Farewell::shown); }, false},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    std::string lines;
    for (int n = 1; n <= 52; ++n) lines += (n == 1 ? "COM1:" : n == 6 ? "Y" : n == 19 ? "45" : n == 20 ? "GR" : "") + std::string("\r\n");
    h.WriteFile("DOOR.SYS", lines);
    h.PrepareRemoteCaller();
    h.door.dropFilePath = "DOOR.SYS";
    h.Run([](DoorContext& door) { ReadDropFile(door); });
    h.door.timeAdjust = 12;  // a deposit of 12 minutes: 45 - 12
    // Both time fields are set after the drop file is read, so that the read cannot replace them.
    h.door.minutesRemaining = 33;
    h.Line().hangUpAfterBytes = 10;
    h.HangUp(2000);
    EXPECT_EQ(h.Run(c.body), 0) << c.name;
    std::string written = h.ReadFile("DOOR.SYS");
    // The 33 must stand alone on its line; a 45 there would mean that the old minutes were handed
    // back.
    EXPECT_NE(written.find("\r\n33\r\n"), std::string::npos) << c.name << ": " << written;
    // Compared in both directions: the notice must also be absent in the farewell case, where the
    // door is already ending.
    EXPECT_EQ(h.Row(10).find("Carrier lost ...") != std::string::npos, c.noticed) << c.name;
  }
}

}  // namespace
