// The books as the page gets them, on a scratch door directory.
#include "web/books.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "books/bank_files_fixture.h"
#include "books/journal.h"
#include "league/league_board.h"
#include "web/book_plots.h"

namespace {

using nlohmann::json;

// Each test writes the door's files into the scratch directory, asks one of the page's functions
// for its JSON and checks the parsed answer. The functions get the directory and no open file, so
// a test may rewrite a file between two calls and expect the second answer to follow the new
// contents.
class WebBooksTest : public BankFilesTest {
 protected:
  // Records count from 1 in file order: bob Smith 1, Alice Jones 2, BOBBY Tables 3. The numbers
  // are the loan, then the savings. The values are chosen so that sorting by record, name,
  // savings, loan or opening date gives a different order each time; a sort on the wrong column
  // cannot pass by luck.
  void Accounts() {
    Write("user.dat", StoredAccount("bob Smith", 0, 30, "12-01-2026", "") +
                          StoredAccount("Alice Jones", 5, 10, "12-24-2026", "12-25-2026") +
                          StoredAccount("BOBBY Tables", 2, 20, "11-30-2026", "12-25-2026"));
  }
  // The last line is deliberately no journal line, so every journal written here has exactly one
  // line to skip. The tests that expect one skipped line or a warning about "1 lines" count on it.
  void Journal(const std::vector<JournalEntry>& entries) {
    std::string text = JournalHeader();
    for (const JournalEntry& entry : entries) text += EncodeJournalLine(entry);
    text += "not a journal line\n";
    Write("bank.log", text);
  }
  // Keeps the order of the answer, so one comparison checks the search, the sort and the paging
  // together.
  std::vector<int> Records(const AccountQuery& query) {
    json answer = json::parse(AccountsJson(dir.string(), query));
    std::vector<int> records;
    for (const json& account : answer["accounts"]) records.push_back(account["record"]);
    return records;
  }
  // An empty event, from or to sets no filter; the defaults ask for the newest 50 lines of the
  // account.
  static HistoryQuery Query(int record, size_t offset = 0, size_t limit = 50, const char* event = "",
                            const char* from = "", const char* to = "") {
    HistoryQuery query;
    query.record = record;
    query.offset = offset;
    query.limit = limit;
    query.event = event;
    query.from = from;
    query.to = to;
    return query;
  }
  // The savings and loan are the balances after the event, not changes to them. Any record but 1
  // gets Alice's name, so use only records 1 and 2 here if name and record are to agree with
  // user.dat.
  static JournalEntry Entry(const char* time, int record, const char* event, float amount, float savings, float loan,
                            const char* detail = "") {
    return {time, "1", record == 1 ? "bob Smith" : "Alice Jones", event, amount, savings, loan, 0, record, detail};
  }
};

// The names mix upper and lower case on purpose. By plain byte order "BOBBY Tables" would come
// before "bob Smith"; without regard to case the space after "bob" sorts before the second "b" of
// "bobby", which gives 2, 1, 3.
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
  // Offset 1 and limit 1 pick the second of the three records.
  EXPECT_EQ(Records({"", "record", false, 1, 1}), std::vector<int>{2});
  // "b" is found in bob Smith and BOBBY Tables but not in Alice Jones: the total counts the whole
  // file, matched only what the search left.
  json answer = json::parse(AccountsJson(dir.string(), {"b", "name", false, 0, 100}));
  EXPECT_EQ(answer["total"], 3);
  EXPECT_EQ(answer["matched"], 2);
}

