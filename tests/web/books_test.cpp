// The books as the page gets them, on a scratch door directory.
#include "web/books.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "books/bank_files_fixture.h"
#include "books/journal.h"
#include "web/book_plots.h"

namespace {

using nlohmann::json;

class WebBooksTest : public BankFilesTest {
 protected:
  void Accounts() {
    Write("user.dat", StoredAccount("bob Smith", 0, 30, "12-01-2026", "") +
                          StoredAccount("Alice Jones", 5, 10, "12-24-2026", "12-25-2026") +
                          StoredAccount("BOBBY Tables", 2, 20, "11-30-2026", "12-25-2026"));
  }
  void Journal(const std::vector<JournalEntry>& entries) {
    std::string text = JournalHeader();
    for (const JournalEntry& entry : entries) text += EncodeJournalLine(entry);
    text += "not a journal line\n";
    Write("bank.log", text);
  }
  std::vector<int> Records(const AccountQuery& query) {
    json answer = json::parse(AccountsJson(dir.string(), query));
    std::vector<int> records;
    for (const json& account : answer["accounts"]) records.push_back(account["record"]);
    return records;
  }
  static JournalEntry Entry(const char* time, int record, const char* event, float amount, float savings, float loan,
                            const char* detail = "") {
    return {time, "1", record == 1 ? "bob Smith" : "Alice Jones", event, amount, savings, loan, 0, record, detail};
  }
};

TEST_F(WebBooksTest, AccountsAreSearchedAndSortedWithoutRegardToLetterCase) {
  Accounts();
  struct Case {
    const char* search;
    const char* sort;
    bool descending;
    std::vector<int> records;
  } cases[] = {
      {"", "record", false, {1, 2, 3}}, {"", "record", true, {3, 2, 1}},  {"", "name", false, {2, 1, 3}},
      {"", "name", true, {3, 1, 2}},    {"", "savings", false, {2, 3, 1}}, {"", "loan", true, {2, 3, 1}},
      {"", "opened", false, {3, 1, 2}}, {"BOB", "record", false, {1, 3}}, {"jones", "name", false, {2}},
      {"nobody", "name", false, {}},
  };
  for (const Case& c : cases) {
    AccountQuery query{c.search, c.sort, c.descending, 0, 100};
    EXPECT_EQ(Records(query), c.records) << c.search << " " << c.sort << (c.descending ? " desc" : "");
  }
  EXPECT_EQ(Records({"", "record", false, 1, 1}), std::vector<int>{2});
  json answer = json::parse(AccountsJson(dir.string(), {"b", "name", false, 0, 100}));
  EXPECT_EQ(answer["total"], 3);
  EXPECT_EQ(answer["matched"], 2);
}

TEST_F(WebBooksTest, DamageIsReportedWithThePathAndTheReason) {
  std::filesystem::create_directory(dir / "user.dat");
  json accounts = json::parse(AccountsJson(dir.string(), {}));
  EXPECT_EQ(accounts["problem"], "cannot read " + PathOf("user.dat") + ": Is a directory");
  std::filesystem::remove(dir / "user.dat");
  Write("user.dat", StoredAccount("bob Smith", 0, 30, "12-01-2026", "") + "torn");
  accounts = json::parse(AccountsJson(dir.string(), {}));
  EXPECT_EQ(accounts["accounts"].size(), 1u);
  EXPECT_NE(accounts["warning"].get<std::string>().find("incomplete record"), std::string::npos);
  json check = json::parse(BankCheckJson(dir.string()));
  EXPECT_TRUE(check["damaged"]);
  EXPECT_NE(check["text"].get<std::string>().find("user.dat"), std::string::npos) << check["text"];
  std::filesystem::create_directory(dir / "bank.log");
  EXPECT_EQ(json::parse(PlotsJson(dir.string()))["problem"], "cannot read " + PathOf("bank.log") + ": Is a directory");
}

TEST_F(WebBooksTest, AnAccountsHistoryAndAChangeJournalledAsTheWeb) {
  Accounts();
  Journal({Entry("2026-12-24T10:00:00+01:00", 1, "deposit", 30, 30, 0),
           Entry("2026-12-24T10:01:00+01:00", 2, "deposit", 10, 10, 0)});
  json history = json::parse(AccountHistoryJson(dir.string(), 1));
  ASSERT_EQ(history["lines"].size(), 1u);
  EXPECT_EQ(history["lines"][0]["event"], "deposit");
  EXPECT_NE(history["warning"].get<std::string>().find("1 lines are not journal lines"), std::string::npos);
  EXPECT_TRUE(json::parse(AccountHistoryJson(dir.string(), 9)).contains("problem"));

  bool failed = true;
  json changed = json::parse(ChangeAccountJson(dir.string(), {1, 12, std::nullopt}, failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(changed["text"], "record 1 bob Smith: savings 30 -> 12, loan 0 -> 0\n");
  EXPECT_NE(Read("bank.log").find("\tweb\tbob Smith\tadmin-set\t0\t12\t0\t"), std::string::npos) << Read("bank.log");
  changed = json::parse(ChangeAccountJson(dir.string(), {7, 1, std::nullopt}, failed));
  EXPECT_TRUE(failed);
  EXPECT_EQ(changed["ok"], false);
}

TEST_F(WebBooksTest, PlotsSumTheAccountsFollowTheJackpotAndCountEachDay) {
  Journal({Entry("2026-12-24T10:00:00+01:00", 1, "deposit", 30, 30, 0),
           Entry("2026-12-24T11:00:00+01:00", 2, "borrow", 5, 0, 5),
           Entry("2026-12-25T09:00:00+01:00", 1, "withdraw", 10, 20, 0),
           Entry("2026-12-25T09:30:00+01:00", 2, "safe-try", 5, 0, 5, "jackpot=15"),
           Entry("2026-12-25T09:40:00+01:00", 2, "deposit", 4, 4, 5)});
  json plots = json::parse(PlotsJson(dir.string()));
  std::vector<std::pair<double, double>> balances;
  for (const json& point : plots["balances"]) balances.emplace_back(point["savings"], point["loan"]);
  std::vector<std::pair<double, double>> expected = {{30, 0}, {30, 5}, {20, 5}, {20, 5}, {24, 5}};
  EXPECT_EQ(balances, expected);
  ASSERT_EQ(plots["jackpot"].size(), 1u);
  EXPECT_EQ(plots["jackpot"][0]["jackpot"], 15);
  ASSERT_EQ(plots["days"].size(), 2u);
  EXPECT_EQ(plots["days"][0]["deposits"], 30);
  EXPECT_EQ(plots["days"][1]["deposits"], 4);
  EXPECT_EQ(plots["days"][1]["withdrawals"], 10);
  EXPECT_EQ(plots["skipped"], 1);

  std::vector<int> many(1000);
  for (int i = 0; i < 1000; ++i) many[i] = i;
  std::vector<int> thinned = Thinned(many, 10);
  ASSERT_EQ(thinned.size(), 10u);
  EXPECT_EQ(thinned.front(), 0);
  EXPECT_EQ(thinned.back(), 999);
}

}  // namespace
