// The league's rules: the hub's round and jackpot, a member's view of them,
// and that a file applied twice, late or out of order changes nothing more.
#include <gtest/gtest.h>

#include <filesystem>

#include "league/league_board.h"
#include "league/league_books.h"
#include "support/scratch_directory.h"

namespace {

// Two boards of one zone and net that differ only in their node, so mixing up their events or
// acknowledgements would show.
const FtnAddress kBoardA{1, 100, 2, 0};
const FtnAddress kBoardB{1, 100, 3, 0};
constexpr const char* kToday = "01-02-2027";

// The same three numbers on every call, so no result here depends on chance.
std::array<int, 3> Draw() { return {1, 2, 3}; }

// The jackpot starts at 5 and each failure adds 5, so two failures make 15. The boards never touch
// each other's books: events go up to the hub, and a state made for each board comes back.
TEST(LeagueBooks, FailuresAnywhereGrowTheJackpotAndTheFirstWinClosesTheRound) {
  LeagueHubBook hub = NewLeagueHub({4, 0, 7});
  LeagueMemberBook a;
  LeagueMemberBook b;
  ASSERT_TRUE(TakeLeagueState(a, LeagueStateFor(hub, kBoardA)).taken);
  ASSERT_TRUE(TakeLeagueState(b, LeagueStateFor(hub, kBoardB)).taken);
  EXPECT_TRUE(LeagueSafeOpen(a));
  RecordLeagueFailure(a, kToday);
  RecordLeagueFailure(a, kToday);
  EXPECT_EQ(LeagueJackpot(a), 15);  // its own failures count at once
  // The other board still shows the old amount, since it has taken no state since the failures.
  EXPECT_EQ(LeagueJackpot(b), 5);

  EXPECT_EQ(ApplyLeagueEvents(hub, kBoardA, a.pending, kToday, Draw).applied, 2u);
  EXPECT_EQ(hub.round.jackpot, 15);
  ASSERT_TRUE(TakeLeagueState(b, LeagueStateFor(hub, kBoardB)).taken);
  EXPECT_EQ(LeagueJackpot(b), 15);
  // This state acknowledges the board's two events, which then leave its pending list. The 15 now
  // comes from the hub alone; had the events stayed pending as well, they would be added again.
  ASSERT_TRUE(TakeLeagueState(a, LeagueStateFor(hub, kBoardA)).taken);
  EXPECT_TRUE(a.pending.empty());  // acknowledged
  EXPECT_EQ(LeagueJackpot(a), 15);  // not counted twice

  RecordLeagueWin(b, kToday, LeagueJackpot(b), "Carol");
  EXPECT_FALSE(LeagueSafeOpen(b));  // until the hub's next round arrives
  // The win closes round 1 at the hub, which opens round 2 with the jackpot back at 5. Both boards
  // learn of it from the next state they take.
  ApplyLeagueEvents(hub, kBoardB, b.pending, kToday, Draw);
  EXPECT_EQ(hub.round.round, 2u);
  EXPECT_EQ(hub.round.jackpot, 5);
  ASSERT_TRUE(TakeLeagueState(a, LeagueStateFor(hub, kBoardA)).taken);
  ASSERT_FALSE(a.heard.wins.empty());
  EXPECT_EQ(a.heard.wins[0].name, "Carol");
  EXPECT_EQ(a.heard.wins[0].board, kBoardB);
  EXPECT_EQ(LeagueJackpot(a), 5);
  ASSERT_TRUE(TakeLeagueState(b, LeagueStateFor(hub, kBoardB)).taken);
  EXPECT_TRUE(LeagueSafeOpen(b));
}

// Neither board hears of the other's win before the hub has both files. Alice's closes round 1;
// Bob's failure and win still belong to round 1, so his win is listed without being first and his
// failure leaves round 2 at 5, not 10.
TEST(LeagueBooks, AWinAlreadyUnderWayIsAlsoCrackedAndLateTriesDoNotGrowTheNewRound) {
  LeagueHubBook hub = NewLeagueHub({4, 0, 7});
  LeagueMemberBook a;
  LeagueMemberBook b;
  TakeLeagueState(a, LeagueStateFor(hub, kBoardA));
  TakeLeagueState(b, LeagueStateFor(hub, kBoardB));
  RecordLeagueWin(a, kToday, 5, "Alice");
  RecordLeagueFailure(b, kToday);
  RecordLeagueWin(b, kToday, 10, "Bob");
  ApplyLeagueEvents(hub, kBoardA, a.pending, kToday, Draw);
  ApplyLeagueEvents(hub, kBoardB, b.pending, kToday, Draw);
  EXPECT_EQ(hub.round.round, 2u);  // one round closed, not two
  EXPECT_EQ(hub.round.jackpot, 5);
  ASSERT_EQ(hub.round.wins.size(), 2u);
  // The newest win stands at the front, so Alice's, applied before Bob's, is at index 1.
  EXPECT_TRUE(hub.round.wins[1].first);
  EXPECT_EQ(hub.round.wins[1].name, "Alice");
  EXPECT_FALSE(hub.round.wins[0].first);
  EXPECT_EQ(hub.round.wins[0].name, "Bob");
}

TEST(LeagueBooks, FilesTwiceLateOrImpossibleChangeNothingMore) {
  LeagueHubBook hub = NewLeagueHub({4, 0, 7});
  LeagueMemberBook a;
  TakeLeagueState(a, LeagueStateFor(hub, kBoardA));
  RecordLeagueFailure(a, kToday);
  // A copy taken before the second failure: it plays the older file, holding one event, that
  // arrives after the fuller one.
  std::vector<LeagueEvent> first = a.pending;
  RecordLeagueFailure(a, kToday);
  ApplyLeagueEvents(hub, kBoardA, a.pending, kToday, Draw);
  LeagueHubBook after = hub;
  // The same two events again: both are reported as already counted, and neither adds to the
  // jackpot.
  LeagueEventsApplied again = ApplyLeagueEvents(hub, kBoardA, a.pending, kToday, Draw);
  EXPECT_EQ(again.applied, 0u);
  EXPECT_EQ(again.already, 2u);
  ApplyLeagueEvents(hub, kBoardA, first, kToday, Draw);  // an older file arriving late
  EXPECT_EQ(hub.round.jackpot, after.round.jackpot);
  EXPECT_EQ(hub.applied, after.applied);

  // Names sequence 9 and round 7 while the hub has counted two events from this board and is still
  // in round 1. The refusal must leave the hub's book exactly as it was.
  std::vector<LeagueEvent> future = {{.sequence = 9, .round = 7, .date = kToday}};
  LeagueHubBook before = hub;
  EXPECT_FALSE(ApplyLeagueEvents(hub, kBoardA, future, kToday, Draw).refusal.empty());
  EXPECT_EQ(hub, before);

  LeagueRound newer = LeagueStateFor(hub, kBoardA);
  LeagueRound older = newer;
  older.stateSequence = 1;
  ASSERT_TRUE(TakeLeagueState(a, newer).taken);
  // Taken after the one good state; the three attempts below must all leave the board's book equal
  // to this.
  LeagueMemberBook heard = a;
  EXPECT_FALSE(TakeLeagueState(a, newer).taken);  // twice
  EXPECT_FALSE(TakeLeagueState(a, older).taken);  // late
  LeagueRound acknowledgesTheFuture = newer;
  // Raised by one so that the state is not passed over as a repeat; what is left to object to is
  // an acknowledgement of 99 from a board that has recorded two events.
  acknowledgesTheFuture.stateSequence += 1;
  acknowledgesTheFuture.acknowledged = 99;
  EXPECT_FALSE(TakeLeagueState(a, acknowledgesTheFuture).refusal.empty());
  EXPECT_EQ(a, heard);
}

TEST(LeagueBooks, BooksReadBackAndDamagedOnesAreNone) {
  LeagueHubBook hub = NewLeagueHub({4, 0, 7});
  LeagueMemberBook a;
  TakeLeagueState(a, LeagueStateFor(hub, kBoardA));
  RecordLeagueFailure(a, kToday);
  RecordLeagueWin(a, kToday, 10, "Carol");
  // Applies only the first of the two pending events, so the hub's book is written with a count
  // for the board and a round still open.
  ApplyLeagueEvents(hub, kBoardA, {a.pending.front()}, kToday, Draw);

  std::optional<LeagueMemberBook> member = DecodeLeagueMemberBook(EncodeLeagueMemberBook(a));
  ASSERT_TRUE(member);
  EXPECT_EQ(*member, a);
  // An empty book must read back as an empty book, which is different from the no-value result
  // that damaged text gives.
  EXPECT_EQ(DecodeLeagueMemberBook(EncodeLeagueMemberBook(LeagueMemberBook{})), LeagueMemberBook{});
  std::optional<LeagueHubBook> readHub = DecodeLeagueHubBook(EncodeLeagueHubBook(hub));
  ASSERT_TRUE(readHub);
  EXPECT_EQ(*readHub, hub);

  std::string bytes = EncodeLeagueMemberBook(a);
  EXPECT_FALSE(DecodeLeagueMemberBook(bytes.substr(0, bytes.size() - 3)));  // torn
  EXPECT_FALSE(DecodeLeagueMemberBook("hourhoard-league-board 1\nnext\t1\nfailed\t5\t1\t01-02-2027\n"));
  EXPECT_FALSE(DecodeLeagueHubBook("hourhoard-league-hub 1\napplied\t1:100/2\t3\n"));  // no round
}

// Taken as empty, a book that is there but cannot be read would number the
// board's events from 1 again, and the hub would pass them over as counted.
TEST(LeagueBooks, ABookThatCannotBeReadIsNoEmptyOne) {
  // With no file in the directory yet, reading succeeds and gives an empty book.
  std::string dir = MakeScratchDirectory("league-book");
  std::string problem;
  std::optional<LeagueMemberBook> none = ReadLeagueBook(dir, problem);
  ASSERT_TRUE(none) << problem;
  EXPECT_EQ(*none, LeagueMemberBook{});
  // A directory under the book's name exists but cannot be read as a file, whatever rights the
  // user running the test has.
  std::filesystem::create_directory(dir + "/league.dat");
  EXPECT_FALSE(ReadLeagueBook(dir, problem));
  EXPECT_EQ(problem, "cannot read " + dir + "/league.dat: Is a directory");
  bool changed = false;
  // Cleared so that the message checked below can only come from the update.
  problem.clear();
  // The callback would set the flag and ask for a write; it must not run when the book could not
  // be read.
  EXPECT_FALSE(UpdateLeagueBook(dir, [&](LeagueMemberBook&) { return changed = true; }, problem));
  EXPECT_FALSE(changed);
  EXPECT_NE(problem.find("Is a directory"), std::string::npos) << problem;
  std::filesystem::remove_all(dir);
}

}  // namespace
