/*
 * Checks deposits, withdrawals, loans and repayments at two levels. The first tests call the rule
 * functions directly with balances and limits from tables. The later ones play a caller's keys
 * through a whole visit, then compare the recorded screens, the bytes of user.dat and the door's
 * timeAdjust. One rule runs through both levels: a balance and timeAdjust change together by the
 * same number of minutes, or neither changes.
 */
#include "bank/transactions.h"

#include <gtest/gtest.h>

#include "bank_visit_fixture.h"

#include <filesystem>

#include <limits>

namespace {

// Takes savings first, then loan, the reverse of StoredAccount. The record's other fields keep
// their defaults.
AccountRecord WithBalances(float savings, float loan) {
  AccountRecord record;
  record.savingsBalance = savings;
  record.loanBalance = loan;
  return record;
}

// The three fields after the message are compared only for a refusal; rows that are accepted leave
// them at zero and false.
struct CheckCase {
  Transaction operation;
  // A double, so that amounts outside int16_t reach the check as typed. Cut to 16 bits, 70000
  // would become 4464 and -70000 would become -4464, and the large-amount rows would test
  // something else.
  double amount;
  float savings;
  float loan;
  int16_t remaining;
  const char* message;  // nullptr: accepted
  int16_t foreground;
  int16_t beep;
  bool waitForEnter;
};

// Where an amount breaks two rules, the expected message shows which is tested first. A deposit of
// 51 with 10 saved and 50 minutes left exceeds both the time left and the limit (10 + 51 = 61 >
// 60), and the time message wins.
TEST(FirstFailedCheck, RefusesInTheOrderOfEachOperation) {
  // The 60 is the most that may be on deposit and the 30 the most that may be on loan, as the
  // expected messages show.
  const SecurityLimits limits{"NORMAL", 60, 30};
  // A balance far above any 16-bit amount. The withdrawal of 40000 is less than this balance, yet
  // it must still be refused, because 40000 does not fit the int16_t that carries the minutes.
  constexpr float huge = 1e30f;
  const CheckCase cases[] = {
      {Transaction::deposit, 0, 0, 0, 50, nullptr, 0, 0, false},
      {Transaction::deposit, 50, 10, 0, 50, nullptr, 0, 0, false},  // exactly the limit and the time left
      {Transaction::deposit, 51, 0, 0, 50, "You can't deposit more time than you have!", 14, 1, true},
      {Transaction::deposit, 51, 10, 0, 50, "You can't deposit more time than you have!", 14, 1, true},
      {Transaction::deposit, -5, 0, 0, 50, "You can't enter a number less than 0", 15, 1, false},
      {Transaction::deposit, 11, 50, 0, 100, "You cannot have more than  60 minutes on deposit.", 14, 0, false},
      {Transaction::deposit, 70000, 0, 0, 100, "You can't deposit more time than you have!", 14, 1, true},
      {Transaction::deposit, -70000, 0, 0, 100, "You can't enter a number less than 0", 15, 1, false},
      {Transaction::withdraw, 25, 25, 0, 0, nullptr, 0, 0, false},  // not limited by the time left
      {Transaction::withdraw, 30, 25, 0, 50, "You cannot withdraw more than  25 minutes.", 14, 0, false},
      {Transaction::withdraw, -1, 25, 0, 50, "You can't enter a number less than 0", 15, 1, false},
      {Transaction::withdraw, 40000, huge, 0, 50, "You cannot withdraw more than  1E+30 minutes.", 14, 0, false},
      {Transaction::borrow, 10, 0, 20, 5, nullptr, 0, 0, false},
      {Transaction::borrow, 11, 0, 20, 5, "You cannot have more than  30 minutes on loan.", 14, 0, false},
      {Transaction::borrow, -2, 0, 20, 5, "You can't enter a number less than 0", 15, 1, false},
      {Transaction::payBack, 0, 0, 20, 50, nullptr, 0, 0, false},
      {Transaction::payBack, 20, 0, 20, 50, nullptr, 0, 0, false},
      {Transaction::payBack, 25, 0, 20, 50, "You only have  20 minutes on loan.", 14, 0, false},
      {Transaction::payBack, 15, 0, 20, 10, "You can't pay back more time than you have!", 14, 1, true},
      {Transaction::payBack, -3, 0, 20, 10, "You can't enter a number less than 0", 15, 1, false},
  };
  for (const CheckCase& c : cases) {
    // The amount is passed unrounded and the limits stay the same for each row, so a row's result
    // depends on its own five inputs.
    std::optional<Refusal> refusal =
        FirstFailedCheck(c.operation, c.amount, WithBalances(c.savings, c.loan), limits, c.remaining);
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.operation) << " amount " << c.amount);
    if (c.message == nullptr) {
      // The message is streamed only when the expectation fails, which is when there is a refusal
      // to read it from.
      EXPECT_FALSE(refusal) << refusal->message;
      continue;
    }
    // An assertion rather than an expectation, since the lines below dereference the optional and
    // must not run when it is empty.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, c.message);
    EXPECT_EQ(refusal->foreground, c.foreground);
    EXPECT_EQ(refusal->beep, c.beep);
    EXPECT_EQ(refusal->waitForEnter, c.waitForEnter);
  }
}

