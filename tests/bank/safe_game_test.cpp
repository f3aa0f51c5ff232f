// Whole visits to the safe.
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "bank/safe_game.h"
#include "bank_visit_fixture.h"
#include "dropfiles/drop_file_dispatch.h"
#include "support/crlf_lines.h"
#include "support/demo_screens.h"

namespace {

using SafeVisit = BankVisitTest;

// Each bad value goes into a copy of a usable safe, so one field alone decides the answer. Digits
// have to be whole and from 0 to 9; a jackpot that is negative, infinite or as large as 40000 is
// refused.
TEST(SafeRecordUsable, TellsADamagedSafe) {
  SafeRecord safe = NewSafeRecord();
  safe.combination = {4, 0, 9};
  EXPECT_TRUE(SafeRecordUsable(safe));
  for (float bad : {-1.0f, 10.0f, 2.5f, std::numeric_limits<float>::quiet_NaN()}) {
    SafeRecord damaged = safe;
    damaged.combination[1] = bad;
    EXPECT_FALSE(SafeRecordUsable(damaged)) << bad;
  }
  for (float bad : {-5.0f, 40000.0f, std::numeric_limits<float>::infinity()}) {
    SafeRecord damaged = safe;
    damaged.jackpot = bad;
    EXPECT_FALSE(SafeRecordUsable(damaged)) << bad;
  }
}

TEST(NewCombination, DrawsEveryDigitUniformly) {
  BankState bank;
  bank.random.seed(7);
  int seen[3][10] = {};
  for (int i = 0; i < 10000; ++i) {
    SafeRecord safe;
    NewCombination(bank, safe);
    for (int k = 0; k < 3; ++k) ++seen[k][static_cast<int>(safe.combination[k])];
  }
  // 10000 draws over 10 digits give 1000 each, with a standard deviation of about 30. The margin
  // of 150 is five of those, wide enough for chance but not for a badly skewed draw.
  for (auto& position : seen)
    for (int count : position) EXPECT_NEAR(count, 1000, 150);
}


// The three digit keys of one try; a failed try ends with ENTER.
std::vector<std::string> Try(const char* digits) {
  // Needs at least three characters: "417" becomes the keys 4, 1, 7 and ENTER, each a separate
  // step.
  return {std::string(1, digits[0]), std::string(1, digits[1]), std::string(1, digits[2]), "\r"};
}

std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> steps;
  for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

TEST_F(SafeVisit, TheFirstVisitEverFindsANewSafe) {
  // The digits drawn for a safe that has no file yet, which the file must hold at the end. The
  // tries differ from them, so the visit fails, and the jackpot goes from 5 to 10: one step for
  // the visit, not one for each try.
  nextDigits = {8, 8, 8};
  EXPECT_EQ(Visit(Steps({{"5"}, Try("123"), Try("456"), Try("789"), {"q"}})), 0);
  const ScreenModel* safe = ScreenWith(2, "Can you crack the safe?");
  ASSERT_NE(safe, nullptr);
  EXPECT_EQ(Trimmed(RowText(*safe, 8)), "NOBODY");
  EXPECT_EQ(Trimmed(RowText(*safe, 9)), "cracked the safe on 00-00-0000");
  EXPECT_EQ(Trimmed(RowText(*safe, 19)), "The safe now has  5 minutes in it.");
  // Three failures leave 10 minutes for the next caller.
  EXPECT_EQ(h.ReadFile("safe.dat"), StoredSafe(8, 8, 8, "NOBODY", "00-00-0000", 10));
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, today, today));
  EXPECT_EQ(h.door.timeAdjust, 0);
}

// The caller's last look at the safe shows what his failure put in it,
// as the file (and the journal) have it.
TEST_F(SafeVisit, AFailedVisitEndsOnTheJackpotAsItNowStands) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 95));
  EXPECT_EQ(Visit(Steps({{"5"}, Try("111"), Try("222"), Try("333"), {"q"}})), 0);
  // The first matching screen still shows 95 and the last one 100, so the safe is drawn again
  // after the step has been added.
  const ScreenModel* last = LastScreenWith(2, "Can you crack the safe?");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Trimmed(RowText(*last, 19)), "The safe now has  100 minutes in it.");
  EXPECT_EQ(Trimmed(RowText(*ScreenWith(2, "Can you crack the safe?"), 19)), "The safe now has  95 minutes in it.");
  EXPECT_EQ(h.ReadFile("safe.dat"), StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 100));
}

