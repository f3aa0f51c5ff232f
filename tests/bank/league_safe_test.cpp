// A board of a league plays the round it last heard from the hub: the
// league's combination and jackpot, and a safe that costs no visit while
// there is no round to play.
#include "bank_visit_fixture.h"
#include "league/league_board.h"

namespace {

using LeagueSafeVisit = BankVisitTest;

constexpr const char* kLeagueConfig =
    "league Hour League\naddress 1:100/2\nhub 1:100/1\noutbound /nonexistent\ninbound /nonexistent\nkey-file k\n";

// The board heard round 3 of the hub: combination 4-0-7, 20 minutes.
LeagueMemberBook HeardRoundThree() {
  LeagueMemberBook book;
  book.heard = {.stateSequence = 4, .round = 3, .combination = {4, 0, 7}, .jackpot = 20, .acknowledged = 0};
  book.heard.wins = {{.round = 2, .board = {1, 100, 3, 0}, .date = "12-20-2026", .jackpot = 35, .name = "Carol Cole"}};
  return book;
}

TEST_F(LeagueSafeVisit, ASafeWithNoRoundToPlayCostsNoVisit) {
  h.WriteFile("league.cfg", kLeagueConfig);
  EXPECT_EQ(Visit({"5", "\r", "q"}), 0);
  EXPECT_NE(ScreenWith(12, "The league's safe opens once this board hears from the hub."), nullptr);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, today, ""));  // no visit stamped
}

TEST_F(LeagueSafeVisit, AFailureGrowsTheLeaguesJackpotAsThisBoardShowsIt) {
  h.WriteFile("league.cfg", kLeagueConfig);
  h.WriteFile("league.dat", EncodeLeagueMemberBook(HeardRoundThree()));
  EXPECT_EQ(Visit({"5", "1", "1", "1", "\r", "2", "2", "2", "\r", "3", "3", "3", "\r", "q"}), 0);
  const ScreenModel* safe = ScreenWith(2, "Can you crack the safe?");
  ASSERT_NE(safe, nullptr);
  EXPECT_EQ(Trimmed(RowText(*safe, 8)), "Carol Cole");
  EXPECT_EQ(Trimmed(RowText(*safe, 19)), "The safe now has  20 minutes in it.");
  std::string problem;
  std::optional<LeagueMemberBook> book = ReadLeagueBook("", problem);
  ASSERT_TRUE(book) << problem;
  ASSERT_EQ(book->pending.size(), 1u);
  EXPECT_EQ(book->pending[0].kind, LeagueEventKind::failed);
  EXPECT_EQ(book->pending[0].round, 3u);
  EXPECT_EQ(LeagueJackpot(*book), 25);
  EXPECT_NE(h.ReadFile("bank.log").find("league=Hour%20League round=3 seq=1"), std::string::npos);

}

// A crack is paid the league's jackpot at once, and the round is closed
// here until the hub's next one arrives.
TEST_F(LeagueSafeVisit, AWinIsPaidAtOnceAndClosesTheRoundOnThisBoard) {
  h.WriteFile("league.cfg", kLeagueConfig);
  LeagueMemberBook heard = HeardRoundThree();
  RecordLeagueFailure(heard, "12-22-2026");  // not counted by the hub yet
  h.WriteFile("league.dat", EncodeLeagueMemberBook(heard));
  EXPECT_EQ(Visit({"5", "4", "0", "7", "\r", "5", "\r", "q"}), 0);
  EXPECT_EQ(h.door.timeAdjust, -25);
  std::string problem;
  std::optional<LeagueMemberBook> book = ReadLeagueBook("", problem);
  ASSERT_TRUE(book) << problem;
  ASSERT_EQ(book->pending.size(), 2u);
  EXPECT_EQ(book->pending[1].kind, LeagueEventKind::won);
  EXPECT_EQ(book->pending[1].round, 3u);
  EXPECT_EQ(book->pending[1].jackpot, 25);
  EXPECT_EQ(book->pending[1].name, "John Doe");
  EXPECT_NE(ScreenWith(12, "The safe was cracked here! The league's next round opens soon."), nullptr);
  EXPECT_EQ(h.ReadFile("safe.dat").substr(12, 8), "John Doe");
}

}  // namespace
