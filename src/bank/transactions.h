// The four transactions of the bank: deposits and withdrawals of savings,
// borrowing and paying back. They share one screen and one flow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bank/bank_state.h"

struct DoorContext;

enum class Transaction { deposit, withdraw, borrow, payBack };

// Why an amount was refused, and how the refusal is shown.
struct Refusal {
  std::string message;
  int16_t foreground = 14;
  bool beep = false;
  bool waitForEnter = false;  // PressEnter; else WaitKey
};

// The first check the amount (already rounded to a whole number) fails, in
// the operation's order; an amount outside 16 bits that passes them all
// fails the operation's limit check.
std::optional<Refusal> FirstFailedCheck(Transaction operation, double amount, const AccountRecord& record,
                                        const SecurityLimits& limits, int16_t minutesRemaining);

// True when the operation may start for this record.
bool TransactionGateOpen(Transaction operation, const AccountRecord& record, const SecurityLimits& limits);

// Moves `amount` minutes between the balance and timeAdjust; false (and
// nothing changed) when timeAdjust would leave 16 bits.
bool ApplyTransaction(Transaction operation, int16_t amount, AccountRecord& record, int16_t& timeAdjust);

// Runs the whole transaction flow; returns to the menu.
void RunTransaction(DoorContext& door, BankState& bank, Transaction operation);

// A figure of the transaction screen's box, right-aligned to end on column
// 57 of `row`: the box holds five characters between its sides, so a
// five-digit figure (a BBS that gives a day of more than 9999 minutes) goes
// in without its leading blank, whole, and the box's side stays.
void ShowBoxFigure(DoorContext& door, std::string text, int16_t row, int16_t foreground);

void Deposit(DoorContext& door, BankState& bank);
void Withdraw(DoorContext& door, BankState& bank);
void Borrow(DoorContext& door, BankState& bank);
void PayBack(DoorContext& door, BankState& bank);