TEST_F(SafeVisit, RightDigitsShowAfterATryAndTheNextTryStartsHidden) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  EXPECT_EQ(Visit(Steps({{"5"}, Try("417"), Try("999"), Try("999"), {"q"}})), 0);
  // Row 14 holds the digits typed and row 11 those uncovered. Against 4 0 7 the try 4 1 7 uncovers
  // the outer two. The loop keeps the first such screen; the pointer stays valid because the call
  // is over and no more shots are added.
  const ScreenModel* after = nullptr;
  for (const ScreenModel& shot : recorder.shots)
    if (RowText(shot, 14).substr(29, 15) == "4      1      7" && RowText(shot, 11).substr(29, 15) == "4      ?      7")
      after = after ? after : &shot;
  ASSERT_NE(after, nullptr) << "no screen with 4 and 7 uncovered";
  EXPECT_EQ(CellAt(*after, 11, 30).attribute, 0x4E);  // yellow on red
  EXPECT_EQ(Trimmed(RowText(*after, 21)), "");          // the prompt is cleared
  // A first digit of 9 can only come from a later try, so three question marks above it show that
  // the hits of the first try were covered again.
  bool hiddenAgain = false;
  for (const ScreenModel& shot : recorder.shots)
    if (RowText(shot, 14).substr(29, 1) == "9" && RowText(shot, 11).substr(29, 15) == "?      ?      ?")
      hiddenAgain = true;
  EXPECT_TRUE(hiddenAgain);
  EXPECT_EQ(h.ReadFile("safe.dat"), StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 10));
}

TEST_F(SafeVisit, CrackingOnTheSecondTryPaysTheJackpotAtOnce) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "SOMEONE", "01-02-2003", 25));
  // Drawn for the next combination once the safe is cracked; the new record also names the winner,
  // takes today's date and starts again at 5 minutes. A negative timeAdjust gives the caller time,
  // so 25 minutes won is -25.
  nextDigits = {3, 1, 4};
  EXPECT_EQ(Visit(Steps({{"5"}, Try("417"), {"4", "0", "7", "\r"}, {"q"}})), 0);
  EXPECT_EQ(h.door.timeAdjust, -25);
  const ScreenModel* won = ScreenWith(12, "You've cracked the safe!");
  ASSERT_NE(won, nullptr);
  EXPECT_EQ(Trimmed(RowText(*won, 14)), "You gain  25 minutes");
  EXPECT_EQ(h.ReadFile("safe.dat"), StoredSafe(3, 1, 4, "John Doe", today, 5));
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, today, today));
}

TEST_F(SafeVisit, TheNextVisitorSeesTheWinner) {
  h.WriteFile("safe.dat", StoredSafe(3, 1, 4, "John Doe", "12-22-2026", 5));
  h.door.userFullName = "Mary Major";
  EXPECT_EQ(Visit(Steps({{"5"}, Try("000"), Try("000"), Try("000"), {"q"}})), 0);
  const ScreenModel* safe = ScreenWith(2, "Can you crack the safe?");
  ASSERT_NE(safe, nullptr);
  EXPECT_EQ(Trimmed(RowText(*safe, 8)), "John Doe");
  EXPECT_EQ(Trimmed(RowText(*safe, 9)), "cracked the safe on 12-22-2026");
  EXPECT_EQ(Trimmed(RowText(*safe, 19)), "The safe now has  5 minutes in it.");
}

TEST_F(SafeVisit, ASecondVisitTheSameDayIsRefused) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  // The first date is long past and the second, the day of the last try, is today, so it is the
  // second that causes the refusal.
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, "01-01-2020", today));
  EXPECT_EQ(Visit({"5", "\r", "q"}), 0);
  ASSERT_NE(ScreenWith(12, "You can only try the safe once per day!"), nullptr);
  EXPECT_EQ(h.Sent().find("Can you crack the safe?"), std::string::npos);
  EXPECT_EQ(h.ReadFile("safe.dat"), StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
}

// The visit is stamped with the day it ended, so a caller who plays across
// midnight has had his try for the new day.
TEST_F(SafeVisit, AVisitAcrossMidnightCountsForTheNewDay) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  // The clock is set before the caller is prepared, so that the call belongs to 12-23. The 60
  // seconds before the last try carry 23:59:30 past midnight, and the date of the try becomes
  // 12-24 while the other date stays.
  h.Clock().SetWall(2026, 12, 23, 23, 59, 30);
  h.PrepareRemoteCaller();  // logged on just now
  for (const std::string& step : Steps({{"\r", "\r", "5"}, Try("111"), Try("222")})) h.Caller(step);
  h.Caller("3", 60000);  // the last try ends after midnight
  for (const char* step : {"3", "3", "\r", "q"}) h.Caller(step);
  EXPECT_EQ(Play(), 0);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, "12-23-2026", "12-24-2026"));
}