// The gate is asked before any amount is known, so it looks at balances and limits alone. Both
// limits are exclusive: 59 saved leaves room for a deposit and 60 does not, and a loan of exactly
// 30 blocks borrowing.
TEST(TransactionGate, OpensOnlyWhenThereIsRoomOrSomethingToTake) {
  const SecurityLimits limits{"NORMAL", 60, 30};
  EXPECT_TRUE(TransactionGateOpen(Transaction::deposit, WithBalances(59, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::deposit, WithBalances(60, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::withdraw, WithBalances(0, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::borrow, WithBalances(0, 30), limits));
  // Half a minute owed is enough to open repayment: the test is for more than zero, not for a
  // whole minute.
  EXPECT_TRUE(TransactionGateOpen(Transaction::payBack, WithBalances(0, 0.5f), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::payBack, WithBalances(0, 0), limits));
  // A damaged balance opens nothing that would change it.
  float nan = std::numeric_limits<float>::quiet_NaN();
  // Every ordered comparison with NaN is false. The gate therefore has to open on a condition that
  // holds (savings below the limit, savings above zero); written as "closed when savings reach the
  // limit", it would let NaN through.
  EXPECT_FALSE(TransactionGateOpen(Transaction::deposit, WithBalances(nan, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::withdraw, WithBalances(nan, 0), limits));
}

// Deposits and repayments raise timeAdjust, withdrawals and loans lower it. The four steps build
// on one another: 0 + 5 = 5, 5 - 15 = -10, -10 - 15 = -25, -25 + 35 = 10.
TEST(ApplyTransaction, MovesMinutesBetweenBalanceAndTimeAdjust) {
  AccountRecord record = WithBalances(10, 20);
  int16_t timeAdjust = 0;
  ASSERT_TRUE(ApplyTransaction(Transaction::deposit, 5, record, timeAdjust));
  EXPECT_EQ(record.savingsBalance, 15);
  EXPECT_EQ(timeAdjust, 5);
  ASSERT_TRUE(ApplyTransaction(Transaction::withdraw, 15, record, timeAdjust));
  EXPECT_EQ(record.savingsBalance, 0);
  EXPECT_EQ(timeAdjust, -10);
  // The loan goes to 20 + 15 = 35 with no limit in the way: ApplyTransaction is given no
  // SecurityLimits, so callers must have run the checks beforehand.
  ASSERT_TRUE(ApplyTransaction(Transaction::borrow, 15, record, timeAdjust));
  EXPECT_EQ(record.loanBalance, 35);
  EXPECT_EQ(timeAdjust, -25);
  ASSERT_TRUE(ApplyTransaction(Transaction::payBack, 35, record, timeAdjust));
  EXPECT_EQ(record.loanBalance, 0);
  EXPECT_EQ(timeAdjust, 10);

  // Borrowing 30 from here would give -32790, below the int16_t minimum of -32768. The call must
  // return false and leave both the adjustment and the record untouched, with no half of the
  // change applied.
  timeAdjust = -32760;
  AccountRecord before = record;
  EXPECT_FALSE(ApplyTransaction(Transaction::borrow, 30, record, timeAdjust));
  EXPECT_EQ(timeAdjust, -32760);
  EXPECT_EQ(record, before);
}

using BankVisit = BankVisitTest;

TEST_F(BankVisit, ADepositMovesMinutesIntoSavings) {
  // The keys are the menu choice, the amount with Enter, and q to leave the menu. Visit returns 0
  // for a visit that ended normally.
  EXPECT_EQ(Visit({"1", "10\r", "q"}), 0);
  EXPECT_EQ(h.door.timeAdjust, 10);
  // The whole file is compared, so this also proves that there is one record, that its opening
  // date is today and that no safe date was set.
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 10, today, ""));
  // The transaction screen over the background, values ending in column 57.
  const ScreenModel* screen = ScreenWith(17, "How much time do you wish to deposit?");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(RowText(*screen, 9).substr(21, 28), "Your maximum deposit amount:");
  // substr counts from 0 and screen columns from 1, so offset 54 with length 3 covers columns 55
  // to 57.
  EXPECT_EQ(RowText(*screen, 9).substr(54, 3), " 60");
  EXPECT_EQ(RowText(*screen, 11).substr(21, 24), "Current time in savings:");
  EXPECT_EQ(RowText(*screen, 11).substr(55, 2), " 0");
  EXPECT_EQ(RowText(*screen, 13).substr(21, 26), "Time remaining for today: ");
  // The caller starts with 60 minutes; the refusal rows further down choose their amounts around
  // this figure.
  EXPECT_EQ(RowText(*screen, 13).substr(54, 3), " 60");
  EXPECT_EQ(RowText(*screen, 15).substr(21, 23), "Current interest rate: ");
  EXPECT_EQ(RowText(*screen, 15).substr(53, 4), "5.5%");
  EXPECT_EQ(CellAt(*screen, 11, 57).attribute, 0x09);  // savings in light blue on black
  ASSERT_NE(ScreenWith(12, "Thank You for your business!"), nullptr);
  // The menu's statistics box shows what was just written.
  const ScreenModel* menu = LastScreenWith(18, "Current Savings:");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(RowText(*menu, 18).substr(29, 25), "Current Savings:       10");
}

// The amounts are chosen to reach the edges: 25 empties the savings, 10 brings the loan from 20 to
// exactly the limit of 30, and 30 clears it. The adjustment ends at -5.
TEST_F(BankVisit, WithdrawBorrowAndPayBackKeepTheFileAndTimeInStep) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 20, 25, "01-01-2020", ""));
  EXPECT_EQ(Visit({"2", "25\r", "3", "10\r", "4", "30\r", "q"}), 0);
  EXPECT_EQ(h.door.timeAdjust, -25 - 10 + 30);
  // The opening date must come through three rewrites of the record unchanged.
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, "01-01-2020", ""));
  const ScreenModel* loan = ScreenWith(17, "How much time do you wish to borrow?");
  ASSERT_NE(loan, nullptr);
  EXPECT_EQ(RowText(*loan, 9).substr(21, 18), "Your credit limit:");
  EXPECT_EQ(RowText(*loan, 11).substr(21, 21), "Current time on loan:");
  // This screen was drawn before the 10 minutes were borrowed, so it still shows the loan of 20.
  EXPECT_EQ(RowText(*loan, 11).substr(54, 3), " 20");
  EXPECT_EQ(CellAt(*loan, 11, 57).attribute, 0x0D);  // loan in light magenta
  EXPECT_EQ(RowText(*loan, 15).substr(54, 3), "12%");
}

