#include "bank/transactions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

AccountRecord WithBalances(float savings, float loan) {
  AccountRecord record;
  record.savingsBalance = savings;
  record.loanBalance = loan;
  return record;
}

struct CheckCase {
  Transaction operation;
  double amount;
  float savings;
  float loan;
  int16_t remaining;
  const char* message;  // nullptr: accepted
  int16_t foreground;
  int16_t beep;
  bool waitForEnter;
};

TEST(FirstFailedCheck, RefusesInTheOrderOfEachOperation) {
  const SecurityLimits limits{"NORMAL", 60, 30};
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
    std::optional<Refusal> refusal =
        FirstFailedCheck(c.operation, c.amount, WithBalances(c.savings, c.loan), limits, c.remaining);
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.operation) << " amount " << c.amount);
    if (c.message == nullptr) {
      EXPECT_FALSE(refusal) << refusal->message;
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, c.message);
    EXPECT_EQ(refusal->foreground, c.foreground);
    EXPECT_EQ(refusal->beep, c.beep);
    EXPECT_EQ(refusal->waitForEnter, c.waitForEnter);
  }
}

TEST(TransactionGate, OpensOnlyWhenThereIsRoomOrSomethingToTake) {
  const SecurityLimits limits{"NORMAL", 60, 30};
  EXPECT_TRUE(TransactionGateOpen(Transaction::deposit, WithBalances(59, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::deposit, WithBalances(60, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::withdraw, WithBalances(0, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::borrow, WithBalances(0, 30), limits));
  EXPECT_TRUE(TransactionGateOpen(Transaction::payBack, WithBalances(0, 0.5f), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::payBack, WithBalances(0, 0), limits));
  // A damaged balance opens nothing that would change it.
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(TransactionGateOpen(Transaction::deposit, WithBalances(nan, 0), limits));
  EXPECT_FALSE(TransactionGateOpen(Transaction::withdraw, WithBalances(nan, 0), limits));
}

TEST(ApplyTransaction, MovesMinutesBetweenBalanceAndTimeAdjust) {
  AccountRecord record = WithBalances(10, 20);
  int16_t timeAdjust = 0;
  ASSERT_TRUE(ApplyTransaction(Transaction::deposit, 5, record, timeAdjust));
  EXPECT_EQ(record.savingsBalance, 15);
  EXPECT_EQ(timeAdjust, 5);
  ASSERT_TRUE(ApplyTransaction(Transaction::withdraw, 15, record, timeAdjust));
  EXPECT_EQ(record.savingsBalance, 0);
  EXPECT_EQ(timeAdjust, -10);
  ASSERT_TRUE(ApplyTransaction(Transaction::borrow, 15, record, timeAdjust));
  EXPECT_EQ(record.loanBalance, 35);
  EXPECT_EQ(timeAdjust, -25);
  ASSERT_TRUE(ApplyTransaction(Transaction::payBack, 35, record, timeAdjust));
  EXPECT_EQ(record.loanBalance, 0);
  EXPECT_EQ(timeAdjust, 10);

  timeAdjust = -32760;
  AccountRecord before = record;
  EXPECT_FALSE(ApplyTransaction(Transaction::borrow, 30, record, timeAdjust));
  EXPECT_EQ(timeAdjust, -32760);
  EXPECT_EQ(record, before);
}

}  // namespace
