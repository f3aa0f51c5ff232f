#include "bank/minute_bank.h"

#include <gtest/gtest.h>

#include "bank_visit_fixture.h"
#include "books/account_file.h"
#include "books/journal.h"
#include "books/locked_file.h"
#include "books/safe_file.h"
#include "door/error_log.h"
#include "dropfiles/door32_sys.h"
#include "dropfiles/door_sys.h"
#include "platform/dos_files.h"
#include "platform/utc_offset.h"

namespace {

// A blank line stands for time-left. Outer spaces and upper case are forgiven, but an unknown word
// gives nullopt instead of falling back to time-left.
TEST(MinuteSourceOf, TakesTheTwoWordsAndNothingElse) {
  struct Case { const char* line; std::optional<MinuteSource> source; } cases[] = {
      {"", MinuteSource::timeLeft},           {"  ", MinuteSource::timeLeft},
      {"time-left", MinuteSource::timeLeft},  {"minute-bank", MinuteSource::minuteBank},
      {" MINUTE-BANK ", MinuteSource::minuteBank}, {"minutebank", std::nullopt},
      {"minute-bank;", std::nullopt},         {"42", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MinuteSourceOf(c.line), c.source) << '"' << c.line << '"';
}

TEST(MinuteBankRefusal, BoundsTheMinuteBankByWhatItHoldsAndBy32767) {
  BankSettings minuteBank;
  minuteBank.minuteSource = MinuteSource::minuteBank;
  // A positive change is a deposit and takes from the minute bank; a negative one adds to it. From
  // 32760, a change of -7 just reaches 32767 and -8 would make 32768. The last case would make
  // 65535, so the sum must not be worked out in 16 bits.
  struct Case { int16_t pot; int change; const char* refusal; } cases[] = {
      {30, 30, nullptr},  // a deposit of all it holds
      {30, 31, "Your BBS minute bank holds only 30 minutes."},
      {0, 1, "Your BBS minute bank holds only 0 minutes."},
      {0, 0, nullptr},
      {32760, -7, nullptr},
      {32760, -8, "Your BBS minute bank cannot hold more than 32767 minutes."},
      {32767, -32768, "Your BBS minute bank cannot hold more than 32767 minutes."},
  };
  DoorContext door;
  for (const Case& c : cases) {
    door.timeCredits = c.pot;
    std::optional<std::string> refusal = MinuteBankRefusal(door, minuteBank, c.change);
    EXPECT_EQ(refusal.value_or("none"), c.refusal == nullptr ? "none" : c.refusal) << c.pot << " " << c.change;
    EXPECT_FALSE(MinuteBankRefusal(door, BankSettings{}, c.change));  // time-left: the minute bank plays no part
  }
}

// One byte per account: another holder of the same byte is refused at
// once, even in the same program; a lock that is let go is free again.
using VisitLock = BankFilesTest;

TEST_F(VisitLock, OneHolderPerAccountUntilItIsLetGo) {
  std::string path = PathOf("visits.lck");
  // Held by pointer so that reset() can destroy it in the middle of the test, which is what lets
  // the byte go.
  auto first = std::make_unique<LockedFile>();
  ASSERT_TRUE(TryLockByte(*first, path, 7));
  LockedFile same, other;
  // An ordinary POSIX record lock belongs to the process and would be granted again here. EAGAIN
  // tells a byte held by someone else from a file that could not be opened.
  EXPECT_FALSE(TryLockByte(same, path, 7));
  EXPECT_EQ(same.error, EAGAIN);
  EXPECT_TRUE(TryLockByte(other, path, 8));
  first.reset();
  LockedFile again;
  EXPECT_TRUE(TryLockByte(again, path, 7));
}

// A DOOR.SYS as Synchronet writes it: 52 lines, minute bank 30 on line 42.
std::vector<std::string> DoorSysLines(size_t count = 52, const std::string& line42 = "30") {
  std::vector<std::string> lines(count, "0");
  lines[0] = "COM1:";
  if (count >= 42) lines[41] = line42;
  return lines;
}

class MinuteBankVisit : public BankVisitTest {
 protected:
  void SetUp() override {
    BankVisitTest::SetUp();
    h.WriteFile("BANK.CFG",
                "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5.5\r\n12\r\nminute-bank\r\n");
    h.WriteFile("DOOR.SYS", JoinCrLfLines(DoorSysLines()));
    h.door.dropFilePath = "DOOR.SYS";
    h.door.configPath = "BANK.CFG";
    h.door.dropFileKind = DropFileKind::doorSys;
    h.door.held.lines = DoorSysLines();
    h.door.timeCredits = 30;
  }

  std::string Line42() const { return LinesOf(h.ReadFile("DOOR.SYS")).at(41); }

  static std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
};

TEST_F(MinuteBankVisit, TheScreensShowTheMinuteBankWhereTheMinutesToMoveWere) {
  EXPECT_EQ(Visit({"1", "10\r", "q"}), 0);
  const ScreenModel* summary = ScreenWith(19, "Your maximum loan is:");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(RowText(*summary, 13).substr(21, 36), "Your BBS minute bank:             30");
  const ScreenModel* deposit = ScreenWith(17, "How much time do you wish to deposit?");
  ASSERT_NE(deposit, nullptr);
  EXPECT_EQ(RowText(*deposit, 13).substr(21, 36), "Your BBS minute bank:             30");
  EXPECT_EQ(CellAt(*deposit, 13, 57).attribute, 0x0F);  // white on black, as the time left was
  EXPECT_EQ(TimeCreditsNow(h.door), 20);
  EXPECT_EQ(h.door.timeAdjust, 10);
  EXPECT_EQ(Line42(), "20");
}

TEST_F(MinuteBankVisit, AWithdrawalTheMinuteBankCannotHoldIsRefusedAndChangesNothing) {
  h.door.timeCredits = 32760;
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  // 8 would make 32768 and is refused. ENTER leads back to the question for an amount, not to the
  // menu, so 7 follows without another 2. It fills the minute bank to 32767 and leaves 20 - 7 = 13
  // in savings.
  EXPECT_EQ(Visit({"2", "8\r", "\r", "7\r", "q"}), 0);
  EXPECT_NE(ScreenWith(12, "Your BBS minute bank cannot hold more than 32767 minutes."), nullptr);
  EXPECT_EQ(TimeCreditsNow(h.door), 32767);
  EXPECT_EQ(h.door.timeAdjust, -7);
  EXPECT_EQ(bank.account.savingsBalance, 13.0f);
}

TEST_F(MinuteBankVisit, AJackpotTheMinuteBankCannotTakeStaysInTheSafe) {
  h.door.timeCredits = 32765;
  SafeRecord safe = NewSafeRecord();
  safe.combination = {1.0f, 2.0f, 3.0f};
  safe.jackpot = 10;
  h.WriteFile("safe.dat", EncodeSafeRecord(safe));
  // The right combination wins 10 minutes, but 32765 + 10 is 32775. The jackpot is not split: none
  // of it is paid, although 2 minutes would still fit.
  EXPECT_EQ(Visit({"5", "1", "2", "3", "\r", "q"}), 0);
  EXPECT_NE(ScreenWith(12, "You've cracked the safe!"), nullptr);
  EXPECT_NE(ScreenWith(15, "The jackpot stays in the safe."), nullptr);
  EXPECT_EQ(TimeCreditsNow(h.door), 32765);
  EXPECT_EQ(h.door.timeAdjust, 0);
  EXPECT_EQ(DecodeSafeRecord(h.ReadFile("safe.dat")).jackpot, 10.0f);
}

// What the sysop reads (local screen, system log) names the file and why.
TEST_F(MinuteBankVisit, ADropFileThatCannotCarryTheMinuteBankIsAConfigurationError) {
  struct Case {
    std::vector<std::string> lines;
    DropFileKind kind;
    const char* said;
  } cases[] = {
      {DoorSysLines(31), DropFileKind::doorSys, "DOOR.SYS: has 31 lines: line 13 of BANK.CFG (minute-bank) needs a DOOR.SYS of at least "
                                                 "42 lines"},
      {DoorSysLines(52, ""), DropFileKind::doorSys, "DOOR.SYS: line 42 reads \"\", not the caller's minute bank (0 to 32767 minutes)"},
      {DoorSysLines(52, "-5"), DropFileKind::doorSys, "line 42 reads \"-5\""},
      {DoorSysLines(11), DropFileKind::door32Sys, "DOOR.SYS: is no DOOR.SYS (11 lines): line 13 of BANK.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    DoorHarness other;
    other.PrepareRemoteCaller();
    other.WriteFile("BANK.CFG", h.ReadFile("BANK.CFG"));
    other.WriteFile("DOOR.SYS", JoinCrLfLines(c.lines));
    other.door.configPath = "BANK.CFG";
    other.door.dropFilePath = "DOOR.SYS";
    other.door.dropFileKind = c.kind;
    other.door.held.lines = c.lines;
    // No menu keys are queued, since the bank must stop before the menu and before it creates an
    // account.
    other.Caller("\r");
    BankState fresh;
    EXPECT_EQ(RunBankAfterStartUp(other, fresh), kSetUpExitCode);  // nothing was done: no success for the BBS
    EXPECT_NE(other.Sent().find("The bank is set to use the BBS's minute bank"), std::string::npos);
    ASSERT_FALSE(other.systemLog.empty());
    EXPECT_NE(other.systemLog.back().find(c.said), std::string::npos) << other.systemLog.back();
    EXPECT_FALSE(other.FileExists("user.dat"));
  }
}

// Synchronet takes line 42 back as absolute: a visit that moved nothing
// gives it back empty, one that moved gives the number read less the move.
TEST_F(MinuteBankVisit, LineFortyTwoGoesBackOnlyWhenTheVisitMovedIt) {
  EXPECT_EQ(Visit({"q"}), 0);
  EXPECT_EQ(Line42(), "");
  EXPECT_EQ(LinesOf(h.ReadFile("DOOR.SYS")).size(), 52u);
}

TEST_F(MinuteBankVisit, ADepositTakenBackMovesNothingEither) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, "", ""));
  // What counts is the net move: 10 out and 10 back leave 30, so the line goes back empty as if
  // nothing had been done.
  EXPECT_EQ(Visit({"1", "10\r", "2", "10\r", "q"}), 0);
  EXPECT_EQ(TimeCreditsNow(h.door), 30);
  EXPECT_EQ(Line42(), "");
}

