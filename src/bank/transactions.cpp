/*
 * Runs every kind of bank transaction through one loop, with the operation choosing the wording,
 * the balance, the limit and the sign of the time change. Each pass reads the account again, tests
 * whether the operation may start, draws the screen, takes an amount and checks it against that
 * copy. A nonzero amount then goes to a commit step, which repeats the checks on the record being
 * updated and changes balance and time adjustment together. A refusal leads back to a fresh
 * screen; a closed gate, an entry of -1 or a finished transaction ends the loop.
 */
#include "bank/transactions.h"

#include <cmath>

#include "bank/bank_files.h"
#include "bank/help_screens.h"
#include "bank/minute_bank.h"
#include "console/caller_input.h"
#include "console/coloured_output.h"
#include "console/prompts.h"
#include "console/status_line.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"

namespace {

// The amount's box on the background screen: row 18, columns 42 to 49.
// A longer entry would run over the picture's border.
constexpr int16_t kAmountBoxWidth = 8;

// TextsOf fills this by position, so the order of the fields matters. The pointers refer to string
// literals, so copies stay valid without owning anything.
struct TransactionTexts {
  const char* firstLabel;
  const char* secondLabel;
  const char* question;
  const char* gateMessage;
  int16_t balanceColour;
};

// Paying back leaves the switch and takes the final return, which gives every path a value.
// OverTheLimit, JournalEventOf and TransactionGateOpen are built the same way, so a new enumerator
// without its own case would be handled as paying back.
TransactionTexts TextsOf(Transaction operation) {
  switch (operation) {
    case Transaction::deposit:
      return {"Your maximum deposit amount:", "Current time in savings:", "How much time do you wish to deposit?",
              "You already have the maximum amount in your savings.", 9};
    case Transaction::withdraw:
      return {"Your maximum deposit amount:", "Current time in savings:", "How much time do you wish to withdraw?",
              "You don't have any time in your savings.", 9};
    case Transaction::borrow:
      return {"Your credit limit:", "Current time on loan:", "How much time do you wish to borrow?",
              "You have already maxed out your credit limit.", 13};
    case Transaction::payBack:
      break;
  }
  return {"Your credit limit:", "Current time on loan:", "How much time do you wish to pay back?",
          "You don't have any time borrowed.", 13};
}

bool IsSavings(Transaction operation) { return operation == Transaction::deposit || operation == Transaction::withdraw; }

// Returns a reference into the record, so that ApplyTransaction can change the chosen balance in
// place.
float& BalanceOf(Transaction operation, AccountRecord& record) {
  return IsSavings(operation) ? record.savingsBalance : record.loanBalance;
}

double BalanceOf(Transaction operation, const AccountRecord& record) {
  return IsSavings(operation) ? record.savingsBalance : record.loanBalance;
}

// For a withdrawal or a repayment this limit is only shown on the screen; the checks of those two
// compare with the balance.
int16_t LimitOf(Transaction operation, const SecurityLimits& limits) {
  return IsSavings(operation) ? limits.maxDeposit : limits.maxLoan;
}

Refusal Negative() { return {"You can't enter a number less than 0", 15, true, false}; }

// Deposits and loans quote the configured limit, withdrawals and repayments the balance, because
// that is what caps them.
Refusal OverTheLimit(Transaction operation, double balance, int16_t limit) {
  switch (operation) {
    case Transaction::deposit:
      return {"You cannot have more than " + NumberText(limit) + " minutes on deposit.", 14, false, false};
    case Transaction::withdraw:
      return {"You cannot withdraw more than " + SingleText(static_cast<float>(balance)) + " minutes.", 14, false, false};
    case Transaction::borrow:
      return {"You cannot have more than " + NumberText(limit) + " minutes on loan.", 14, false, false};
    case Transaction::payBack:
      break;
  }
  return {"You only have " + SingleText(static_cast<float>(balance)) + " minutes on loan.", 14, false, false};
}

const char* JournalEventOf(Transaction operation) {
  switch (operation) {
    case Transaction::deposit: return journal_event::kDeposit;
    case Transaction::withdraw: return journal_event::kWithdraw;
    case Transaction::borrow: return journal_event::kBorrow;
    case Transaction::payBack: break;
  }
  return journal_event::kPayBack;
}

// Both ends are included, and a NaN fails the comparisons and gives false. A whole number that
// passes can be cast to int16_t unchanged.
bool Fits16(double value) { return value >= -32768 && value <= 32767; }

// Deposits and paying back take time today; withdrawals and loans give it.
int TimeAdjustChange(Transaction operation, int16_t amount) {
  // A deposit of 30 gives +30 and a withdrawal of 30 gives -30. The result is an int because the
  // negation of -32768 does not fit 16 bits.
  bool takesTime = operation == Transaction::deposit || operation == Transaction::payBack;
  return takesTime ? amount : -amount;
}

void ShowLabel(DoorContext& door, const std::string& text, int16_t row) {
  ShowText(door, text, TextStyle{.foreground = 0, .background = 7, .row = row, .column = 22, .colourCodes = true});
}

// Shows bank.account and door.minutesRemaining as they stand, so both must be brought up to date
// before the call.
void DrawTransactionScreen(DoorContext& door, const BankState& bank, Transaction operation) {
  TransactionTexts texts = TextsOf(operation);
  const std::string& rate = IsSavings(operation) ? bank.settings.savingsRateText : bank.settings.loanRateText;
  ShowLabel(door, texts.firstLabel, 9);
  ShowLabel(door, texts.secondLabel, 11);
  // Where the minutes come from: the caller sees the number the bank moves.
  bool fromMinuteBank = bank.settings.minuteSource == MinuteSource::minuteBank;
  if (!fromMinuteBank) ShowLabel(door, "Time remaining for today: ", 13);
  ShowLabel(door, "Current interest rate: ", 15);
  ShowBoxFigure(door, NumberText(LimitOf(operation, bank.limits)), 9, 14);
  ShowBoxFigure(door, SingleText(static_cast<float>(BalanceOf(operation, bank.account))), 11, texts.balanceColour);
  if (fromMinuteBank) ShowMinuteBank(door, bank.settings, 13);
  else ShowBoxFigure(door, NumberText(door.minutesRemaining), 13, 15);
  ShowBoxFigure(door, rate + "%", 15, 15);
  ShowLabel(door, texts.question, 17);
}

// Waits for the caller before returning, because RunTransaction draws the screen afresh straight
// afterwards.
void ShowRefusal(DoorContext& door, const Refusal& refusal) {
  ShowNotice(door, refusal.message, refusal.foreground, refusal.beep);
  if (refusal.waitForEnter)
    PressEnter(door);
  else
    WaitKey(door);
}

// Checks again and applies the amount to the record as it stands in the
// file under its lock, so a second node serving the same caller loses nothing;
// the minutes reach the drop file in the same hand-over.
std::optional<Refusal> CommitAmount(DoorContext& door, BankState& bank, Transaction operation, int16_t amount) {
  std::optional<Refusal> refusal;
  bool overflow = false;
  // A working copy: ApplyTransaction changes this one, and the last callback below hands it over.
  // A refused amount leaves it equal to door.timeAdjust.
  int16_t timeAdjust = door.timeAdjust;
  const int16_t timeAdjustBefore = door.timeAdjust;
  // The intent and the closing line carry the same words: the hand-over
  // moves door.timeAdjust between them.
  std::optional<JournalEntry> line;
  UpdateCallerAccount(door, bank, [&](AccountRecord& record) {
    // The balance may have changed since the caller typed. With a limit of 100, savings of 60 and
    // a deposit of 30, the first check passes; if another node has raised the savings to 80
    // meanwhile, 110 is over the limit and the deposit is refused here.
    refusal = FirstFailedCheck(operation, amount, record, bank.limits, door.minutesRemaining);
    if (!refusal) {
      int change = TimeAdjustChange(operation, amount);
      std::optional<std::string> pot = MinuteBankRefusal(door, bank.settings, change);
      if (pot) refusal = Refusal{*pot, 14, true, true};
    }
    if (refusal) return false;
    overflow = !ApplyTransaction(operation, amount, record, timeAdjust);
    return !overflow;
  }, [&](const AccountRecord& written) {
    if (!line) {
      line = CallerJournalEntry(door, JournalEventOf(operation), amount, bank.accountRecordNumber, written, timeAdjust);
      // The difference is the signed change of this transaction alone: an adjustment going from 10
      // to 40 passes 30.
      NoteMinuteBank(door, bank.settings, timeAdjust - timeAdjustBefore, *line);
    }
    return *line;
  }, [&] { return std::optional<int16_t>(timeAdjust); });
  if (overflow) LogError(door, kErrOverflow, kAtTimeAdjust);
  return refusal;
}

}  // namespace