struct GateCase {
  const char* key;
  // Loan comes before savings here, in the order of StoredAccount. CheckCase and WithBalances have
  // them the other way round, so figures cannot be copied between the tables as they stand.
  float loan;
  float savings;
  const char* message;
};

// Joins the visit fixture to a table row, so each row runs as a separate test with its own caller
// and files.
class BankGate : public BankVisitTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(BankGate, TurnsTheCallerAwayAtOnce) {
  const GateCase& c = GetParam();
  h.WriteFile("user.dat", StoredAccount("John Doe", c.loan, c.savings, "", ""));
  // The x dismisses the message and q then leaves the menu. No amount is supplied, because a
  // closed gate must not ask for one.
  EXPECT_EQ(Visit({c.key, "x", "q"}), 0);
  const ScreenModel* gate = ScreenWith(12, c.message);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(Trimmed(RowText(*gate, 12)), c.message);
  // 0x0E is foreground 14, yellow, on black.
  EXPECT_EQ(CellAt(*gate, 12, 40).attribute, 0x0E);
  // The search covers everything sent, so a prompt drawn for a moment and then overwritten would
  // fail too.
  EXPECT_EQ(h.Sent().find("How much time"), std::string::npos);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", c.loan, c.savings, "", ""));
  EXPECT_EQ(h.door.timeAdjust, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachOperation, BankGate,
    ::testing::Values(GateCase{"1", 0, 60, "You already have the maximum amount in your savings."},
                      GateCase{"2", 0, 0, "You don't have any time in your savings."},
                      GateCase{"3", 30, 0, "You have already maxed out your credit limit."},
                      GateCase{"4", 0, 0, "You don't have any time borrowed."}));

// One amount that passes the gate but fails a check, with the key that clears its message.
struct RefusalCase {
  const char* key;
  const char* amount;
  float loan;
  float savings;
  const char* message;
  const char* dismiss;  // "\r" after PressEnter, a key after WaitKey
  bool beep;
};

class BankRefusal : public BankVisitTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused amount shows its message, then the screen again from the file;
// 0 is then always accepted and changes nothing.
TEST_P(BankRefusal, ShowsItsMessageAndStartsTheScreenAgain) {
  const RefusalCase& c = GetParam();
  h.WriteFile("user.dat", StoredAccount("John Doe", c.loan, c.savings, "", ""));
  // After the dismissal the amount is asked for again. The 0 answers that second prompt and
  // returns to the menu, where q ends the visit.
  EXPECT_EQ(Visit({c.key, std::string(c.amount) + "\r", c.dismiss, "0\r", "q"}), 0);
  const ScreenModel* refusal = ScreenWith(12, c.message);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(Trimmed(RowText(*refusal, 12)), c.message);
  std::string sent = h.Sent();
  // The first 20 characters are enough to find where the message starts in the raw output.
  size_t shown = sent.find(std::string(c.message).substr(0, 20));
  ASSERT_NE(shown, std::string::npos);
  // The message line ends with the four-byte colour reset. A beep must be the very next byte,
  // hence the + 4, and a row without one must have something else there.
  size_t lineEnd = sent.find("\x1b[0m", shown);
  EXPECT_EQ(sent.substr(lineEnd + 4, 1) == "\a", c.beep);
  // Two prompts are needed: one before the refusal and one after it.
  size_t first = sent.find("How much time");
  EXPECT_NE(sent.find("How much time", first + 1), std::string::npos);  // drawn again
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", c.loan, c.savings, "", ""));
  EXPECT_EQ(h.door.timeAdjust, 0);
}

// With 60 minutes left, 61 is the smallest amount that is too much. The repayment of 61 has a loan
// of 100 so that only the time can stop it, and 51 on top of 10 saved passes the time check but
// gives 61 on deposit.
INSTANTIATE_TEST_SUITE_P(
    EachCheck, BankRefusal,
    ::testing::Values(
        RefusalCase{"1", "61", 0, 0, "You can't deposit more time than you have!", "\r", true},
        RefusalCase{"1", "99999", 0, 0, "You can't deposit more time than you have!", "\r", true},
        RefusalCase{"1", "-5", 0, 0, "You can't enter a number less than 0", "x", true},
        RefusalCase{"1", "51", 0, 10, "You cannot have more than  60 minutes on deposit.", "x", false},
        RefusalCase{"2", "-2", 0, 25, "You can't enter a number less than 0", "x", true},
        RefusalCase{"2", "30", 0, 25, "You cannot withdraw more than  25 minutes.", "x", false},
        RefusalCase{"2", "70000", 0, 25, "You cannot withdraw more than  25 minutes.", "x", false},
        RefusalCase{"3", "-2", 20, 0, "You can't enter a number less than 0", "x", true},
        RefusalCase{"3", "11", 20, 0, "You cannot have more than  30 minutes on loan.", "x", false},
        RefusalCase{"4", "61", 100, 0, "You can't pay back more time than you have!", "\r", true},
        RefusalCase{"4", "-2", 20, 0, "You can't enter a number less than 0", "x", true},
        RefusalCase{"4", "25", 20, 0, "You only have  20 minutes on loan.", "x", false}));

struct AmountCase {
  const char* typed;
  float deposited;
};

class BankAmount : public BankVisitTest, public ::testing::WithParamInterface<AmountCase> {};

// The amount is the leading number of what was typed, halves to even.
TEST_P(BankAmount, IsTheLeadingNumberRounded) {
  // Deposits are used because the result shows in both the file and timeAdjust. Text with no
  // leading number counts as 0, which is accepted, so no key is needed to dismiss a message.
  EXPECT_EQ(Visit({"1", std::string(GetParam().typed) + "\r", "q"}), 0);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, GetParam().deposited, today, ""));
  EXPECT_EQ(h.door.timeAdjust, static_cast<int>(GetParam().deposited));
}