// Synchronet writes at most 32767 there: a deposit from it could cut off
// what the minute bank holds beyond.
TEST_F(MinuteBankVisit, ADepositFromAMinuteBankAtTheMostTheBbsWritesIsRefused) {
  std::vector<std::string> lines = DoorSysLines(52, "32767");
  h.WriteFile("DOOR.SYS", JoinCrLfLines(lines));
  h.door.held.lines = lines;
  h.door.timeCredits = 32767;
  // The first ENTER after the amount leaves the refusal, the second answers the repeated question
  // with nothing and returns to the menu.
  EXPECT_EQ(Visit({"1", "10\r", "\r", "\r", "q"}), 0);
  EXPECT_NE(ScreenWith(12, "Your BBS minute bank may hold more than 32767 minutes: it stays as it is."), nullptr);
  EXPECT_EQ(h.door.timeAdjust, 0);
  EXPECT_EQ(Line42(), "");
}

// Node 1 moved the caller's minute bank after he logged on to node 2, whose
// copy of line 42 (Synchronet's copy of the caller, read at logon) is older:
// any number node 2 gave back would undo node 1's move.
TEST(MinuteBankOnTwoNodes, ACopyOlderThanAnotherNodesMoveMovesNothing) {
  // A move is journalled as a hand-over first and closed by a second entry. With intentOnly the
  // second entry is absent; with undone it takes the move back.
  enum class Journalled { closed, intentOnly, undone };
  // line42 is the number node 2 was given, and a negative moveMinutesBeforeLogon puts the move
  // after the logon. The journal says the move left 44, so a copy reading 44 already has it, while
  // 50 is out of date unless the move was undone, made by node 2 itself or well before the logon.
  struct Case {
    const char* moveNode; int line42; int moveMinutesBeforeLogon; Journalled journalled; bool older; const char* why;
  } cases[] = {
      {"1", 50, 0, Journalled::closed, true, "node 1 left 44, node 2 was given 50 at its logon"},
      {"1", 50, -3, Journalled::closed, true, "moved three minutes after the logon here"},
      {"1", 50, 0, Journalled::intentOnly, true, "node 1 was killed after its rename: recovery completes it"},
      {"1", 44, 0, Journalled::closed, false, "this copy has node 1's move"},
      {"2", 50, 0, Journalled::closed, false, "the move was this node's own"},
      {"1", 50, 30, Journalled::closed, false, "moved before the logon here: this copy came after it"},
      {"1", 50, 0, Journalled::undone, false, "node 1's change was undone: the BBS never saw it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DoorHarness node2;
    node2.PrepareRemoteCaller();
    node2.door.nodeNumber = 2;
    for (const char* screen : kBankScreens) node2.WriteFile(screen, "");
    node2.WriteFile("BANK.CFG",
                    "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5.5\r\n12\r\nminute-bank\r\n");
    std::vector<std::string> lines = DoorSysLines(52, std::to_string(c.line42));
    node2.WriteFile("DOOR.SYS", JoinCrLfLines(lines));
    node2.WriteFile("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
    node2.door.dropFilePath = "DOOR.SYS";
    node2.door.configPath = "BANK.CFG";
    node2.door.dropFileKind = DropFileKind::doorSys;
    node2.door.held.lines = lines;
    node2.door.timeCredits = static_cast<int16_t>(c.line42);
    ClockReading logon = node2.door.platform.clock->Now();
    ClockReading moved = logon;
    // This can push the minute below 0 or past 59. Going through epoch seconds and back carries
    // the excess into the hour and the date.
    moved.minute -= c.moveMinutesBeforeLogon;
    int64_t movedAt = EpochSecondsOfLocal(moved);
    time_t at = static_cast<time_t>(movedAt);
    tm local{};
    localtime_r(&at, &local);
    moved = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    JournalEntry move{.time = JournalTime(moved, 0), .node = c.moveNode, .name = "John Doe",
                      .event = journal_event::kHandOver, .amount = 4, .savings = 24, .loan = 0,
                      .timeAdjust = 4, .record = 1,
                      .detail = "mode=minute-bank line42-before=48 line42-after=44 id=7.1.1"};
    ASSERT_EQ(AppendJournal(JournalPath(), move), 0);
    // The closing entry repeats the id of the hand-over, 7.1.1, which ties the two together.
    move.detail = c.journalled == Journalled::undone ? "handover=7.1.1"
                                                     : "mode=minute-bank line42-before=48 line42-after=44 handover=7.1.1";
    move.event = c.journalled == Journalled::undone ? journal_event::kHandOverUndone : journal_event::kDeposit;
    if (c.journalled != Journalled::intentOnly) {
      ASSERT_EQ(AppendJournal(JournalPath(), move), 0);
    }

    node2.Caller("\r");
    node2.Caller("\r");
    // One script serves both outcomes. After a refusal the two ENTERs leave the message and the
    // amount question; after a move that went through they reach the menu, which ignores them.
    for (const char* key : {"1", "3\r", "\r", "\r", "2", "3\r", "\r", "\r", "q"}) node2.Caller(key);
    BankState bank;
    EXPECT_EQ(RunBankAfterStartUp(node2, bank), 0);
    std::vector<std::string> back;
    std::string text = node2.ReadFile("DOOR.SYS");
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      back.push_back(text.substr(start, end - start));
    ASSERT_EQ(back.size(), 52u);
    bool refused = node2.Sent().find("Node 1 changed your BBS minute bank since your logon: log off and on again.") !=
                   std::string::npos;
    EXPECT_EQ(refused, c.older);
    // Deposited 3 and took it back: nothing moved either way, and line 42 goes back empty.
    EXPECT_EQ(back[41], "");
    EXPECT_EQ(node2.door.timeAdjust, 0);
    // (Recovery at the start completes a change left open: the account then holds node 1's deposit too.)
    if (c.journalled != Journalled::intentOnly) {
      EXPECT_EQ(DecodeAccountRecord(node2.ReadFile("user.dat")).savingsBalance, 20.0f);
    }
    std::string journal = node2.ReadFile("bank.log");
    // The tabs pin down the node, the name and the amount. The move planted for node 2 above has
    // amount 4, so it cannot be mistaken for this visit's deposit of 3.
    EXPECT_EQ(journal.find("\t2\tJohn Doe\tdeposit\t3\t") != std::string::npos, !c.older) << journal;
  }
}

}  // namespace