void ShowBoxFigure(DoorContext& door, std::string text, int16_t row, int16_t foreground) {
  constexpr int kEndColumn = 57;
  constexpr size_t kBoxInside = 5;
  // Only one blank is dropped: " 12345" becomes five characters and starts at column 53.
  if (text.size() > kBoxInside && text.front() == ' ') text.erase(0, 1);
  // A text of four characters starts at 58 - 4 = 54 and so ends on 57. The clamp to 1 below
  // matters only for texts of 58 characters or more.
  int column = kEndColumn + 1 - static_cast<int>(text.size());
  ShowText(door, text,
           TextStyle{.foreground = foreground, .background = 0, .row = row,
                     .column = static_cast<int16_t>(column < 1 ? 1 : column), .colourCodes = true});
}

// The order of the tests decides which message the caller sees when several would fail. The amount
// stays a double here so that huge entries are compared before anything narrows them.
std::optional<Refusal> FirstFailedCheck(Transaction operation, double amount, const AccountRecord& record,
                                        const SecurityLimits& limits, int16_t minutesRemaining) {
  double balance = BalanceOf(operation, record);
  int16_t limit = LimitOf(operation, limits);
  // Built beforehand because the operation's own limit test and the 16-bit test at the end share
  // it.
  Refusal overLimit = OverTheLimit(operation, balance, limit);
  switch (operation) {
    case Transaction::deposit:
      if (amount > minutesRemaining) return Refusal{"You can't deposit more time than you have!", 14, 1, true};
      if (amount < 0) return Negative();
      // Reaching the limit exactly is allowed: with 60 saved and a limit of 100, 40 passes and 41
      // is refused.
      if (amount + balance > limit) return overLimit;
      break;
    case Transaction::withdraw:
      if (amount < 0) return Negative();
      // The whole balance may be taken: 50 from 50 leaves 0, while 51 is refused.
      if (balance - amount < 0) return overLimit;
      break;
    case Transaction::borrow:
      if (amount < 0) return Negative();
      if (amount + balance > limit) return overLimit;
      break;
    case Transaction::payBack:
      // Paying back is limited by the time left today too, or the loan
      // would shrink by minutes the caller never gave.
      if (amount > minutesRemaining) return Refusal{"You can't pay back more time than you have!", 14, 1, true};
      if (amount < 0) return Negative();
      if (balance - amount < 0) return overLimit;
      break;
  }
  // RunTransaction casts the amount to int16_t after this check. A balance of 50000 in the file
  // would let a withdrawal of 40000 pass the tests above, and this line stops it.
  if (!Fits16(amount)) return overLimit;
  return std::nullopt;
}

