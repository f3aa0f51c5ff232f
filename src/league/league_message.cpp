/*
 * Writes and reads the tab-separated lines that hold a league's events and rounds. The first field
 * of a line names its kind, and ReadLeagueLine uses it to pick the parser, which checks the field
 * count before it touches later fields and then the range or shape of the values. Accepted lines
 * are gathered in the caller's round and event list across calls. Writers and parsers depend on
 * the same field order, so a change to one needs the same change in the other.
 */
#include "league/league_message.h"

#include <charconv>
#include <cmath>

#include "books/journal.h"

namespace {

// Inclusive limits for one set of lines: the 50th win is taken, the 51st refuses its line. The
// writers below do not apply them, so a longer list would be written but not read back.
constexpr size_t kHistoryLimit = 50;
constexpr size_t kBoardLimit = 1000;
constexpr size_t kEventLimit = 10000;

// Empty fields are kept, so a board line that ends in a tab still has its fifth field. Even an
// empty line gives one field, which makes fields[0] valid for every caller. The views point into
// `line` and live no longer than its bytes.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

template <typename Number>
bool ParseWhole(std::string_view text, Number& value, Number limit) {
  // 20 digits is the length of the largest 64-bit number. The sign test matters for signed types,
  // where from_chars would accept "-5".
  if (text.empty() || text.size() > 20 || text[0] == '-' || text[0] == '+') return false;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Requiring stop == end refuses "12x", and from_chars reports an error for a number too large
  // for its type. A number above `limit` is already stored in `value` when this returns false, so
  // callers must not use it then.
  return error == std::errc() && stop == end && value <= limit;
}

// Jackpots are whole minutes in steps the hub adds; anything else is forged or damaged.
bool ParseJackpot(std::string_view text, float& value) {
  // Read as an integer first, so "2.5" or "nan" is refused; whole numbers up to 32767 fit a float
  // exactly.
  uint32_t whole = 0;
  if (!ParseWhole(text, whole, static_cast<uint32_t>(kLeagueJackpotLimit))) return false;
  value = static_cast<float>(whole);
  return true;
}

// Checks the length, the two dashes and the digits, not whether the month or day exists.
bool PlausibleDate(std::string_view date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (date[i] < '0' || date[i] > '9') return false;
  return true;
}

// The bytes a caller's name can hold: no control characters, no more than the safe keeps.
bool PlausibleName(const std::string& name) {
  if (name.empty() || name.size() > kLeagueNameWidth) return false;
  // Read as unsigned, because where char is signed the CP437 letters from 128 up would be negative
  // and fail the test below.
  for (unsigned char c : name)
    if (c < 32 || c == 127) return false;
  return true;
}

// Rounds to the nearest whole minute, halves away from zero: 12.5 is written as "13". ParseJackpot
// accepts nothing but digits.
std::string JackpotText(float jackpot) { return std::to_string(static_cast<long>(std::lround(jackpot))); }

std::string WinLine(const char* word, const LeagueWin& win) {
  return std::string(word) + "\t" + std::to_string(win.round) + "\t" + FtnAddressText(win.board) + "\t" + win.date +
         "\t" + JackpotText(win.jackpot) + "\t" + EscapeJournalText(win.name) + "\n";
}

// Fills `win` before all checks are done, so it means something only when this returns true;
// ReadLeagueLine drops it otherwise.
bool ParseWin(const std::vector<std::string_view>& fields, LeagueWin& win) {
  if (fields.size() != 6) return false;
  std::optional<FtnAddress> board = ParseFtnAddress(fields[2]);
  win.name = UnescapeJournalText(fields[5]);
  win.date = std::string(fields[3]);
  win.first = fields[0] == "winner";
  if (!board) return false;
  win.board = *board;
  return ParseWhole(fields[1], win.round, kLeagueRoundLimit) && win.round > 0 && PlausibleDate(win.date) &&
         ParseJackpot(fields[4], win.jackpot) && PlausibleName(win.name);
}

bool ParseEvent(const std::vector<std::string_view>& fields, LeagueEvent& event) {
  bool won = fields[0] == "cracked";
  // A win carries two more fields than a failed visit, the jackpot and the name, which are read
  // only past this check.
  if (fields.size() != (won ? 6u : 4u)) return false;
  event.kind = won ? LeagueEventKind::won : LeagueEventKind::failed;
  event.date = std::string(fields[3]);
  if (!ParseWhole(fields[1], event.sequence, kLeagueSequenceLimit) || event.sequence == 0) return false;
  if (!ParseWhole(fields[2], event.round, kLeagueRoundLimit) || event.round == 0) return false;
  if (!PlausibleDate(event.date)) return false;
  if (!won) return true;
  event.name = UnescapeJournalText(fields[5]);
  return ParseJackpot(fields[4], event.jackpot) && PlausibleName(event.name);
}

// The counts may be 0 and the date may be empty, which stands for a board not yet heard from; any
// other date must have the right shape.
bool ParseBoard(const std::vector<std::string_view>& fields, LeagueBoard& board) {
  if (fields.size() != 5) return false;
  std::optional<FtnAddress> address = ParseFtnAddress(fields[1]);
  if (!address) return false;
  board.address = *address;
  board.lastHeard = std::string(fields[4]);
  return ParseWhole(fields[2], board.failed, kLeagueSequenceLimit) &&
         ParseWhole(fields[3], board.won, kLeagueSequenceLimit) &&
         (board.lastHeard.empty() || PlausibleDate(board.lastHeard));
}

// Writes straight into `state`, so a refused line can leave it half filled and the caller must
// discard it, as DecodeLeagueMessage does. The combination is three digits with nothing between
// them: "407" gives 4, 0 and 7. `acknowledged` may be 0, but the round and the jackpot may not.
bool ParseRound(const std::vector<std::string_view>& fields, LeagueRound& state) {
  if (fields.size() != 5 || fields[2].size() != 3) return false;
  for (int k = 0; k < 3; ++k) {
    char digit = fields[2][static_cast<size_t>(k)];
    if (digit < '0' || digit > '9') return false;
    state.combination[k] = digit - '0';
  }
  return ParseWhole(fields[1], state.round, kLeagueRoundLimit) && state.round > 0 &&
         ParseJackpot(fields[3], state.jackpot) && state.jackpot > 0 &&
         ParseWhole(fields[4], state.acknowledged, kLeagueSequenceLimit);
}

}  // namespace