// Hanging up once the first try has shown which digits are right does not
// buy another try the same day.
TEST_F(SafeVisit, ACallerWhoHangsUpInTheMiddleHasHadHisTry) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  h.Caller("\r");
  h.Caller("\r");
  // One full try, 4 1 1, and one digit of the second. The date of the try must be in the account
  // although the visit never reaches its normal end.
  for (const std::string& step : Steps({{"5"}, Try("411"), {"4"}})) h.Caller(step);
  h.HangUp();
  Play();
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, today, today));
}

// A carrier lost at the dial ends the call as anywhere else: the sysop is
// told, the caller gets no farewell, and the BBS gets the minutes back.
TEST_F(SafeVisit, ACarrierLostAtTheDialStillHandsTheDropFileBack) {
  std::string lines;
  for (int n = 1; n <= 52; ++n) lines += (n == 1 ? "COM1:" : n == 6 ? "Y" : n == 19 ? "45" : n == 20 ? "GR" : "") + std::string("\r\n");
  h.WriteFile("DOOR.SYS", lines);
  h.door.dropFilePath = "DOOR.SYS";
  ASSERT_EQ(h.Run([](DoorContext& door) { ReadDropFile(door); }), -1);
  h.door.minutesLeft = 45;
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  h.Caller("\r");
  h.Caller("\r");
  for (const std::string& step : Steps({{"5"}, Try("411"), {"4"}})) h.Caller(step);
  h.HangUp();
  EXPECT_EQ(Play(), 0);
  EXPECT_NE(h.Row(10).find("Carrier lost ... Loading Test BBS"), std::string::npos) << h.Row(10);
  EXPECT_EQ(h.Sent().find("Thank you for using"), std::string::npos);
  std::vector<std::string> written = LinesOf(h.ReadFile("DOOR.SYS"));
  ASSERT_GE(written.size(), 19u);
  EXPECT_EQ(written[18], "45");
}

TEST_F(SafeVisit, RAtTheSecondDigitRedrawsWithTheFirstDigitKept) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  // "r" draws the screen again while the second digit is awaited, and "x" is ignored. The digits 0
  // and 7 then open the safe, which shows that the 4 was kept as input and not just on the screen.
  EXPECT_EQ(Visit({"5", "4", "r", "x", "0", "7", "\r", "q"}), 0);
  std::string sent = h.Sent();
  size_t header = sent.find("Can you crack the safe?");
  ASSERT_NE(header, std::string::npos);
  size_t redraw = sent.find("Can you crack the safe?", header + 1);
  ASSERT_NE(redraw, std::string::npos) << "no redraw";
  std::string afterRedraw = sent.substr(redraw);
  // Moves to row 14, column 30 and prints the 4 in bright yellow on red. Searching only from the
  // second header on keeps the first drawing out of the result.
  size_t kept = afterRedraw.find("\x1b[14;30f\x1b[1;33;41m4");
  size_t prompt = afterRedraw.find("Enter your second digit.");
  ASSERT_NE(kept, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(kept, prompt);
  EXPECT_EQ(afterRedraw.find("Enter your first digit."), std::string::npos);
  EXPECT_EQ(h.door.timeAdjust, -5);
}

