// Whole calls of the bank, in-process: start-up from a configuration file and
// a BBS's drop file, title, summary, menu, a deposit, the end of the call and
// the drop file handed back, all on the fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bank/start_bank.h"
#include "books/account_file.h"
#include "door/door_context.h"
#include "line/caller_charset.h"
#include "platform/dos_files.h"
#include "support/crlf_lines.h"
#include "support/door_harness.h"

namespace {

// A 52-line DOOR.SYS as a BBS writes it for a caller on COM1 with 45 minutes
// left, in the form the door writes back (so only line 19 may differ).
std::vector<std::string> DoorSysLines(const std::string& graphics = "GR", const std::string& display = "Y") {
  return {
      "COM1:", "38400", "8", "1", "38400", display, "N", "Y", "Y", "Test Caller", "Springfield, USA", "555-0100",
      "555-0199", "NOPASSWORD", "10", "5", "12-22-26", "2700", "45", graphics, "23", "N", "1,2,3", "1",
      "12/31/99", "1", "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Demo Sysop",
      "Tester", "00:00", "Y", "N", "Y", "7", "0", "12/22/26", "10:00", "09:30", "9999", "0", "0", "0",
      "A caller made up for the test", "0", "0",
  };
}

std::string BankConfig(const std::string& dropFile) {
  return JoinCrLfLines({dropFile, "Whole Door BBS", "Sam", "Sysop", "; not used", "", "", "", "1", "1", "5", "10"});
}

void CopyDemoScreens(DoorHarness& h) {
  for (const char* name : {"title.ans", "main.ans", "bkgrnd.ans", "help.ans", "safe.ans"}) {
    std::ifstream in(std::string(HOURHOARD_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    h.WriteFile(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
}

// Sets up the working directory of a node; without the screen files, which
// the door reports and passes over.
void WriteNode(DoorHarness& h, const std::string& dropFile = "DOOR.SYS", const std::string& graphics = "GR",
               const std::string& display = "Y") {
  h.door.platform.commandLine = "BANK.CFG";
  h.WriteFile("bank.cfg", BankConfig(dropFile));
  h.WriteFile("DOOR.SYS", JoinCrLfLines(DoorSysLines(graphics, display)));
  h.WriteFile("security.dat", "\"NEW\",30,15\r\n\"VIP\",240,120\r\n\"\",90,45\r\n");
}

// Title and summary answered, then the menu keys.
void CallerThroughMenu(DoorHarness& h, bool deposit) {
  h.Caller("\r");  // title
  h.Caller("\r");  // summary
  if (deposit) {
    h.Caller("1");
    h.Caller("10\r");
  }
}

int RunBank(DoorHarness& h) {
  return h.Run([](DoorContext& d) { StartBank(d); });
}

float SavingsOfRecord(const std::string& userDat, size_t record) {
  float savings = -1;
  if (userDat.size() >= 88 * record) std::memcpy(&savings, userDat.data() + 88 * (record - 1) + 64, sizeof savings);
  return savings;
}

std::string NameOfRecord(const std::string& userDat, size_t record) {
  if (userDat.size() < 88 * record) return "";
  return userDat.substr(88 * (record - 1), 60);
}

bool ScreenShows(const DoorHarness& h, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (h.Row(row).find(text) != std::string::npos) return true;
  return false;
}

struct CallResult {
  int exitCode = -1;
  std::vector<std::string> doorSys;
  std::string userDat;
  std::string sent;
};

CallResult QuitCall(bool deposit) {
  DoorHarness h;
  WriteNode(h);
  CopyDemoScreens(h);
  CallerThroughMenu(h, deposit);
  h.Caller("q");
  CallResult result;
  result.exitCode = RunBank(h);
  result.doorSys = LinesOf(h.ReadFile("DOOR.SYS"));
  result.userDat = h.ReadFile("user.dat");
  result.sent = h.Sent();
  EXPECT_TRUE(ScreenShows(h, "Thank you for using Hourhoard!"));
  EXPECT_TRUE(ScreenShows(h, "Please wait while Whole Door BBS reloads."));
  return result;
}

TEST(WholeDoor, ADepositOfTenMinutesIsChargedByTheBbs) {
  const CallResult plain = QuitCall(false);
  const CallResult deposited = QuitCall(true);
  for (const CallResult* call : {&plain, &deposited}) {
    EXPECT_EQ(call->exitCode, 0);
    ASSERT_EQ(call->doorSys.size(), 52u);
    EXPECT_NE(call->sent.find("Thank you for using "), std::string::npos);
    EXPECT_NE(call->sent.find("reloads."), std::string::npos);
  }
  EXPECT_EQ(plain.doorSys[18], "45");
  EXPECT_EQ(deposited.doorSys[18], "35");
  // Everything else goes back as the BBS wrote it, held lines included.
  std::vector<std::string> expected = DoorSysLines();
  for (const CallResult* call : {&plain, &deposited}) {
    std::vector<std::string> others = call->doorSys;
    others[18] = expected[18];
    EXPECT_EQ(others, expected);
  }
  ASSERT_EQ(deposited.userDat.size(), 88u);
  EXPECT_EQ(NameOfRecord(deposited.userDat, 1), "Test Caller" + std::string(49, ' '));
  EXPECT_EQ(SavingsOfRecord(deposited.userDat, 1), 10.0f);
  EXPECT_EQ(SavingsOfRecord(plain.userDat, 1), 0.0f);
  EXPECT_NE(deposited.sent.find("Thank You for your business!"), std::string::npos);
  EXPECT_EQ(deposited.sent.find("File not found!"), std::string::npos);
}

// A deposit call by a caller whose terminal reports `cursorReport` to the
// terminal check; what the door sent after the check.
CallResult CallWithCharset(const std::string& setting, const std::string& cursorReport) {
  DoorHarness h;
  WriteNode(h);
  CopyDemoScreens(h);
  if (!setting.empty()) h.door.platform.environment["HOURHOARD_CHARSET"] = setting;
  h.Line().ansiReply = cursorReport;
  CallerThroughMenu(h, true);
  h.Caller("q");
  CallResult result;
  result.exitCode = RunBank(h);
  result.doorSys = LinesOf(h.ReadFile("DOOR.SYS"));
  std::string sent = h.Sent();
  const std::string afterCheck = setting.empty() ? "\x1b[6n\r  \r" : "\x1b[6n";
  size_t at = sent.find(afterCheck);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) result.sent = sent.substr(at + afterCheck.size());
  return result;
}

TEST(WholeDoor, AUtf8CallerGetsTheScreensInUtf8AndACp437CallerTheBytesOfBefore) {
  const CallResult before = CallWithCharset("cp437", "\x1b[1;1R");
  const CallResult cp437 = CallWithCharset("", "\x1b[1;3R");  // the probe drew two glyphs
  const CallResult utf8 = CallWithCharset("", "\x1b[1;2R");   // one character
  const CallResult forced = CallWithCharset("utf8", "\x1b[1;1R");
  ASSERT_NE(before.sent.find("\xC9\xCD\xCD"), std::string::npos);  // the title's box in CP437
  EXPECT_EQ(cp437.sent, before.sent);
  EXPECT_EQ(utf8.sent, Utf8OfCp437Text(before.sent));
  EXPECT_NE(utf8.sent.find("\u2554\u2550\u2550"), std::string::npos);
  EXPECT_EQ(forced.sent, utf8.sent);
  for (const CallResult* call : {&before, &cp437, &utf8, &forced}) {
    EXPECT_EQ(call->exitCode, 0);
    ASSERT_EQ(call->doorSys.size(), 52u);
    EXPECT_EQ(call->doorSys[18], "35");  // the UTF-8 caller's keys reached the bank too
  }
}

TEST(WholeDoor, AHangUpAfterTheDepositStillChargesIt) {
  DoorHarness h;
  WriteNode(h);
  CallerThroughMenu(h, true);
  h.HangUp(2000);
  EXPECT_EQ(RunBank(h), 0);
  std::vector<std::string> doorSys = LinesOf(h.ReadFile("DOOR.SYS"));
  ASSERT_EQ(doorSys.size(), 52u);
  EXPECT_EQ(doorSys[18], "35");
  EXPECT_EQ(SavingsOfRecord(h.ReadFile("user.dat"), 1), 10.0f);
  EXPECT_NE(h.Row(10).find("Carrier lost ... Loading Whole Door BBS"), std::string::npos) << h.Row(10);
  EXPECT_EQ(h.Sent().find("Thank you for using"), std::string::npos);
}

// A caller whose screen goes during the summary, before any choice.
TEST(WholeDoor, AHangUpAtTheSummaryHandsTheMinutesBackUntouched) {
  DoorHarness h;
  WriteNode(h);
  h.Caller("\r");
  h.HangUp(1000);
  EXPECT_EQ(RunBank(h), 0);
  EXPECT_EQ(LinesOf(h.ReadFile("DOOR.SYS")), DoorSysLines());
  EXPECT_TRUE(ScreenShows(h, "Carrier lost ..."));
}

TEST(WholeDoor, UserInfoGivesTheLevelThatPicksTheLimits) {
  DoorHarness h;
  WriteNode(h, "USERINFO.DAT");
  const std::vector<std::string> userInfo = {
      "Test Caller", "38400", "Springfield, USA", "N", "Y", "10:00 12/23/26", "0", "45", "MAIN", "1",
      "1", "VIP", "7", "ANSI", "Tester", "X", "4294967295", "100", "12/22/26",
  };
  h.WriteFile("USERINFO.DAT", JoinCrLfLines(userInfo));
  CallerThroughMenu(h, true);
  h.Caller("Q");
  EXPECT_EQ(RunBank(h), 0);
  const std::string sent = h.Sent();
  EXPECT_NE(sent.find("File not found!"), std::string::npos);
  EXPECT_NE(sent.find("Your security level is: VIP"), std::string::npos);
  EXPECT_NE(sent.find("Your maximum deposit is:  240"), std::string::npos);
  EXPECT_NE(sent.find("Your maximum loan is:  120"), std::string::npos);
  // Only USERINFO.DAT goes back, with the deposit charged.
  std::vector<std::string> expected = userInfo;
  expected[7] = "35";
  EXPECT_EQ(LinesOf(h.ReadFile("USERINFO.DAT")), expected);
  EXPECT_EQ(LinesOf(h.ReadFile("DOOR.SYS")), DoorSysLines());
}

TEST(WholeDoor, WithoutAUserInfoLevelTheEmptyRecordApplies) {
  DoorHarness h;
  WriteNode(h);
  h.Caller("\r");
  h.Caller("\r");
  h.Caller("Q");
  EXPECT_EQ(RunBank(h), 0);
  EXPECT_NE(h.Sent().find("Your maximum deposit is:  90"), std::string::npos);
}

TEST(WholeDoor, ACallerWithoutAnsiColourIsTurnedAwayAndHisTimeGoesBack) {
  DoorHarness h;
  WriteNode(h, "DOOR.SYS", "NG");
  h.Caller("\r");
  EXPECT_EQ(RunBank(h), 0);
  EXPECT_NE(h.Sent().find("You must be using ansi color to use this door!"), std::string::npos);
  EXPECT_EQ(h.Sent().find("Thank you for using"), std::string::npos);
  EXPECT_EQ(LinesOf(h.ReadFile("DOOR.SYS")), DoorSysLines("NG"));
  EXPECT_FALSE(h.FileExists("user.dat"));
  EXPECT_EQ(h.Clock().StepsLeft(), 0u);
}

// What the BBS gets back must not hang on whether the sysop watches: with the
// local display off nothing draws the status line that used to count the
// minutes. The caller has 20 minutes saved and 20 on loan.
TEST(WholeDoor, EveryMinuteThatChangedHandsIsChargedWithTheDisplayOnOrOff) {
  struct Step {
    std::string bytes;
    int64_t delayMs = 0;  // the caller's silence before it
  };
  struct Case {
    const char* name;
    std::vector<Step> menu;   // after the summary, up to the quit
    const char* minutesLeft;  // DOOR.SYS line 19 written back
    float savings, loan;
    const char* shown = "";   // a text the caller must have been sent
  } cases[] = {
      {"deposit 10", {{"1"}, {"10\r"}, {"q"}}, "35", 30, 20},
      {"withdraw 8", {{"2"}, {"8\r"}, {"q"}}, "53", 12, 20},
      {"borrow 15", {{"3"}, {"15\r"}, {"q"}}, "60", 20, 35},
      {"pay back 6", {{"4"}, {"6\r"}, {"q"}}, "39", 20, 14},
      {"three idle minutes at the menu", {{"q", 180'000}}, "42", 20, 20},
      // The minutes the caller sat out at the menu are no longer his to
      // deposit (off the status line's 30-second marks); the refusal is
      // passed, then an empty amount leaves.
      {"a deposit of all 45 after three idle minutes", {{"1", 185'000}, {"45\r"}, {"\r"}, {"\r"}, {"q"}}, "42",
       20, 20, "You can't deposit more time than you have!"},
  };
  for (const char* display : {"N", "Y"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", display " + display);
      DoorHarness h;
      WriteNode(h, "DOOR.SYS", "GR", display);
      AccountRecord account;
      account.accountName = StoredAccountName("Test Caller");
      account.savingsBalance = 20;
      account.loanBalance = 20;
      h.WriteFile("user.dat", EncodeAccountRecord(account));
      h.Caller("\r");
      h.Caller("\r");
      for (const Step& step : c.menu) h.Caller(step.bytes, step.delayMs);
      EXPECT_EQ(RunBank(h), 0);
      std::vector<std::string> doorSys = LinesOf(h.ReadFile("DOOR.SYS"));
      ASSERT_EQ(doorSys.size(), 52u);
      EXPECT_EQ(doorSys[18], c.minutesLeft);
      AccountRecord after = DecodeAccountRecord(h.ReadFile("user.dat"));
      EXPECT_EQ(after.savingsBalance, c.savings);
      EXPECT_EQ(after.loanBalance, c.loan);
      EXPECT_NE(h.Sent().find(c.shown), std::string::npos);
      EXPECT_NE(h.Sent().find("reloads."), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// A normal call leaves two informational lines in the system log: its start
// and its end, with the node, the caller, the minutes moved and why it ended.
TEST(WholeDoor, EveryCallLeavesItsStartAndEndInTheSystemLog) {
  struct Case {
    const char* what;
    std::function<void(DoorHarness&)> play;
    std::string end;
  } cases[] = {
      {"a deposit, then quit",
       [](DoorHarness& h) {
         CallerThroughMenu(h, true);
         h.Caller("q");
       },
       "node 1: call of Test Caller ended (the caller quit): the bank took 10 minutes, the sysop moved no minutes; "
       "35 minutes left"},
      {"a deposit of one minute, then quit",
       [](DoorHarness& h) {
         CallerThroughMenu(h, false);
         h.Caller("1");
         h.Caller("1\r");
         h.Caller("q");
       },
       "node 1: call of Test Caller ended (the caller quit): the bank took 1 minute, the sysop moved no minutes; "
       "44 minutes left"},
      {"a hang-up at the summary",
       [](DoorHarness& h) {
         h.Caller("\r");
         h.HangUp();
       },
       "node 1: call of Test Caller ended (the caller hung up): the bank moved no minutes, the sysop "
       "moved no minutes; 45 minutes left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    WriteNode(h);
    CopyDemoScreens(h);
    c.play(h);
    EXPECT_EQ(RunBank(h), 0);
    EXPECT_EQ(h.systemLogInfo, (std::vector<std::string>{
                                   "node 1: call of Test Caller started (38400, DOOR.SYS): 45 minutes left", c.end}));
  }
  // A start-up that never reached the caller has its error line, no call lines.
  DoorHarness h;
  h.door.platform.commandLine = "missing.cfg";
  EXPECT_EQ(RunBank(h), 1);
  EXPECT_TRUE(h.systemLogInfo.empty());
  EXPECT_EQ(h.systemLog.size(), 1u);
}

}  // namespace
