/*
 * Takes the bank from its configuration lines to a finished visit and checks what the caller, the
 * sysop and the files get to see. ParseBankSettings is tried on plain lists of lines; the other
 * tests run the door in a harness with scripted keys, then look at captured screens, sent text,
 * logs and files. Files and keys have to be in place before the run starts. RunBank begins at the
 * command line, while RunBankAfterDoorStart takes a door that is already prepared.
 */
#include "bank/start_bank.h"

#include <gtest/gtest.h>

#include "bank_visit_fixture.h"
#include "door/error_log.h"
#include "platform/dos_files.h"
#include "support/demo_screens.h"

#include <limits>


namespace {

// Puts the two switches on the fifth and sixth lines and fixed rates on the seventh and eighth;
// the four before them are filler.
std::vector<std::string> BankLines(const std::string& loans, const std::string& safe) {
  return {"", "unused", "", "", loans, safe, "5.5", "12"};
}

TEST(ParseBankSettings, ReadsTheFifthToEighthLines) {
  // Text that is no number counts as 0, so yes leaves borrowing off. 0.5 has to be compared with 0
  // before any rounding: rounded half to even it would become 0 and turn the choice off.
  struct Case { const char* loans; const char* safe; bool loansEnabled; bool safeEnabled; } cases[] = {
      {"1", "0", true, false}, {"", "-1", false, true}, {"0", "2", false, true}, {"yes", "  7 ", false, true},
      {"0.5", "1.5", false, true},  // any number but 0 turns the choice on
  };
  for (const Case& c : cases) {
    BankSettingsLoad load = ParseBankSettings(BankLines(c.loans, c.safe));
    EXPECT_EQ(load.status, BankSettingsStatus::ok);
    EXPECT_EQ(load.settings.loansEnabled, c.loansEnabled) << c.loans;
    EXPECT_EQ(load.settings.safeEnabled, c.safeEnabled) << c.safe;
    EXPECT_EQ(load.settings.savingsRateText, "5.5");
    EXPECT_EQ(load.settings.loanRateText, "12");
  }
}

TEST(ParseBankSettings, RefusesMissingLinesAndNumbersOutside16Bits) {
  // Seven lines are one short. The bounds themselves, -32768 and 32767, still pass; 32768 is the
  // first value above them.
  EXPECT_EQ(ParseBankSettings({"", "", "", "", "1", "1", "x"}).status, BankSettingsStatus::missingLines);
  EXPECT_EQ(ParseBankSettings(BankLines("32768", "1")).status, BankSettingsStatus::loansOutOfRange);
  EXPECT_EQ(ParseBankSettings(BankLines("1", "-40000")).status, BankSettingsStatus::safeOutOfRange);
  EXPECT_EQ(ParseBankSettings(BankLines("-32768", "32767")).status, BankSettingsStatus::ok);
}

TEST(ParseBankSettings, TheLineAfterThemSaysWhereTheMinutesGo) {
  std::vector<std::string> lines = BankLines("1", "1");
  EXPECT_EQ(ParseBankSettings(lines).settings.minuteSource, MinuteSource::timeLeft);
  lines.push_back("minute-bank");
  EXPECT_EQ(ParseBankSettings(lines).settings.minuteSource, MinuteSource::minuteBank);
  // The ninth line may be absent, but when it is there its text has to be a known one; otherwise
  // it is kept in minuteSourceText for the report.
  lines.back() = "line 42";
  BankSettingsLoad load = ParseBankSettings(lines);
  EXPECT_EQ(load.status, BankSettingsStatus::minuteSourceUnknown);
  EXPECT_EQ(load.minuteSourceText, "line 42");
}

using StartUp = BankVisitTest;

TEST_F(StartUp, CallersWithoutAnsiColourAreTurnedAway) {
  h.door.ansiGraphics = false;
  h.Caller("\r");
  // The refusal returns 0 like an ordinary visit, and it leaves no account file behind.
  EXPECT_EQ(h.Run([this](DoorContext& door) { RunBankAfterDoorStart(door, bank); }), 0);
  const ScreenModel* refusal = ScreenWith(4, "You must be using ansi color to use this door!");
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(RowText(*refusal, 4).substr(0, 46), "You must be using ansi color to use this door!");
  // Without ANSI graphics every colour shows as bright white on black.
  EXPECT_EQ(CellAt(*refusal, 4, 1).attribute, 0x0F);
  EXPECT_FALSE(h.FileExists("user.dat"));
  EXPECT_EQ(h.Sent().find("Thank you for using"), std::string::npos);  // DoorEnd "N": no farewell
}

TEST_F(StartUp, TheSummaryShowsTheCallersLimits) {
  h.WriteFile("security.dat", "NORMAL,120,60\r\nSYSOP,500,200\r\n");
  h.door.securityLevelText = "SYSOP";
  EXPECT_EQ(Visit({"q"}), 0);
  const ScreenModel* summary = ScreenWith(17, "Your security level is:");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(Trimmed(RowText(*summary, 8)), "Hourhoard!");
  EXPECT_EQ(Trimmed(RowText(*summary, 9)), "v1.01");
  // The text starts at index 21 of the row and is 29 characters long. A level text follows the
  // colon after one blank, a number after two.
  EXPECT_EQ(RowText(*summary, 17).substr(21, 29), "Your security level is: SYSOP");
  EXPECT_EQ(RowText(*summary, 18).substr(21, 29), "Your maximum deposit is:  500");
  EXPECT_EQ(RowText(*summary, 19).substr(21, 26), "Your maximum loan is:  200");
  // Looking at the summary and quitting is enough to create the account, with zero amounts and
  // today's date.
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, today, ""));
}

