/*
 * Keeps the two sides of the league in step through numbered events and numbered states. A member
 * records its events as pending; the hub applies each number once per board and answers with a
 * state that acknowledges the highest one applied. Taking that state replaces what the member
 * heard and drops the acknowledged events. The functions change only the books passed to them, so
 * locking and saving are left to the caller, and the text forms are checked strictly when read
 * back.
 */
#include "league/league_books.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr const char* kMemberBookFormat = "hourhoard-league-board 1";
constexpr const char* kHubBookFormat = "hourhoard-league-hub 1";
constexpr size_t kWinHistory = 50;

// Finds the board's entry or adds one. The reference holds only until `boards` grows again.
LeagueBoard& BoardOf(LeagueRound& round, const FtnAddress& address) {
  for (LeagueBoard& board : round.boards)
    if (board.address == address) return board;
  round.boards.push_back(LeagueBoard{.address = address});
  return round.boards.back();
}

// The highest event number applied for this board, added on first contact. The caller raises it
// through the reference.
uint64_t& AppliedOf(LeagueHubBook& hub, const FtnAddress& board) {
  for (LeagueHubBook::Applied& applied : hub.applied)
    if (applied.board == board) return applied.sequence;
  hub.applied.push_back({.board = board});
  return hub.applied.back().sequence;
}

// Newest first by order of applying, not by date; the 51st win pushes out the oldest.
void AddWin(LeagueRound& round, LeagueWin win) {
  round.wins.insert(round.wins.begin(), std::move(win));
  if (round.wins.size() > kWinHistory) round.wins.resize(kWinHistory);
}

// The whole text must be a number below the limit: "12x" is refused because parsing stops before
// the end. `value` may have been changed even when this returns false, so it must not be used
// then.
bool ParseCount(std::string_view text, uint64_t& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && stop == text.data() + text.size() && value < kLeagueSequenceLimit;
}

// The lines of `bytes` after the header `format`, each handed to `line`;
// false when the header is wrong, a line is refused or the file is torn.
template <typename Visit>
bool ReadBookLines(std::string_view bytes, const char* format, Visit line) {
  // A file cut off inside a line is refused here, as is an empty one. The final line break also
  // means the search below finds an end for every line.
  if (!bytes.ends_with('\n')) return false;
  size_t start = 0;
  for (bool first = true; start < bytes.size(); first = false) {
    size_t end = bytes.find('\n', start);
    std::string_view text = bytes.substr(start, end - start);
    start = end + 1;
    if (first ? text != format : !line(text)) return false;
  }
  return true;
}

}  // namespace

bool LeagueSafeOpen(const LeagueMemberBook& book) {
  if (book.heard.round == 0) return false;
  // An own win closes the safe here until a state acknowledges it, which stops a second payout for
  // the same round.
  for (const LeagueEvent& event : book.pending)
    if (event.kind == LeagueEventKind::won && event.round == book.heard.round) return false;
  return true;
}

// With 20 heard and two failures of that round pending, this gives 30. Pending failures of earlier
// rounds add nothing.
float LeagueJackpot(const LeagueMemberBook& book) {
  float jackpot = book.heard.jackpot;
  for (const LeagueEvent& event : book.pending)
    if (event.kind == LeagueEventKind::failed && event.round == book.heard.round) jackpot += kLeagueJackpotStep;
  return std::min(jackpot, kLeagueJackpotLimit);
}

LeagueEvent RecordLeagueFailure(LeagueMemberBook& book, const std::string& date) {
  // The number is used and then advanced: with nextSequence at 7 the event is 7 and the next one
  // 8.
  book.pending.push_back({.sequence = book.nextSequence++, .round = book.heard.round, .date = date});
  return book.pending.back();
}

LeagueEvent RecordLeagueWin(LeagueMemberBook& book, const std::string& date, float jackpot, const std::string& name) {
  book.pending.push_back({.sequence = book.nextSequence++,
                          .round = book.heard.round,
                          .kind = LeagueEventKind::won,
                          .date = date,
                          .jackpot = jackpot,
                          .name = name});
  return book.pending.back();
}

LeagueStateTaken TakeLeagueState(LeagueMemberBook& book, const LeagueRound& state) {
  LeagueStateTaken taken;
  // An old or repeated state is not an error, so it returns with neither `taken` nor a refusal.
  if (state.stateSequence <= book.heard.stateSequence) return taken;
  if (state.round < book.heard.round) {
    taken.refusal = "round " + std::to_string(state.round) + " is older than round " +
                    std::to_string(book.heard.round) + " heard before";
    return taken;
  }
  // The highest number ever given out is nextSequence - 1, so anything above that cannot be this
  // board's.
  if (state.acknowledged >= book.nextSequence) {
    taken.refusal = "it acknowledges event " + std::to_string(state.acknowledged) + ", which this board never sent";
    return taken;
  }
  book.heard = state;
  // With 4, 5 and 6 pending, an acknowledgement of 5 leaves only 6. This goes together with the
  // new state, whose jackpot already includes the acknowledged failures; keeping them would count
  // them twice in LeagueJackpot.
  std::erase_if(book.pending, [&](const LeagueEvent& event) { return event.sequence <= state.acknowledged; });
  taken.taken = true;
  return taken;
}

LeagueHubBook NewLeagueHub(const std::array<int, 3>& combination) {
  LeagueHubBook hub;
  // It starts at 1 because a member takes only states above the one it has heard, and 0 stands for
  // none.
  hub.round.stateSequence = 1;
  hub.round.round = 1;
  hub.round.jackpot = kLeagueJackpotStart;
  for (int k = 0; k < 3; ++k) hub.round.combination[k] = combination[static_cast<size_t>(k)];
  return hub;
}

