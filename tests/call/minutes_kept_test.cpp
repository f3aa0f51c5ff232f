// Minutes that changed hands reach the BBS's drop file at once, after a
// failure, and from a caller who stopped reading: whole calls in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bank/start_bank.h"
#include "books/account_file.h"
#include "door/door_context.h"
#include "platform/dos_files.h"
#include "support/crlf_lines.h"
#include "support/door_harness.h"

namespace {

const std::string kF5("\0?", 2), kUp("\0H", 2);

std::vector<std::string> DoorSysLines(const std::string& minutesLeft) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[5] = "Y";  // the local display
  lines[9] = "Test Caller";
  lines[18] = minutesLeft;
  lines[19] = "GR";
  return lines;
}

// A node whose caller has 20 minutes saved; title and summary passed.
void WriteNode(DoorHarness& h, const std::string& minutesLeft = "45") {
  h.door.platform.commandLine = "BANK.CFG";
  h.WriteFile("bank.cfg", JoinCrLfLines({"DOOR.SYS", "Kept BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"}));
  h.WriteFile("DOOR.SYS", JoinCrLfLines(DoorSysLines(minutesLeft)));
  h.WriteFile("security.dat", "\"\",90,45\r\n");
  AccountRecord account;
  account.accountName = StoredAccountName("Test Caller");
  account.savingsBalance = 20;
  h.WriteFile("user.dat", EncodeAccountRecord(account));
  h.Caller("\r");
  h.Caller("\r");
}

std::string MinutesLeft(const DoorHarness& h) {
  std::vector<std::string> lines = LinesOf(h.ReadFile("DOOR.SYS"));
  return lines.size() == 52 ? lines[18] : "(" + std::to_string(lines.size()) + " lines)";
}

bool ScreenShows(const DoorHarness& h, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (h.Row(row).find(text) != std::string::npos) return true;
  return false;
}

// The sysop's shell stands in for whatever happens on the node meanwhile.
DoorHarness* shellHarness = nullptr;
std::string minutesSeenFromShell;

void ShellThatReadsTheDropFile(DoorContext&) { minutesSeenFromShell = MinutesLeft(*shellHarness); }

void ShellThatBreaksUserDat(DoorContext&) {
  std::filesystem::remove("user.dat");
  std::filesystem::create_directory("user.dat");  // nothing can open it as a file now, root or not
}

int64_t stoppedAtMs = 0;

void ShellAfterWhichTheCallerReadsNothing(DoorContext&) {
  shellHarness->Line().takesOutput = false;
  stoppedAtMs = shellHarness->Clock().MonotonicMs();
}

// What the BBS would find if the door were killed: the drop file written
// while the call goes on, after a deposit and after the sysop's time key.
TEST(MinutesKept, EachChangeOfMinutesIsInTheDropFileAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> keysBeforeShell;  // the sysop's, at the next amount input
    const char* seen;
  } cases[] = {
      {"a deposit of 10", {}, "35"},
      {"then five minutes more from the sysop", {kUp}, "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    shellHarness = &h;
    minutesSeenFromShell.clear();
    h.door.platform.runShell = ShellThatReadsTheDropFile;
    WriteNode(h);
    h.Caller("1");
    h.Caller("10\r");
    h.Caller("1");
    for (const std::string& key : c.keysBeforeShell) h.Key(key);
    h.Key(kF5);
    h.Caller("\r");  // "I'm back"
    h.Caller("\r");  // an empty amount
    h.Caller("q");
    EXPECT_EQ(h.Run([](DoorContext& door) { StartBank(door); }), 0);
    EXPECT_EQ(minutesSeenFromShell, c.seen);
    EXPECT_EQ(MinutesLeft(h), c.seen);
  }
}

// A withdrawal of 15, three minutes of thinking, then user.dat fails: the
// drop file goes back with the withdrawal and the minutes spent since.
TEST(MinutesKept, AFailureAfterAWithdrawalStillHandsTheMinutesBack) {
  DoorHarness h;
  h.door.platform.runShell = ShellThatBreaksUserDat;
  WriteNode(h);
  h.Caller("2");
  h.Caller("15\r");
  h.Caller("2");
  h.Key(kF5, 185'000);
  h.Caller("\r");
  h.Caller("5\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { StartBank(door); }), 1);
  EXPECT_EQ(MinutesLeft(h), "57");  // 45 + 15, less 3 minutes
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find("Lintel: ERROR # "), std::string::npos);
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find(" in Line 512 "), std::string::npos) << h.ReadFile("LINTEL.ERR");
  EXPECT_TRUE(ScreenShows(h, "The drop file was written back with the minutes moved (best effort)."));
  ASSERT_FALSE(h.systemLog.empty());
  EXPECT_NE(h.systemLog.back().find("user.dat"), std::string::npos) << h.systemLog.back();
  EXPECT_NE(h.systemLog.back().find("drop file was written back"), std::string::npos) << h.systemLog.back();
}

// Minutes never moved: a failure leaves the drop file as the BBS wrote it.
TEST(MinutesKept, AFailureBeforeAnyChangeLeavesTheDropFileAlone) {
  DoorHarness h;
  h.door.platform.runShell = ShellThatBreaksUserDat;
  WriteNode(h);
  h.Caller("2");
  h.Key(kF5);
  h.Caller("\r");
  h.Caller("5\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { StartBank(door); }), 1);
  EXPECT_EQ(h.ReadFile("DOOR.SYS"), JoinCrLfLines(DoorSysLines("45")));
  EXPECT_FALSE(ScreenShows(h, "drop file"));
}

// A caller whose program takes nothing more: each send would wait, and the
// time limits, or two minutes of nothing taken, still end the call in order.
TEST(MinutesKept, ACallerWhoStopsReadingIsEndedInOrder) {
  struct Case {
    const char* name;
    const char* minutesLeft;
    bool depositFirst;
    int64_t mostMs;  // of waiting after he stopped
    const char* shown;  // on the sysop's screen
    const char* handedBack;
  } cases[] = {
      {"with time left: a lost carrier after two minutes", "45", true, 125'000, "Carrier lost ... Loading Kept BBS",
       "33"},
      {"with two minutes left: his time expires", "2", false, 65'000, "Sorry, but your time has expired!", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    shellHarness = &h;
    h.door.platform.runShell = ShellAfterWhichTheCallerReadsNothing;
    h.Line().waitASecond = [&h] { h.Advance(1000); };
    WriteNode(h, c.minutesLeft);
    if (c.depositFirst) {
      h.Caller("1");
      h.Caller("10\r");
    }
    h.Caller("2");
    h.Key(kF5);
    EXPECT_EQ(h.Run([](DoorContext& door) { StartBank(door); }), 0);
    EXPECT_TRUE(ScreenShows(h, c.shown));
    EXPECT_EQ(MinutesLeft(h), c.handedBack);
    EXPECT_GT(stoppedAtMs, 0);
    EXPECT_LE(h.Clock().MonotonicMs() - stoppedAtMs, c.mostMs);
  }
}

}  // namespace