// DOOR.SYS and most other drop files give the level as a number only.
TEST_F(StartUp, AnEmptyLevelTextShowsTheLevelsNumber) {
  // The lookup goes by the level text, so the record with the empty level supplies the 90; the
  // number 10 is merely shown.
  h.WriteFile("security.dat", "\"\",90,45\r\n");
  h.door.securityLevel = 10;
  EXPECT_EQ(Visit({"q"}), 0);
  const ScreenModel* summary = ScreenWith(17, "Your security level is:");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(Trimmed(RowText(*summary, 17)), "Your security level is:  10");
  EXPECT_EQ(Trimmed(RowText(*summary, 18)), "Your maximum deposit is:  90");
}

TEST_F(StartUp, NoLimitsFileMeansTheDefaults) {
  h.door.securityLevelText = "SYSOP";
  EXPECT_EQ(Visit({"q"}), 0);
  const ScreenModel* summary = ScreenWith(17, "Your security level is:");
  ASSERT_NE(summary, nullptr);
  // The defaults bring their own level name, which is shown in place of SYSOP.
  EXPECT_EQ(Trimmed(RowText(*summary, 17)), "Your security level is: UNKNOWN");
  EXPECT_EQ(Trimmed(RowText(*summary, 18)), "Your maximum deposit is:  60");
  EXPECT_EQ(Trimmed(RowText(*summary, 19)), "Your maximum loan is:  30");
}

// The door reads the caller's record as --check does: a limit that is no
// usable number of minutes stops the door instead of reaching the caller
// ("Your maximum deposit is: -5").
TEST_F(StartUp, ALimitThatIsNoUsableNumberOfMinutesStopsTheDoor) {
  // Each pair is the text of the limits file and what the sysop's log line must contain.
  const char* files[][2] = {
      {"\"\",-5,30\r\n", "security.dat: line 1: the savings limit of level \"\" is -5, below 0"},
      {"\"\",abc,60\r\n", "security.dat: line 1: the savings limit of level \"\" reads \"abc\", which is no number"},
      {"\"SYSOP\",1,2\r\n\"\",90\r\n", "security.dat: line 2: the record for level \"\" ends without its loan limit"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file[0]);
    // A new harness for each file keeps the log and sent text of one case from satisfying the
    // checks of the next.
    DoorHarness other;
    other.PrepareRemoteCaller();
    other.WriteFile("security.dat", file[0]);
    other.WriteFile("BANK.CFG", "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5\r\n6\r\n");
    other.door.configPath = "BANK.CFG";
    other.Caller("\r");
    BankState fresh;
    EXPECT_EQ(RunBankAfterStartUp(other, fresh), kSetUpExitCode);
    EXPECT_NE(other.Sent().find("A limit in security.dat is not a number of minutes from 0 to 32767."),
              std::string::npos);
    EXPECT_EQ(other.Sent().find("Your maximum deposit is"), std::string::npos);
    ASSERT_FALSE(other.systemLog.empty());
    EXPECT_NE(other.systemLog.back().find(file[1]), std::string::npos) << other.systemLog.back();
    EXPECT_FALSE(other.FileExists("user.dat"));
  }
}