TEST_F(WebBooksTest, DamageIsReportedWithThePathAndTheReason) {
  // A directory in the file's place fails to be read even when the tests run as root, whom
  // permission bits would not stop.
  std::filesystem::create_directory(dir / "user.dat");
  json accounts = json::parse(AccountsJson(dir.string(), {}));
  EXPECT_EQ(accounts["problem"], "cannot read " + PathOf("user.dat") + ": Is a directory");
  std::filesystem::remove(dir / "user.dat");
  // One whole record followed by four stray bytes. The whole record must still be listed, with a
  // warning rather than a problem, while the bank check calls the same file damaged.
  Write("user.dat", StoredAccount("bob Smith", 0, 30, "12-01-2026", "") + "torn");
  accounts = json::parse(AccountsJson(dir.string(), {}));
  EXPECT_EQ(accounts["accounts"].size(), 1u);
  EXPECT_NE(accounts["warning"].get<std::string>().find("incomplete record"), std::string::npos);
  json check = json::parse(BankCheckJson(dir.string()));
  EXPECT_TRUE(check["damaged"]);
  EXPECT_NE(check["text"].get<std::string>().find("user.dat"), std::string::npos) << check["text"];
  // user.dat still has its torn tail here, yet the problem named must be the journal that cannot
  // be read.
  std::filesystem::create_directory(dir / "bank.log");
  EXPECT_EQ(json::parse(PlotsJson(dir.string(), "2026-12-25"))["problem"], "cannot read " + PathOf("bank.log") + ": Is a directory");
}