bool ReadLeagueLine(std::string_view line, LeagueRound& state, std::vector<LeagueEvent>& events, bool& sawRound) {
  std::vector<std::string_view> fields = Fields(line);
  const std::string_view word = fields[0];
  if (word == "failed" || word == "cracked") {
    if (events.size() == kEventLimit) return false;
    LeagueEvent event;
    if (!ParseEvent(fields, event)) return false;
    // Numbered in the order they happened: anything else is not what a board wrote.
    if (!events.empty() && event.sequence <= events.back().sequence) return false;
    // Gaps are accepted: after event 3, event 7 passes, but a second 3 or a 2 is refused.
    events.push_back(std::move(event));
    return true;
  }
  if (word == "state") return fields.size() == 2 && ParseWhole(fields[1], state.stateSequence, kLeagueSequenceLimit);
  // The single = sets sawRound before the line is parsed, so a second round line is refused even
  // when the first was malformed.
  if (word == "round") return !sawRound && (sawRound = true) && ParseRound(fields, state);
  if (word == "winner" || word == "also") {
    if (state.wins.size() == kHistoryLimit) return false;
    LeagueWin win;
    if (!ParseWin(fields, win)) return false;
    state.wins.push_back(std::move(win));
    return true;
  }
  if (word == "board") {
    if (state.boards.size() == kBoardLimit) return false;
    LeagueBoard board;
    if (!ParseBoard(fields, board)) return false;
    state.boards.push_back(std::move(board));
    return true;
  }
  return false;
}

std::string LeagueEventLines(const std::vector<LeagueEvent>& events) {
  std::string lines;
  for (const LeagueEvent& event : events) {
    bool won = event.kind == LeagueEventKind::won;
    lines += std::string(won ? "cracked" : "failed") + "\t" + std::to_string(event.sequence) + "\t" +
             std::to_string(event.round) + "\t" + event.date;
    // Added for wins alone, which gives the 6 and 4 fields ParseEvent counts.
    if (won) lines += "\t" + JackpotText(event.jackpot) + "\t" + EscapeJournalText(event.name);
    lines += "\n";
  }
  return lines;
}

std::string LeagueRoundLines(const LeagueRound& state) {
  std::string lines = "state\t" + std::to_string(state.stateSequence) + "\n";
  // The digits are joined without a separator, so each must be 0 to 9 to fill the three characters
  // ParseRound expects.
  lines += "round\t" + std::to_string(state.round) + "\t" + std::to_string(state.combination[0]) +
           std::to_string(state.combination[1]) + std::to_string(state.combination[2]) + "\t" +
           JackpotText(state.jackpot) + "\t" + std::to_string(state.acknowledged) + "\n";
  // Written in list order and read back by appending, so newest first survives the trip.
  for (const LeagueWin& win : state.wins) lines += WinLine(win.first ? "winner" : "also", win);
  for (const LeagueBoard& board : state.boards)
    lines += "board\t" + FtnAddressText(board.address) + "\t" + std::to_string(board.failed) + "\t" +
             std::to_string(board.won) + "\t" + board.lastHeard + "\n";
  return lines;
}

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  // A slash before the colon must be refused here, or the length of the net part below would wrap
  // around.
  if (colon == npos || slash == npos || slash < colon) return std::nullopt;
  size_t dot = text.find('.', slash);
  FtnAddress address;
  // "1:2/3.4" gives zone 1, net 2, node 3 and point 4; without a dot the point stays 0. ParseWhole
  // refuses empty text, so "1:/3" and "1:2/3." both fail.
  bool whole = ParseWhole(text.substr(0, colon), address.zone, 32767) &&
               ParseWhole(text.substr(colon + 1, slash - colon - 1), address.net, 32767) &&
               ParseWhole(text.substr(slash + 1, dot == npos ? npos : dot - slash - 1), address.node, 32767) &&
               (dot == npos || ParseWhole(text.substr(dot + 1), address.point, 32767));
  if (!whole || address.zone == 0) return std::nullopt;
  return address;
}

std::string FtnAddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  // Point 0 is left out, so "1:2/3.0" is read and then written as "1:2/3".
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