struct ConfigCase {
  std::string config;
  const char* reason;
  const char* sysopReads = nullptr;  // in the system log, when given
};

TEST_F(StartUp, ConfigurationErrorsEndTheDoorWithAClearMessage) {
  const ConfigCase cases[] = {
      {"DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5\r\n",
       "The configuration file lacks the bank's eight lines."},
      {"DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n", "The configuration file lacks the bank's eight lines."},
      {"DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n40000\r\n1\r\n5\r\n6\r\n",
       "The bank's borrowing line is not a number from -32768 to 32767."},
      {"DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n-1E9\r\n5\r\n6\r\n",
       "The bank's safe line is not a number from -32768 to 32767."},
      {"DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5\r\n6\r\nminutebank\r\n",
       "The bank's line for where the minutes go is neither time-left nor minute-bank.",
       "BANK.CFG: line 13 (where the minutes go) reads \"minutebank\": it may hold time-left or minute-bank, or be "
       "left out"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.reason);
    DoorHarness other;
    other.PrepareRemoteCaller();
    other.WriteFile("BANK.CFG", c.config);
    other.door.configPath = "BANK.CFG";
    other.Caller("\r");
    BankState fresh;
    EXPECT_EQ(RunBankAfterStartUp(other, fresh), kSetUpExitCode);  // nothing was done: no success for the BBS
    EXPECT_NE(other.Sent().find(c.reason), std::string::npos);
    EXPECT_NE(other.Sent().find("Please tell your SysOp."), std::string::npos);
    EXPECT_FALSE(other.FileExists("user.dat"));
    if (c.sysopReads != nullptr) {
      ASSERT_FALSE(other.systemLog.empty());
      EXPECT_NE(other.systemLog.back().find(c.sysopReads), std::string::npos) << other.systemLog.back();
    }
  }
}

struct BankLinesCase {
  std::string bankLines;  // after the four start-up lines
  const char* loanRate;   // as the borrow screen shows it; nullptr: the lines are incomplete
};

// Joins the visit fixture with the table row, so each line-end case runs as a test with a harness
// of its own.
class BankLineEnds : public BankVisitTest, public ::testing::WithParamInterface<BankLinesCase> {};

// The bank's lines may end in CR LF, LF or a lone CR, and a Ctrl-Z ends the
// file, as DOS editors leave it.
TEST_P(BankLineEnds, AreReadAsTextLinesAndStopAtCtrlZ) {
  const BankLinesCase& c = GetParam();
  // The four start-up lines keep CR LF whatever follows, so the cases with CR or LF alone also mix
  // line ends within one file.
  h.WriteFile("BANK.CFG", "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n" + c.bankLines);
  // Key 3 opens the borrow screen, where the rate can be read, and 0 borrows nothing.
  EXPECT_EQ(Visit({"3", "0\r", "q"}), c.loanRate == nullptr ? kSetUpExitCode : 0);
  if (c.loanRate == nullptr) {
    EXPECT_NE(h.Sent().find("The configuration file lacks the bank's eight lines."), std::string::npos);
    return;
  }
  const ScreenModel* loan = ScreenWith(17, "How much time do you wish to borrow?");
  ASSERT_NE(loan, nullptr);
  size_t length = std::string(c.loanRate).size();
  // The rate is right-aligned to end at index 56: 12% starts at 54 and 7% at 55. Taking one
  // character more checks that a blank follows.
  EXPECT_EQ(RowText(*loan, 15).substr(57 - length, length + 1), std::string(c.loanRate) + " ");
}

INSTANTIATE_TEST_SUITE_P(
    EachEnding, BankLineEnds,
    ::testing::Values(BankLinesCase{"\r\n\r\n\r\n\r\n1\r\n1\r\n5.5\r\n12\x1a", "12%"},
                      BankLinesCase{"\r\n\r\n\r\n\r\n1\r\n1\r\n5.5\r\n12\r\n\x1a\r\n", "12%"},
                      BankLinesCase{"\r\r\r\r1\r1\r5.5\r7\r", "7%"},
                      BankLinesCase{"\n\n\n\n1\n1\n5.5\n8", "8%"},
                      // A Ctrl-Z on a line of its own is no eighth line.
                      BankLinesCase{"\r\n\r\n\r\n\r\n1\r\n1\r\n5.5\r\n\x1a\r\n", nullptr}));