// 2.5 and 3.5 tell rounding to even from rounding half up: both methods make 3.5 a 4, but only
// rounding to even makes 2.5 a 2.
INSTANTIATE_TEST_SUITE_P(Typed, BankAmount,
                         ::testing::Values(AmountCase{"abc", 0}, AmountCase{"12abc", 12}, AmountCase{"2.5", 2},
                                           AmountCase{"3.5", 4}, AmountCase{"  7", 7}, AmountCase{"", 0}));

// A paste of 300 digits stays inside the amount's box (columns 42-49 of
// row 18): the rest is refused with a beep, the picture's border survives.
TEST_F(BankVisit, AnAmountTakesNoMoreCharactersThanItsBox) {
  // The first Enter submits the eight digits that fitted, the second dismisses the refusal, and 0
  // answers the prompt drawn again.
  EXPECT_EQ(Visit({"1", std::string(300, '1'), "\r", "\r", "0\r", "q"}), 0);
  const ScreenModel* typed = ScreenWith(18, "11111111");
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(RowText(*typed, 18).substr(41, 8), "11111111");
  // Offset 49 is column 50, the first one past the box. Each recorded screen is searched, so a
  // digit that spilled over and was later erased is still caught.
  for (const ScreenModel& shot : recorder.shots)
    EXPECT_EQ(RowText(shot, 18).find('1', 49), std::string::npos) << RowText(shot, 18);
  // 11111111 minutes is more than the caller has.
  EXPECT_NE(ScreenWith(12, "You can't deposit more time than you have!"), nullptr);
  EXPECT_EQ(h.door.timeAdjust, 0);
}