// What the caller sees, in the colours of each line: the safe with a digit
// typed, then the win message.
TEST_F(SafeVisit, EachLineOfTheSafeHasItsOwnColours) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  EXPECT_EQ(Visit({"5", "4", "0", "7", "\r", "q"}), 0);
  const ScreenModel* safe = ScreenWith(21, "Enter your second digit.");
  const ScreenModel* won = ScreenWith(12, "You've cracked the safe!");
  ASSERT_NE(safe, nullptr);
  ASSERT_NE(won, nullptr);
  struct Cell { const ScreenModel* screen; int row, column; char shown; uint8_t attribute; } cells[] = {
      {safe, 2, 28, 'C', 0x0E},   // yellow on black
      {safe, 8, 37, 'N', 0x75},   // magenta on light grey
      {safe, 9, 25, 'c', 0x75},
      {safe, 19, 23, 'T', 0x7A},  // light green on light grey
      {safe, 23, 27, 'P', 0x08},  // dark grey on black
      {safe, 11, 37, '?', 0x0F},  // white on black
      {safe, 14, 30, '4', 0x4E},  // yellow on red
      {safe, 21, 28, 'E', 0x0E},
      {won, 12, 28, 'Y', 0x71},   // blue on light grey
      {won, 14, 30, 'Y', 0x71},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(CellAt(*c.screen, c.row, c.column).character, static_cast<uint8_t>(c.shown));
    EXPECT_EQ(CellAt(*c.screen, c.row, c.column).attribute, c.attribute);
  }
  // The bell (0x07) leaves no mark on a recorded screen, so it is looked for in the bytes sent,
  // after the colour reset.
  EXPECT_NE(h.Sent().find("You've cracked the safe!\x1b[0m\x07"), std::string::npos);
}

// The jackpot is paid rounded to whole minutes, halves to even.
struct PayoutCase {
  float jackpot;
  int16_t timeAdjust;  // before the crack
  int16_t paid;        // after it
};

class SafePayout : public SafeVisit, public testing::WithParamInterface<PayoutCase> {};

TEST_P(SafePayout, RoundsHalvesToEven) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", GetParam().jackpot));
  h.door.timeAdjust = GetParam().timeAdjust;
  EXPECT_EQ(Visit({"5", "4", "0", "7", "\r", "q"}), 0);
  EXPECT_EQ(h.door.timeAdjust, GetParam().paid);
}

// The new adjustment is rounded as a whole, not the jackpot first: 1 - 2.5 = -1.5 gives -2, where
// taking off a rounded 2 would give -1. Likewise 3 - 7.5 = -4.5 gives -4 and not -5.
INSTANTIATE_TEST_SUITE_P(Jackpots, SafePayout,
                         testing::Values(PayoutCase{2.5f, 0, -2}, PayoutCase{3.5f, 0, -4},
                                         PayoutCase{2.5f, 1, -2}, PayoutCase{7.5f, 3, -4},
                                         PayoutCase{5, 10, 5}));

// A jackpot that would carry the time adjustment past its 16 bits ends the
// door with an overflow and leaves the safe as it was.
TEST_F(SafeVisit, APayoutPastSixteenBitsEndsTheDoorAndKeepsTheSafe) {
  const std::string stored = StoredSafe(4, 0, 7, "SOMEONE", "01-02-2003", 25);
  h.WriteFile("safe.dat", stored);
  // -32750 - 25 = -32775 lies below the 16-bit minimum of -32768. The sum has to be worked out
  // before the new safe is stored, or the old jackpot would be lost without being paid.
  h.door.timeAdjust = -32750;
  EXPECT_NE(Visit({"5", "4", "0", "7", "\r", "q"}), 0);
  EXPECT_EQ(h.ReadFile("safe.dat"), stored);
  std::string log = h.ReadFile("LINTEL.ERR");
  EXPECT_NE(log.find("ERROR #  6 "), std::string::npos) << log;
  EXPECT_NE(log.find("in Line 540 "), std::string::npos) << log;
}

TEST_F(SafeVisit, ADamagedSafeStartsAgainAsANewOne) {
  // As long as a whole record, so it is not taken as cut short; but 0xff bytes decode to NaN,
  // which no field may hold. A new safe with 5 minutes takes its place, and the failed visit
  // brings it to 10.
  h.WriteFile("safe.dat", std::string(106, '\xff'));
  nextDigits = {2, 2, 2};
  EXPECT_EQ(Visit(Steps({{"5"}, Try("111"), Try("111"), Try("111"), {"q"}})), 0);
  const ScreenModel* safe = ScreenWith(2, "Can you crack the safe?");
  ASSERT_NE(safe, nullptr);
  EXPECT_EQ(Trimmed(RowText(*safe, 8)), "NOBODY");
  EXPECT_EQ(h.ReadFile("safe.dat"), StoredSafe(2, 2, 2, "NOBODY", "00-00-0000", 10));
}