TEST_F(StartUp, AFullAccountFileTurnsNewCallersAwayPolitely) {
  std::string file;
  // Fills the file to its limit with names other than the visitor's, since a caller already on
  // file would not be a new one.
  for (int i = 1; i <= kMaxAccountRecords; ++i) file += StoredAccount("CALLER " + std::to_string(i), 0, 0, "", "");
  h.WriteFile("user.dat", file);
  EXPECT_EQ(Visit({}), kSetUpExitCode);
  EXPECT_NE(h.Sent().find("The bank's account file is full"), std::string::npos);
  EXPECT_EQ(h.ReadFile("user.dat").size(), file.size());
}

TEST_F(StartUp, AnUnwritableAccountFileGoesToTheErrorLog) {
  // A directory by that name makes opening the file for writing fail for any user, while read-only
  // permission would not stop a privileged one.
  std::filesystem::create_directory(h.dir + "/user.dat");
  EXPECT_NE(Visit({}), 0);
  std::string log = h.ReadFile("LINTEL.ERR");
  EXPECT_NE(log.find("in Line 510 "), std::string::npos) << log;
}

// With LOCAL on the command line the bank reads its lines from the named
// file itself, and runs with borrowing and the safe off without them.
TEST(LocalMode, TakesTheBankLinesFromTheNamedFileWhenItHasThem) {
  // For the empty config no file is written at all, so that row covers a missing file.
  struct Case { std::string config; bool borrows; } cases[] = {
      {"X\r\nB\r\nS\r\nO\r\n\r\n\r\n\r\n\r\n1\r\n0\r\n\r\n7\r\n", true},
      {"X\r\nB\r\nS\r\nO\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    DoorHarness h;
    for (const char* screen : kBankScreens) h.WriteFile(screen, "");
    if (!c.config.empty()) h.WriteFile("BANK.CFG", c.config);
    h.PrepareLocalSysop();
    h.door.commandLineLocal = true;
    h.door.configPath = "BANK.CFG";
    // The same keys serve the three rows: 3 and 5 borrow five minutes where borrowing is on and
    // leave the time alone where it is off.
    for (const char* key : {"\r", "\r", "3", "5", "\r", "\r", "q"}) h.Key(key);
    BankState bank;
    EXPECT_EQ(h.Run([&](DoorContext& door) { RunBankAfterDoorStart(door, bank); }), 0);
    // Minutes taken from the caller count as positive, as the deposit of 10 in the next test
    // shows, so borrowing 5 gives -5.
    EXPECT_EQ(h.door.timeAdjust, c.borrows ? -5 : 0);
  }
}

// The whole program: start-up from the configuration and DOOR.SYS, a
// deposit, and the drop file handed back with the lower time left.
TEST(WholeDoor, ADepositIsChargedThroughTheDropFile) {
  DoorHarness h;
  for (const char* screen : kBankScreens) h.WriteFile(screen, "");
  h.WriteFile("BANK.CFG", "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5\r\n10\r\n");
  std::vector<std::string> doorSys = {
      "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Test Caller", "Springfield, USA", "555-0100",
      "555-0199", "NOPASSWORD", "10", "5", "12/22/26", "3600", "60", "GR", "23", "N", "1,2,3", "1", "12/31/99", "1",
      "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Demo Sysop", "Tester", "00:00",
      "Y", "N", "Y", "7", "0", "12/22/26", "10:00", "10:00", "9999", "0", "0", "0", "comment", "0", "0"};
  std::string text;
  for (const std::string& line : doorSys) text += line + "\r\n";
  h.WriteFile("DOOR.SYS", text);
  // This test starts at RunBank, so the configuration's name comes in on the command line instead
  // of through configPath.
  h.door.platform.commandLine = "BANK.CFG";
  // Key 1 chooses the deposit and 10 is its amount. There is no limits file, so the default
  // maximum of 60 applies and allows it.
  for (const char* step : {"\r", "\r", "1", "10\r", "q"}) h.Caller(step);
  BankState bank;
  EXPECT_EQ(h.Run([&](DoorContext& door) { RunBank(door, bank); }), 0);
  EXPECT_EQ(h.door.timeAdjust, 10);
  EXPECT_EQ(h.ReadFile("user.dat").substr(0, 11), "Test Caller");
  std::vector<std::string> written = SplitTextLines(h.ReadFile("DOOR.SYS"));
  ASSERT_GE(written.size(), 19u);
  EXPECT_EQ(written[18], "50");
  EXPECT_NE(h.Sent().find("Thank you for using"), std::string::npos);
}

}  // namespace