// The comparisons are strict, so savings of 100 under a limit of 100 close the deposit gate.
// Minutes left today are not looked at here; they count only once an amount is entered.
bool TransactionGateOpen(Transaction operation, const AccountRecord& record, const SecurityLimits& limits) {
  switch (operation) {
    case Transaction::deposit: return limits.maxDeposit > record.savingsBalance;
    case Transaction::withdraw: return record.savingsBalance > 0;
    case Transaction::borrow: return limits.maxLoan > record.loanBalance;
    case Transaction::payBack: break;
  }
  return record.loanBalance > 0;
}

// Limits are not checked here, so FirstFailedCheck has to come first. Borrowing 30 adds 30 to the
// loan and takes 30 off timeAdjust; paying back does the reverse.
bool ApplyTransaction(Transaction operation, int16_t amount, AccountRecord& record, int16_t& timeAdjust) {
  int newTimeAdjust = timeAdjust + TimeAdjustChange(operation, amount);
  // The sum is formed as an int and tested before either value is changed: 32760 + 10 = 32770
  // returns false with record and timeAdjust untouched.
  if (!Fits16(newTimeAdjust)) return false;
  timeAdjust = static_cast<int16_t>(newTimeAdjust);
  bool balanceGrows = operation == Transaction::deposit || operation == Transaction::borrow;
  float& balance = BalanceOf(operation, record);
  balance = balance + static_cast<float>(balanceGrows ? amount : -amount);
  return true;
}

void RunTransaction(DoorContext& door, BankState& bank, Transaction operation) {
  for (;;) {
    // Read on each pass, so that after a refusal the gate and the screen use the balance as it is
    // now.
    ReadCallerAccount(door, bank);
    if (!TransactionGateOpen(operation, bank.account, bank.limits)) {
      ShowNotice(door, TextsOf(operation).gateMessage, 14, false);
      WaitKey(door);
      return;
    }
    ShowBackground(door);
    // The screen and the checks need today's minutes as they stand, and the
    // status line that would count them is not drawn with the display off.
    RunTimeAccounting(door);
    DrawTransactionScreen(door, bank, operation);
    InputLine(door, InputOptions{.maxLength = kAmountBoxWidth, .maxWait = 240, .echoForeground = 15, .echoBackground = 0,
                                 .autoEnter = false, .prompt = "", .promptForeground = 0, .promptBackground = 7,
                                 .promptRow = 18, .promptColumn = 42, .echo = true});
    // Compared as text before any conversion, so -1 leaves the screen instead of being refused as
    // a negative amount.
    if (door.inputText == "-1") return;
    // Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    double amount = std::nearbyint(NumberValue(door.inputText));
    // Time has passed while the caller was typing, so the minutes are counted again before the
    // amount is measured against them.
    RunTimeAccounting(door);
    std::optional<Refusal> refusal =
        FirstFailedCheck(operation, amount, bank.account, bank.limits, door.minutesRemaining);
    // An amount of 0 moves nothing: it is thanked for, but neither written
    // nor journalled.
    if (!refusal && amount != 0) refusal = CommitAmount(door, bank, operation, static_cast<int16_t>(amount));
    // Handles a refusal from the first check and one from the commit alike; the next pass reads
    // the account again.
    if (refusal) {
      ShowRefusal(door, *refusal);
      continue;
    }
    ShowNotice(door, "Thank You for your business!", 14, false);
    DelaySeconds(door, 1);
    return;
  }
}

void Deposit(DoorContext& door, BankState& bank) { RunTransaction(door, bank, Transaction::deposit); }
void Withdraw(DoorContext& door, BankState& bank) { RunTransaction(door, bank, Transaction::withdraw); }
void Borrow(DoorContext& door, BankState& bank) { RunTransaction(door, bank, Transaction::borrow); }
void PayBack(DoorContext& door, BankState& bank) { RunTransaction(door, bank, Transaction::payBack); }