// A safe.dat holding part of a record may be a jackpot a crash cut: it is
// never written over. The safe is closed for the call (twice asked, twice
// told), the sysop's log says why, and banking goes on.
TEST_F(SafeVisit, ATornSafeClosesTheSafeAndBankingGoesOn) {
  const std::string torn = StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 25).substr(0, 60);
  h.WriteFile("safe.dat", torn);
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, "01-01-2020", ""));
  EXPECT_EQ(Visit({"5", "\r", "5", "\r", "1", "10\r", "\r", "q"}), 0);
  EXPECT_EQ(h.ReadFile("safe.dat"), torn);
  EXPECT_NE(ScreenWith(12, "The safe is closed for repairs. Please tell your SysOp."), nullptr);
  EXPECT_EQ(h.Sent().find("Can you crack the safe?"), std::string::npos);
  // The caller's try for the day is not spent on a closed safe.
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 10, "01-01-2020", ""));
  EXPECT_EQ(h.ReadFile("LINTEL.ERR"), "");
  size_t told = 0;
  for (const std::string& line : h.systemLog)
    told += line.find("safe.dat is 60 bytes long, part of a 106-byte record: the safe is closed for this call") !=
            std::string::npos;
  EXPECT_EQ(told, 1u);
}

TEST_F(SafeVisit, ControlBytesOfAStoredNameNeverReachTheCaller) {
  // The literal is split because E is a hex digit and would be read as part of the escape \x07.
  // Each control byte reaches the caller as a space, and the rest of the name is kept.
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "\x1b[2J\x07" "EVIL", "\x1b[5m", 5));
  EXPECT_EQ(Visit({"5", "4", "0", "7", "\r", "q"}), 0);
  EXPECT_EQ(h.Sent().find("\x1b[2J\x07" "EVIL"), std::string::npos);
  EXPECT_NE(h.Sent().find(" [2J EVIL"), std::string::npos);
}

// Several nodes at once: depositors share one caller's record, safe
// crackers each fail three tries; no balance change and no jackpot step
// may be lost.
TEST(ConcurrentNodes, LoseNoJackpotStepAndNoBalanceChange) {
  DoorHarness shared;
  for (const char* screen : kBankScreens) shared.WriteFile(screen, "");
  shared.WriteFile("BANK.CFG", "DOOR.SYS\r\nB\r\nS\r\nO\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n\r\n\r\n");
  shared.WriteFile("security.dat", ",30000,100\r\n");
  shared.WriteFile("safe.dat", StoredSafe(9, 9, 9, "NOBODY", "00-00-0000", 5));
  constexpr int kNodes = 6;
  constexpr int kVisits = 8;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      children.push_back(pid);
      continue;
    }
    bool good = true;
    for (int visit = 0; visit < kVisits; ++visit) {
      DoorHarness h;
      // Each visit has its own harness but works in the shared directory, so the bank's relative
      // file names lead to the same files in each process.
      std::filesystem::current_path(shared.dir);
      h.PrepareRemoteCaller();
      // Odd nodes try the safe, even ones deposit 1 minute. Crackers need a new name for each
      // visit because a caller gets one visit to the safe a day; depositors keep one name so that
      // they compete for one record.
      bool cracker = node % 2 == 1;
      std::vector<std::string> steps = {"\r", "\r", "1", "1\r", "q"};
      if (cracker) {
        h.door.userFullName = "Caller " + std::to_string(node) + "-" + std::to_string(visit);
        steps = {"\r", "\r", "5", "0", "0", "0", "\r", "0", "0", "0", "\r", "0", "0", "0", "\r", "q"};
      }
      for (const std::string& step : steps) h.Caller(step);
      BankState bank;
      bank.drawDigit = [] { return 9; };
      int code = RunBankAfterStartUp(h, bank);
      good = good && code == 0 && h.door.timeAdjust == (cracker ? 0 : 1);
    }
    _exit(good ? 0 : 1);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 3 nodes x 8 visits = 24 of each kind. That makes the jackpot 5 + 5 x 24 = 125, and the file 25
  // accounts: one for each cracker visit and one shared by the depositors.
  constexpr int kEach = kNodes / 2 * kVisits;
  EXPECT_EQ(shared.ReadFile("safe.dat"), StoredSafe(9, 9, 9, "NOBODY", "00-00-0000", 5 + 5.0f * kEach));
  std::string accounts = shared.ReadFile("user.dat");
  ASSERT_EQ(accounts.size(), (1 + kEach) * kAccountRecordSize);
  size_t john = accounts.find(Padded("John Doe", 60));
  ASSERT_NE(john, std::string::npos);
  // The name fills 60 bytes and the savings start at offset 64 of the record; 24 deposits of 1
  // minute must add up to 24.
  EXPECT_EQ(accounts.substr(john + 64, 4), SingleBytes(static_cast<float>(kEach)));
}

}  // namespace