TEST_F(WebBooksTest, AnAccountsHistoryAndAChangeJournalledAsTheWeb) {
  Accounts();
  Journal({Entry("2026-12-24T10:00:00+01:00", 1, "deposit", 30, 30, 0),
           Entry("2026-12-24T10:01:00+01:00", 2, "deposit", 10, 10, 0)});
  // The journal holds a line for each of two accounts; only record 1's may come back.
  json history = json::parse(AccountHistoryJson(dir.string(), Query(1)));
  ASSERT_EQ(history["lines"].size(), 1u);
  EXPECT_EQ(history["lines"][0]["event"], "deposit");
  EXPECT_NE(history["warning"].get<std::string>().find("1 lines are not journal lines"), std::string::npos);
  // user.dat ends at record 3, so record 9 is a problem and not an empty history.
  EXPECT_TRUE(json::parse(AccountHistoryJson(dir.string(), Query(9))).contains("problem"));

  // Starts as true so that the check below proves a successful change clears it.
  bool failed = true;
  // Sets savings to 12 and gives no loan, which leaves the loan as it was: the answer reads "loan
  // 0 -> 0".
  json changed = json::parse(ChangeAccountJson(dir.string(), {1, 12, std::nullopt}, failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(changed["text"], "record 1 bob Smith: savings 30 -> 12, loan 0 -> 0\n");
  // The journal line has "web" where a door's line has its node, then an amount of 0 and the new
  // balances, 12 and 0.
  EXPECT_NE(Read("bank.log").find("\tweb\tbob Smith\tadmin-set\t0\t12\t0\t"), std::string::npos) << Read("bank.log");
  // There is no record 7. The failure must show both in the flag, which the call before left
  // false, and in the answer's "ok".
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
  Accounts();
  json plots = json::parse(PlotsJson(dir.string(), "2026-12-25"));
  std::vector<std::pair<double, double>> balances;
  for (const json& point : plots["balances"]) balances.emplace_back(point["savings"], point["loan"]);
  // One point for each journal line, summing the latest balances of every account so far. After
  // the withdrawal record 1 has 20 and record 2 owes 5, so {20, 5}; the safe-try changes no
  // balance and repeats the point; the last deposit gives 20 + 4 = 24.
  std::vector<std::pair<double, double>> expected = {{30, 0}, {30, 5}, {20, 5}, {20, 5}, {24, 5}};
  EXPECT_EQ(balances, expected);
  // Only the safe-try carries a jackpot in its detail, so it alone makes a point.
  ASSERT_EQ(plots["jackpot"].size(), 1u);
  EXPECT_EQ(plots["jackpot"][0]["jackpot"], 15);
  ASSERT_EQ(plots["flows"].size(), 2u);
  EXPECT_EQ(plots["grouping"], "day");
  // The 5 borrowed on the same day is not counted as a deposit.
  EXPECT_EQ(plots["flows"][0]["deposits"], 30);
  EXPECT_EQ(plots["flows"][1]["deposits"], 4);
  EXPECT_EQ(plots["flows"][1]["withdrawals"], 10);
  EXPECT_EQ(plots["skipped"], 1);
  // The totals: user.dat's balances, the journal's today.
  EXPECT_EQ(plots["totals"]["savings"], 60);
  // 0 + 5 + 2 from user.dat. The journal's last point says 5, as BOBBY Tables never appears in the
  // journal; the totals must not be taken from the plot.
  EXPECT_EQ(plots["totals"]["loan"], 7);
  EXPECT_EQ(plots["totals"]["deposits"], 4);
  EXPECT_EQ(plots["totals"]["withdrawals"], 10);

  // Thinning must keep both ends, or a plot would lose its start or its current value.
  std::vector<int> many(1000);
  for (int i = 0; i < 1000; ++i) many[i] = i;
  std::vector<int> thinned = Thinned(many, 10);
  ASSERT_EQ(thinned.size(), 10u);
  EXPECT_EQ(thinned.front(), 0);
  EXPECT_EQ(thinned.back(), 999);
}

TEST_F(WebBooksTest, HistoryIsPagedNewestFirstAndFilteredByEventAndDate) {
  Accounts();
  std::vector<JournalEntry> entries;
  for (int day = 1; day <= 20; ++day) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-%02dT10:00:00+01:00", day);
    // The savings equal the day of the month, so the expected lists below read as days. Odd days
    // are deposits and even days withdrawals.
    entries.push_back(Entry(time, 1, day % 2 == 0 ? "withdraw" : "deposit", 1, static_cast<float>(day), 0));
    // A line of the other account on every day: the offset and limit must count only record 1's
    // lines.
    entries.push_back(Entry(time, 2, "deposit", 1, static_cast<float>(day), 0));
  }
  Journal(entries);
  // Returns the savings of the page's lines in the order given and passes on whether more lines
  // follow.
  auto Savings = [&](const HistoryQuery& query, bool& more) {
    json answer = json::parse(AccountHistoryJson(dir.string(), query));
    more = answer["more"];
    std::vector<int> savings;
    for (const json& line : answer["lines"]) savings.push_back(line["savings"]);
    return savings;
  };
  // "More" speaks of lines that pass the filters: from the 5th to the 7th it is false although
  // older days exist. Both end dates are included. Offset 18 of 20 leaves only days 2 and 1, a
  // short last page.
  struct Case {
    HistoryQuery query;
    std::vector<int> savings;
    bool more;
  } cases[] = {
      {Query(1, 0, 3), {20, 19, 18}, true},
      {Query(1, 3, 3), {17, 16, 15}, true},
      {Query(1, 18, 3), {2, 1}, false},
      {Query(1, 0, 3, "deposit"), {19, 17, 15}, true},
      {Query(1, 0, 10, "", "2026-12-05", "2026-12-07"), {7, 6, 5}, false},
      {Query(1, 0, 10, "withdraw", "2026-12-15"), {20, 18, 16}, false},
      {Query(1, 0, 10, "borrow"), {}, false},
  };
  for (const Case& c : cases) {
    bool more = false;
    EXPECT_EQ(Savings(c.query, more), c.savings) << c.query.event << " " << c.query.from << " " << c.query.offset;
    EXPECT_EQ(more, c.more) << c.query.event << " " << c.query.from << " " << c.query.offset;
  }

  // A rotated (empty) journal: no lines and no problem.
  Write("bank.log", "");
  // The file has not even its header line. The account's balances still come, since they are read
  // from user.dat.
  json empty = json::parse(AccountHistoryJson(dir.string(), Query(1)));
  EXPECT_EQ(empty["lines"].size(), 0u);
  EXPECT_FALSE(empty.contains("problem"));
  EXPECT_EQ(empty["account"]["savings"], 30);
}

// A million lines of one account: the newest page is read from the end,
// so it costs what a page of a short journal costs.
TEST_F(WebBooksTest, APageOfAMillionLineHistoryIsQuick) {
  Accounts();
  std::string line = EncodeJournalLine(Entry("2026-12-24T10:00:00+01:00", 1, "deposit", 1, 30, 0));
  std::string block;
  for (int n = 0; n < 10000; ++n) block += line;
  {
    // The block of 10,000 lines is written 100 times. The stream must go out of scope before the
    // size is checked and the page is read, or its last bytes might still be in its buffer.
    std::ofstream journal(dir / "bank.log", std::ios::binary | std::ios::trunc);
    journal << JournalHeader();
    for (int n = 0; n < 100; ++n) journal << block;
  }
  ASSERT_GT(std::filesystem::file_size(dir / "bank.log"), 1'000'000 * line.size());
  auto start = std::chrono::steady_clock::now();
  json page = json::parse(AccountHistoryJson(dir.string(), Query(1, 0, 50)));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(page["lines"].size(), 50u);
  EXPECT_TRUE(page["more"]);
  EXPECT_LT(took, std::chrono::milliseconds(100));
  std::filesystem::remove(dir / "bank.log");
}

TEST_F(WebBooksTest, AHandOversDetailReadsAsWords) {
  // The temporary file's path must not reach the reader: it becomes "new DOOR.SYS". Keys without a
  // phrase of their own just have their hyphens turned into spaces, and %20 is decoded to a space.
  EXPECT_EQ(DetailInWords("id=4f2a change=deposit temp=/tmp/hh-x/node1/.DOOR.SYS.Ab12Cd time-adjust-before=0"),
            "hand-over 4f2a, change deposit, new DOOR.SYS, time adjust before 0");
  EXPECT_EQ(DetailInWords("handover=4f2a recovered-by=2"), "ends hand-over 4f2a, finished by node 2 after the door stopped");
  EXPECT_EQ(DetailInWords("winner=Bob%20Smith win-date=12-25-2026"), "winner Bob Smith, win date 12-25-2026");
  EXPECT_EQ(DetailInWords(""), "");
}

// The same league seen from two boards: a board is the hub when its address equals the hub's, and
// only the hub's configuration lists members. The outbound and inbound directories do not exist,
// so showing the league must not depend on them.
constexpr const char* kMemberConfig =
    "league Hour League\naddress 1:100/2\nhub 1:100/1\noutbound /nonexistent\ninbound /nonexistent\nkey-file k\n";
constexpr const char* kHubConfig =
    "league Hour League\naddress 1:100/1\nhub 1:100/1\noutbound /nonexistent\ninbound /nonexistent\nkey-file k\n"
    "member 1:100/2\nmember 1:100/3\n";
// Zone, net, node and point: {1, 100, 2, 0} is shown as 1:100/2, without the zero point.
const FtnAddress kHub{1, 100, 1, 0};
const FtnAddress kBoardA{1, 100, 2, 0};
const FtnAddress kBoardB{1, 100, 3, 0};

// Round 3 as the hub told board A: Carol of B won round 2, Jos\x82 of A
// cracked it too before A heard it had closed.
LeagueRound RoundThree() {
  LeagueRound round{.stateSequence = 6, .round = 3, .combination = {4, 0, 7}, .jackpot = 20, .acknowledged = 2};
  round.wins = {{.round = 2, .board = kBoardA, .date = "12-21-2026", .jackpot = 15, .name = "Jos\x82 <b>", .first = false},
                {.round = 2, .board = kBoardB, .date = "12-20-2026", .jackpot = 35, .name = "Carol Cole"}};
  round.boards = {{.address = kBoardA, .failed = 4, .won = 1, .lastHeard = "12-21-2026"},
                  {.address = kBoardB, .failed = 2, .won = 1, .lastHeard = "12-20-2026"}};
  return round;
}

TEST_F(WebBooksTest, TheLeagueAsAMemberHeardItWithItsEventsTheHubHasNotCounted) {
  // Without league.cfg the answer holds this one key and nothing else.
  EXPECT_EQ(json::parse(LeagueJson(dir.string())), json({{"league", false}}));

  Write("league.cfg", kMemberConfig);
  json none = json::parse(LeagueJson(dir.string()));  // joined, nothing heard yet
  EXPECT_EQ(none["league"], true);
  EXPECT_EQ(none["heard"], false);
  EXPECT_TRUE(none["round"].is_null());
  EXPECT_TRUE(none["jackpot"].is_null());

  // The hub has acknowledged event 2, so this board's next is 3 and the two failures below become
  // events 3 and 4, both still pending.
  LeagueMemberBook book{.heard = RoundThree(), .nextSequence = 3};
  RecordLeagueFailure(book, "12-22-2026");
  RecordLeagueFailure(book, "12-23-2026");
  Write("league.dat", EncodeLeagueMemberBook(book));
  json league = json::parse(LeagueJson(dir.string()));
  EXPECT_EQ(league["name"], "Hour League");
  EXPECT_EQ(league["address"], "1:100/2");
  EXPECT_EQ(league["hubAddress"], "1:100/1");
  EXPECT_EQ(league["isHub"], false);
  EXPECT_EQ(league["round"], 3);
  EXPECT_EQ(league["open"], true);
  EXPECT_EQ(league["jackpot"], 30);  // as heard, and this board's two failures
  ASSERT_EQ(league["wins"].size(), 2u);
  EXPECT_EQ(league["wins"][0]["name"], "Jos\u00e9 <b>");  // CP437, shown as Unicode, markup left to the page
  EXPECT_EQ(league["wins"][0]["alsoCracked"], true);
  EXPECT_EQ(league["wins"][1], json({{"round", 2}, {"name", "Carol Cole"}, {"board", "1:100/3"}, {"date", "12-20-2026"},
                                     {"jackpot", 35}, {"alsoCracked", false}}));
  EXPECT_EQ(league["pendingCount"], 2);
  ASSERT_EQ(league["pending"].size(), 2u);
  // The newest pending event comes first, hence sequence 4.
  EXPECT_EQ(league["pending"][0], json({{"sequence", 4}, {"round", 3}, {"kind", "failed"}, {"date", "12-23-2026"}}));
  ASSERT_EQ(league["boards"].size(), 2u);
  // The failed count stays at the 4 the hub reported; pending failures add to the jackpot shown
  // but not to the boards' figures.
  EXPECT_EQ(league["boards"][0], json({{"address", "1:100/2"}, {"lastHeard", "12-21-2026"}, {"failed", 4}, {"won", 1},
                                       {"self", true}}));
  EXPECT_TRUE(league["hubBook"].is_null());

  // Cracked here: the safe waits for the hub's next round.
  RecordLeagueWin(book, "12-23-2026", 30, "Dave");
  Write("league.dat", EncodeLeagueMemberBook(book));
  league = json::parse(LeagueJson(dir.string()));
  EXPECT_EQ(league["open"], false);
  EXPECT_EQ(league["pending"][0]["name"], "Dave");
  EXPECT_EQ(league["pending"][0]["jackpot"], 30);
}

TEST_F(WebBooksTest, TheHubShowsItsOwnRoundAndEveryMemberHeardFromOrNot) {
  Write("league.cfg", kHubConfig);
  json first = json::parse(LeagueJson(dir.string()));
  EXPECT_EQ(first["isHub"], true);
  EXPECT_NE(first["note"].get<std::string>().find("no league-hub.dat yet"), std::string::npos) << first;
  EXPECT_EQ(first["boards"].size(), 0u);

  LeagueHubBook hub = NewLeagueHub({4, 0, 7});
  // One failed try, numbered 7 by board A. It raises the jackpot to 10 and leaves round 1 open.
  ApplyLeagueEvents(hub, kBoardA, {{.sequence = 7, .round = 1, .date = "12-22-2026"}}, "12-22-2026",
                    [] { return std::array<int, 3>{1, 2, 3}; });
  Write("league-hub.dat", EncodeLeagueHubBook(hub));
  Write("league.dat", EncodeLeagueMemberBook({.heard = LeagueStateFor(hub, kHub)}));
  json league = json::parse(LeagueJson(dir.string()));
  EXPECT_EQ(league["round"], 1);
  EXPECT_EQ(league["jackpot"], 10);
  EXPECT_EQ(league["hubBook"], json({{"round", 1}, {"jackpot", 10}}));
  EXPECT_FALSE(league.contains("note"));
  ASSERT_EQ(league["boards"].size(), 2u);
  // "Counted" is the sequence of the last event applied, 7, not how many there were, which is the
  // 1 under "failed". The hub itself is not among the boards.
  EXPECT_EQ(league["boards"][0], json({{"address", "1:100/2"}, {"lastHeard", "12-22-2026"}, {"failed", 1}, {"won", 0},
                                       {"self", false}, {"counted", 7}}));
  // A member never heard from is still listed, with an empty date and zeros.
  EXPECT_EQ(league["boards"][1], json({{"address", "1:100/3"}, {"lastHeard", ""}, {"failed", 0}, {"won", 0},
                                       {"self", false}, {"counted", 0}}));
}

TEST_F(WebBooksTest, ADamagedLeagueFileIsAProblemWithItsPathAndReason) {
  LeagueMemberBook book{.heard = RoundThree(), .nextSequence = 3};
  std::string good = EncodeLeagueMemberBook(book);
  // Each case spoils one file. The forged jackpot is a well-formed number, so it has to be refused
  // for its size and not for its spelling.
  struct Case {
    const char* what;
    const char* config;
    const char* file;
    std::string bytes;  // "" for a directory in its place
    std::string problem;
  } cases[] = {
      {"a torn book", kMemberConfig, "league.dat", good.substr(0, good.size() - 4), PathOf("league.dat") + " is damaged"},
      {"a book that is a directory", kMemberConfig, "league.dat", "",
       "cannot read " + PathOf("league.dat") + ": Is a directory"},
      {"a forged jackpot", kMemberConfig, "league.dat",
       std::string(good).replace(good.find("\t20\t"), 4, "\t1e30\t"), PathOf("league.dat") + " is damaged"},
      {"a torn hub book", kHubConfig, "league-hub.dat", "hourhoard-league-hub 1\napplied\t1:100/2\t3\n",
       PathOf("league-hub.dat") + " is damaged: the hub stops until the sysop mends it"},
      {"a word league.cfg does not know", "league Hour League\nowner me\n", "league.dat", good,
       PathOf("league.cfg") + " line 2: unknown word \"owner\""},
  };
  for (const Case& c : cases) {
    // The directory is made anew for each case, or the league.dat that is a directory would be in
    // the way of the next case's file.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    Write("league.cfg", c.config);
    if (c.bytes.empty()) std::filesystem::create_directory(dir / c.file);
    else Write(c.file, c.bytes);
    json answer = json::parse(LeagueJson(dir.string()));
    // Comparing the whole object makes sure that no half-read league data comes along with the
    // problem.
    EXPECT_EQ(answer, json({{"problem", c.problem}})) << c.what;
  }
}

TEST(WebPlots, DaysAreGroupedByWeekOrMonthToFit) {
  std::vector<DayFlow> days;
  for (int n = 0; n < 400; ++n) {
    using namespace std::chrono;
    // Adding days to a sys_days and converting back carries over month and year ends; day 399 is
    // 2027-02-04.
    year_month_day date{sys_days(year(2026) / January / 1) + std::chrono::days(n)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    days.push_back({text, 1, 2});
  }
  FlowGrouping grouping = FlowGrouping::day;
  // 30 days fit within the limit of 90 and stay as they are.
  std::vector<DayFlow> fit = GroupedFlows({days.begin(), days.begin() + 30}, 90, grouping);
  EXPECT_EQ(grouping, FlowGrouping::day);
  EXPECT_EQ(fit.size(), 30u);
  // 200 days exceed 90 bars, but their 29 weeks fit. A week is named after its Monday, which may
  // lie before the first day of the data.
  fit = GroupedFlows({days.begin(), days.begin() + 200}, 90, grouping);
  EXPECT_EQ(grouping, FlowGrouping::week);
  EXPECT_EQ(fit.front().day, "2025-12-29");  // 1 January 2026 was a Thursday
  EXPECT_EQ(fit.front().deposits, 4);          // Thursday to Sunday
  EXPECT_EQ(fit[1].deposits, 7);
  // 400 days touch 58 weeks, still more than 40, so months are used: twelve of 2026 and two of
  // 2027. February's 28 days at 2 each give 56 withdrawn.
  fit = GroupedFlows(days, 40, grouping);
  EXPECT_EQ(grouping, FlowGrouping::month);
  EXPECT_EQ(fit.size(), 14u);
  EXPECT_EQ(fit[1].day, "2026-02-01");
  EXPECT_EQ(fit[1].withdrawals, 56);
}

}  // namespace