LeagueEventsApplied ApplyLeagueEvents(LeagueHubBook& hub, const FtnAddress& from,
                                      const std::vector<LeagueEvent>& events, const std::string& today,
                                      const std::function<std::array<int, 3>()>& draw) {
  LeagueEventsApplied result;
  // A round the hub has not started yet cannot have been played: the whole file is refused.
  for (const LeagueEvent& event : events)
    if (event.round > hub.round.round) {
      result.refusal = "event " + std::to_string(event.sequence) + " is of round " + std::to_string(event.round) +
                       ", which has not started";
      return result;
    }
  // Both references stay valid through the loop: they point into different vectors, and neither
  // vector grows after this.
  uint64_t& applied = AppliedOf(hub, from);
  LeagueBoard& board = BoardOf(hub.round, from);
  board.lastHeard = today;
  for (const LeagueEvent& event : events) {
    // With 4 applied, events 3, 4 and 5 count as two already seen and one new. The list must be in
    // rising order, since a lower number after a higher one would be passed over.
    if (event.sequence <= applied) {
      ++result.already;
      continue;
    }
    applied = event.sequence;
    ++result.applied;
    // Decided before the round can move on. After a win, later events of the same round in this
    // list are no longer current.
    bool current = event.round == hub.round.round;
    if (event.kind == LeagueEventKind::failed) {
      ++board.failed;
      // A late failure of a closed round still counts for the board but does not raise the new
      // round's jackpot.
      if (current) hub.round.jackpot = std::min(hub.round.jackpot + kLeagueJackpotStep, kLeagueJackpotLimit);
      continue;
    }
    ++board.won;
    // The win is stored before the round number changes, and `first` marks the one that closed its
    // round.
    AddWin(hub.round, {.round = event.round, .board = from, .date = event.date, .jackpot = event.jackpot,
                       .name = event.name, .first = current});
    if (!current) continue;
    std::array<int, 3> combination = draw();
    for (int k = 0; k < 3; ++k) hub.round.combination[k] = combination[static_cast<size_t>(k)];
    ++hub.round.round;
    hub.round.jackpot = kLeagueJackpotStart;
  }
  // One step per call, however many events it applied, is enough for members to accept the new
  // state. A file of repeats leaves the number alone.
  if (result.applied > 0) ++hub.round.stateSequence;
  return result;
}

LeagueRound LeagueStateFor(const LeagueHubBook& hub, const FtnAddress& board) {
  LeagueRound state = hub.round;
  // A board with no events applied gets 0, which clears nothing from its pending list.
  state.acknowledged = 0;
  for (const LeagueHubBook::Applied& applied : hub.applied)
    if (applied.board == board) state.acknowledged = applied.sequence;
  return state;
}

std::string EncodeLeagueMemberBook(const LeagueMemberBook& book) {
  std::string bytes = std::string(kMemberBookFormat) + "\n";
  bytes += "next\t" + std::to_string(book.nextSequence) + "\n";
  // Before the first state there are no round lines, and decoding expects exactly that.
  if (book.heard.round != 0) bytes += LeagueRoundLines(book.heard);
  return bytes + LeagueEventLines(book.pending);
}

std::optional<LeagueMemberBook> DecodeLeagueMemberBook(std::string_view bytes) {
  LeagueMemberBook book;
  bool sawRound = false;
  bool sawNext = false;
  bool whole = ReadBookLines(bytes, kMemberBookFormat, [&](std::string_view line) {
    // The assignment inside the condition marks the line as seen, so a second "next" line makes
    // the book damaged.
    if (line.starts_with("next\t")) return !sawNext && (sawNext = true) && ParseCount(line.substr(5), book.nextSequence);
    return ReadLeagueLine(line, book.heard, book.pending, sawRound);
  });
  // Every pending event was numbered before the next one.
  bool numbered = book.pending.empty() || book.pending.back().sequence < book.nextSequence;
  // Round lines and a nonzero state number must come together, and the next number must be present
  // and above the last pending one: after event 6 it is at least 7.
  if (!whole || !sawNext || book.nextSequence == 0 || !numbered || (book.heard.stateSequence != 0) != sawRound)
    return std::nullopt;
  return book;
}

std::string EncodeLeagueHubBook(const LeagueHubBook& hub) {
  std::string bytes = std::string(kHubBookFormat) + "\n" + LeagueRoundLines(hub.round);
  for (const LeagueHubBook::Applied& applied : hub.applied)
    bytes += "applied\t" + FtnAddressText(applied.board) + "\t" + std::to_string(applied.sequence) + "\n";
  return bytes;
}

std::optional<LeagueHubBook> DecodeLeagueHubBook(std::string_view bytes) {
  LeagueHubBook hub;
  bool sawRound = false;
  std::vector<LeagueEvent> noEvents;
  bool whole = ReadBookLines(bytes, kHubBookFormat, [&](std::string_view line) {
    // Event lines have no place in the hub's book, so one that parses lands in noEvents and fails
    // the whole file.
    if (!line.starts_with("applied\t")) return ReadLeagueLine(line, hub.round, noEvents, sawRound) && noEvents.empty();
    std::string_view rest = line.substr(8);
    size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return false;
    std::optional<FtnAddress> board = ParseFtnAddress(rest.substr(0, tab));
    LeagueHubBook::Applied applied;
    if (!board || !ParseCount(rest.substr(tab + 1), applied.sequence)) return false;
    applied.board = *board;
    hub.applied.push_back(applied);
    return true;
  });
  // A round is required, but "applied" lines are not: a new hub has heard from no board.
  if (!whole || !sawRound) return std::nullopt;
  return hub;
}
