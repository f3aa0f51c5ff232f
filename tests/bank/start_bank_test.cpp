#include "bank/start_bank.h"

#include <gtest/gtest.h>

#include <limits>

#include "bank/help_screens.h"
#include "bank/safe_game.h"

namespace {

std::vector<std::string> BankLines(const std::string& loans, const std::string& safe) {
  return {"", "unused", "", "", loans, safe, "5.5", "12"};
}

TEST(ParseBankSettings, ReadsTheFifthToEighthLines) {
  struct Case { const char* loans; const char* safe; int16_t loansEnabled; int16_t safeEnabled; } cases[] = {
      {"1", "0", 1, 0}, {"", "-1", 0, -1}, {"0", "2", 0, 2}, {"yes", "  7 ", 0, 7}, {"0.5", "1.5", 0, 2},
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
  EXPECT_EQ(ParseBankSettings({"", "", "", "", "1", "1", "x"}).status, BankSettingsStatus::missingLines);
  EXPECT_EQ(ParseBankSettings(BankLines("32768", "1")).status, BankSettingsStatus::loansOutOfRange);
  EXPECT_EQ(ParseBankSettings(BankLines("1", "-40000")).status, BankSettingsStatus::safeOutOfRange);
  EXPECT_EQ(ParseBankSettings(BankLines("-32768", "32767")).status, BankSettingsStatus::ok);
}

TEST(GreetingText, FollowsTheHour) {
  EXPECT_EQ(GreetingText(0), "Good Morning ");
  EXPECT_EQ(GreetingText(11), "Good Morning ");
  EXPECT_EQ(GreetingText(12), "Good Afternoon ");
  EXPECT_EQ(GreetingText(17), "Good Afternoon ");
  EXPECT_EQ(GreetingText(18), "Good Evening ");
  EXPECT_EQ(GreetingText(23), "Good Evening ");
}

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
  for (auto& position : seen)
    for (int count : position) EXPECT_NEAR(count, 1000, 150);
}

}  // namespace