// A record that cannot be an account is not served: nothing is spent from
// it or written to it, the caller is told, LINTEL.ERR and the system log
// name it. (Served, 1e30 allowed withdrawals of 30 again and again, and a
// loan of -50 allowed borrowing against it.)
TEST_F(BankVisit, ARecordNoAccountCanHoldIsNotServed) {
  struct Case {
    const char* what;
    float savings, loan;
    std::vector<std::string> keys;  // what the caller tries
    const char* why;
  };
  // Each record breaks the rule in its own way: too large for 16 bits, below zero, not whole, or
  // not a number.
  const std::vector<Case> cases = {
      {"savings of 1e30", 1e30f, 0, {"2", "30\r", "q"}, "savings is 1e+30, not a whole number of minutes"},
      {"savings of 40000", 40000, 0, {"2", "30\r", "q"}, "savings is 40000, not a whole number of minutes"},
      {"a loan of -50", 0, -50, {"3", "30\r", "q"}, "loan is -50, not a whole number of minutes"},
      {"savings of 12.5", 12.5f, 0, {"2", "10\r", "q"}, "savings is 12.5, not a whole number of minutes"},
      {"savings of NaN", std::numeric_limits<float>::quiet_NaN(), 0, {"1", "5\r", "q"}, "savings is nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness for each case, so that files, output and log lines left by one cannot
    // satisfy the next.
    DoorHarness other;
    BankState otherBank;
    other.PrepareRemoteCaller();
    for (const char* screen : kBankScreens) other.WriteFile(screen, "");
    other.WriteFile("BANK.CFG", "DOOR.SYS\r\nTest BBS\r\nSys\r\nOp\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5.5\r\n12\r\n");
    // The arguments swap here: the case lists savings first, StoredAccount takes the loan first.
    std::string record = StoredAccount("John Doe", c.loan, c.savings, "", "");
    other.WriteFile("user.dat", record);
    other.Caller("\r");
    other.Caller("\r");
    for (const std::string& key : c.keys) other.Caller(key);
    // The start-up itself must end the visit with 1; the keys queued for the menu are there to
    // show that they achieve nothing.
    EXPECT_EQ(RunBankAfterStartUp(other, otherBank), 1);
    // Compared as bytes, which also works for the NaN record, where comparing the floats would
    // never find them equal.
    EXPECT_EQ(other.ReadFile("user.dat"), record);
    EXPECT_EQ(other.door.timeAdjust, 0);
    EXPECT_NE(other.Sent().find("Your account must be checked by the SysOp before the bank can serve it."),
              std::string::npos);
    EXPECT_EQ(other.Sent().find("Thank You"), std::string::npos);
    EXPECT_NE(other.ReadFile("LINTEL.ERR").find("Lintel: ERROR #  6  in Line 511 "), std::string::npos)
        << other.ReadFile("LINTEL.ERR");
    // The record's number and the reason have to stand in the same log line; found in two separate
    // lines they would not count.
    bool named = false;
    for (const std::string& line : other.systemLog)
      named = named || (line.find("user.dat: record 1: ") != std::string::npos && line.find(c.why) != std::string::npos);
    EXPECT_TRUE(named) << (other.systemLog.empty() ? "" : other.systemLog.back());
  }
}

struct FigureCase {
  int16_t minutes;
  const char* shown;  // columns 53 to 57, between the box's sides
};

class BankFigure : public BankVisitTest, public ::testing::WithParamInterface<FigureCase> {};

// The box's sides stand on columns 52 and 58: a day of more minutes than
// four digits hold (WWIV's 15180 seconds taken as minutes, or a BBS that
// gives that many) is shown whole, and the sides stay.
TEST_P(BankFigure, IsShownWholeInsideItsBox) {
  // The real background picture is copied in, since the sides being checked are part of it.
  std::filesystem::path demo = std::filesystem::path(HOURHOARD_SOURCE_DIR) / "demo";
  std::filesystem::copy_file(demo / "bkgrnd.ans", std::filesystem::path(h.dir) / "bkgrnd.ans",
                             std::filesystem::copy_options::overwrite_existing);
  // Must be set before the visit, which reads the caller's time from the door.
  h.door.minutesLeft = GetParam().minutes;
  EXPECT_EQ(Visit({"1", "\r", "q"}), 0);
  const ScreenModel* deposit = ScreenWith(17, "How much time do you wish to deposit?");
  ASSERT_NE(deposit, nullptr);
  // Offsets 52 to 56 are columns 53 to 57, the full width between the sides, so leading blanks are
  // compared too.
  EXPECT_EQ(RowText(*deposit, 13).substr(52, 5), GetParam().shown) << RowText(*deposit, 13);
  for (int row : {9, 11, 13, 15}) {
    // Row 10 carries no figure, so its cells in columns 52 and 58 show what an intact side looks
    // like.
    EXPECT_EQ(CellAt(*deposit, row, 52).character, CellAt(*deposit, 10, 52).character) << "row " << row;
    EXPECT_EQ(CellAt(*deposit, row, 58).character, CellAt(*deposit, 10, 58).character) << "row " << row;
  }
}

// 15180 seconds are 253 minutes, so the first and third rows are the same day in both units. 32767
// is the largest int16_t and fills all five columns.
INSTANTIATE_TEST_SUITE_P(Minutes, BankFigure,
                         ::testing::Values(FigureCase{253, "  253"}, FigureCase{9999, " 9999"},
                                           FigureCase{15180, "15180"}, FigureCase{32767, "32767"}));

}  // namespace
