/*
 * Answers the web page's questions about the door's books as JSON text: the account list, one
 * account's history, the safe, the league and the bank check, and carries out a change to an
 * account. The functions keep nothing between calls; they read the files afresh or run the admin
 * tool in this process. A file that cannot be read ends most answers early with a "problem" text
 * in place of the data. Balances and names pass through shared helpers on their way into JSON, so
 * odd bytes and non-numbers do not break the answer. Changes are not written here but handed to
 * the admin tool's `set` command.
 */
#include "web/books.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>

#include "admin/account_commands.h"
#include "admin/admin_run.h"
#include "admin/admin_text.h"
#include "admin/admin_tool.h"
#include "bank/safe_game.h"
#include "books/account_file.h"
#include "books/journal.h"
#include "books/record_bytes.h"
#include "books/safe_file.h"
#include "league/league_board.h"
#include "league/league_settings.h"
#include "platform/dos_files.h"

namespace {

using nlohmann::json;

// Names and paths may hold bytes that are not UTF-8; the replace handler substitutes them, where
// dump would otherwise throw and lose the whole answer.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string Problem(const std::string& text) { return Dump({{"problem", text}}); }
// Answers to a change carry "ok" as well, so the page can tell a refusal from a success by one
// field.
std::string Refusal(const std::string& text) { return Dump({{"ok", false}, {"problem", text}}); }

// A balance for JSON: null when the file holds no number there.
json Minutes(float value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// A date that is empty or nothing but NUL bytes was never filled in and shows as "".
std::string DateOrEmpty(const std::string& date) {
  return date.find_first_not_of('\0') == std::string::npos ? "" : DisplayName(date);
}

// Only A to Z change; other bytes stay as they are, whatever the locale. The search text and the
// names both go through here, which makes the search ignore case.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// "mm-dd-yyyy" as "yyyymmdd", so that dates sort.
std::string SortableDate(const std::string& date) {
  // "05-14-2024" becomes "20240514". Anything shorter than 10 characters gives an empty key, which
  // sorts before the real dates when ascending; the size test also keeps substr from throwing.
  return date.size() < 10 ? std::string() : date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2);
}

json AccountJson(const AccountRecord& record, int number) {
  return {{"record", number},
          {"name", DisplayName(record.accountName)},
          {"savings", Minutes(record.savingsBalance)},
          {"loan", Minutes(record.loanBalance)},
          {"opened", DateOrEmpty(record.openedDate)},
          {"lastSafe", DateOrEmpty(record.lastSafeDate)}};
}

std::string ReadProblem(const std::string& path, const AccountFileContents& contents) {
  return CannotText("read", path, contents.error);
}

// NaN balances sort last either way.
bool Before(float a, float b, bool descending) {
  // With a NaN on either side the result is true only for a number before a NaN. Two NaNs come out
  // equal both ways, as std::sort needs for a consistent order; plain < or > would not give that.
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  return descending ? a > b : a < b;
}

// Sorts indexes into `records`, not the records, so a row's record number can still be told from
// its index after sorting.
std::vector<size_t> Ordered(const std::vector<AccountRecord>& records, const std::vector<size_t>& chosen,
                            const AccountQuery& query) {
  std::vector<size_t> order = chosen;
  bool down = query.descending;
  std::vector<std::string> keys;
  if (query.sort == "name" || query.sort == "opened" || query.sort == "lastSafe") {
    // Text keys are worked out once per chosen record, not at each comparison. The vector is as
    // long as `records` so that the same index serves both; entries of records not chosen stay
    // empty and are not looked at.
    keys.resize(records.size());
    for (size_t i : chosen)
      keys[i] = query.sort == "name" ? Lower(DisplayName(records[i].accountName))
                                     : SortableDate(query.sort == "opened" ? records[i].openedDate : records[i].lastSafeDate);
  }
  auto less = [&](size_t a, size_t b) {
    // Equal keys fall back to file order, ascending even when the sort is descending, so that
    // pages cut from separate requests fit together.
    if (!keys.empty()) return keys[a] != keys[b] ? (down ? keys[a] > keys[b] : keys[a] < keys[b]) : a < b;
    if (query.sort == "savings" && records[a].savingsBalance != records[b].savingsBalance)
      return Before(records[a].savingsBalance, records[b].savingsBalance, down);
    if (query.sort == "loan" && records[a].loanBalance != records[b].loanBalance)
      return Before(records[a].loanBalance, records[b].loanBalance, down);
    // Reached for equal balances, for the "record" sort and for a sort name not known here; only
    // "record" heeds `descending`.
    return query.sort == "record" && down ? a > b : a < b;
  };
  std::sort(order.begin(), order.end(), less);
  return order;
}

// Limits on the rows sent, not on what is stored; the full number of pending events goes out
// separately as "pendingCount".
constexpr size_t kShownWins = 10;
constexpr size_t kShownPending = 50;

json WinJson(const LeagueWin& win) {
  return {{"round", win.round},
          {"name", DisplayName(win.name)},
          {"board", FtnAddressText(win.board)},
          {"date", win.date},
          {"jackpot", Minutes(win.jackpot)},
          {"alsoCracked", !win.first}};
}

json EventJson(const LeagueEvent& event) {
  bool won = event.kind == LeagueEventKind::won;
  json shown = {{"sequence", event.sequence}, {"round", event.round}, {"kind", won ? "won" : "failed"},
                {"date", event.date}};
  // A failed try has neither "name" nor "jackpot" in its JSON, so the page must look at "kind"
  // first.
  if (won) {
    shown["name"] = DisplayName(event.name);
    shown["jackpot"] = Minutes(event.jackpot);
  }
  return shown;
}

// The hub's book, when this board is the hub and has run its first merge;
// `problem` when it is there but cannot be read or is damaged.
std::optional<LeagueHubBook> ReadHubBook(const std::string& doorDirectory, bool& exists, std::string& problem) {
  std::string path = doorDirectory + "/" + kLeagueHubFileName;
  std::optional<std::string> bytes = ReadDosFile(path);
  int error = bytes ? 0 : DosFileReadError(path);
  // Only ENOENT counts as "no book yet", an ordinary state that leaves `problem` untouched. Any
  // other failure means the file is there and must be reported.
  exists = error != ENOENT;
  if (!bytes) {
    // The error comes from a second look at the file, which may find nothing wrong by then; EIO
    // stands in so that the message still names an error.
    if (exists) problem = CannotText("read", path, error != 0 ? error : EIO);
    return std::nullopt;
  }
  std::optional<LeagueHubBook> hub = DecodeLeagueHubBook(*bytes);
  if (!hub) problem = path + " is damaged: the hub stops until the sysop mends it";
  return hub;
}

// The boards and when the hub last had a file from each; on the hub every
// member listed, heard from or not, with how far its events are counted.
json BoardsJson(const LeagueRound& round, const LeagueSettings& settings, const LeagueHubBook* hub) {
  // A copy, because silent members are added to it for display only. Each member is checked
  // against the growing list, so one listed twice in the settings is added once.
  std::vector<LeagueBoard> boards = round.boards;
  if (hub != nullptr)
    for (const FtnAddress& member : settings.members)
      if (std::none_of(boards.begin(), boards.end(), [&](const LeagueBoard& b) { return b.address == member; }))
        boards.push_back({.address = member});
  json shown = json::array();
  for (const LeagueBoard& board : boards) {
    json row = {{"address", FtnAddressText(board.address)},
                {"lastHeard", board.lastHeard},
                {"failed", board.failed},
                {"won", board.won},
                {"self", board.address == settings.self}};
    if (hub != nullptr) {
      // Stays 0 for a board with no applied entry, that is, one none of whose events the hub has
      // counted.
      uint64_t counted = 0;
      for (const LeagueHubBook::Applied& applied : hub->applied)
        if (applied.board == board.address) counted = applied.sequence;
      row["counted"] = counted;
    }
    shown.push_back(row);
  }
  return shown;
}

}  // namespace

// Filters, sorts, then cuts out the page asked for, in that order, so offset and limit count rows
// of the sorted matches. "total" is the number of records in the file and "matched" the number
// left by the search.
std::string AccountsJson(const std::string& doorDirectory, const AccountQuery& query) {
  std::string path = doorDirectory + "/" + kAccountFileName;
  AccountFileContents contents = ReadAccountFile(path);
  if (contents.status != AccountFileStatus::ok) return Problem(ReadProblem(path, contents));
  const std::vector<AccountRecord>& records = contents.records;
  std::string needle = Lower(query.search);
  std::vector<size_t> chosen;
  for (size_t i = 0; i < records.size(); ++i)
    if (needle.empty() || Lower(DisplayName(records[i].accountName)).find(needle) != std::string::npos)
      chosen.push_back(i);
  std::vector<size_t> order = Ordered(records, chosen, query);
  // An offset past the last match gives an empty page, not a problem. Record numbers start at 1,
  // so index 0 is shown as record 1.
  json page = json::array();
  for (size_t n = query.offset; n < order.size() && n < query.offset + query.limit; ++n)
    page.push_back(AccountJson(records[order[n]], static_cast<int>(order[n] + 1)));
  std::string warning;
  // A missing account file passes the status test above as an empty list, so it is told as a
  // warning here.
  if (!contents.exists) warning = "no accounts yet: there is no " + path;
  else if (!contents.trailingBytes.empty()) warning = path + " ends in an incomplete record (see the bank check)";
  return Dump({{"total", records.size()},
               {"matched", order.size()},
               {"offset", query.offset},
               {"accounts", page},
               {"warning", warning.empty() ? json(nullptr) : json(warning)}});
}

std::string AccountHistoryJson(const std::string& doorDirectory, const HistoryQuery& query) {
  std::string path = doorDirectory + "/" + kAccountFileName;
  AccountFileContents contents = ReadAccountFile(path);
  if (contents.status != AccountFileStatus::ok) return Problem(ReadProblem(path, contents));
  int record = query.record;
  // The number comes from the request, so it is checked before it is used as an index; record 1 is
  // element 0.
  if (record < 1 || static_cast<size_t>(record) > contents.records.size())
    return Problem(path + " has no record " + std::to_string(record));
  const AccountRecord& account = contents.records[static_cast<size_t>(record - 1)];
  std::string name = WithoutTrailingBlanks(account.accountName);
  std::string journal = JournalPath(doorDirectory);
  json lines = json::array();
  size_t foreign = 0;
  size_t matched = 0;
  bool more = false;
  // Reads from the journal's end, so the newest lines come first and reading can stop early. In
  // the callback, true goes on to the next older line and false ends the reading.
  JournalRead read = ReadJournalBackwards(journal, [&](const JournalLine& line) {
    if (line.kind == JournalLineKind::foreign) ++foreign;
    if (line.kind == JournalLineKind::foreign || line.kind == JournalLineKind::header) return true;
    const JournalEntry& entry = line.entry;
    // Number and name must both match, so lines written for another name under the same record
    // number are not shown as this account's.
    if (entry.record != record || entry.name != name) return true;
    std::string day = entry.time.substr(0, 10);
    // Days are yyyy-mm-dd text, so comparing strings compares dates. A line after `to` is only
    // skipped, since older ones may still fit.
    if (!query.to.empty() && day > query.to) return true;
    if (!query.from.empty() && day < query.from) return false;  // older still: the journal runs in time order
    if (!query.event.empty() && entry.event != query.event) return true;
    // With offset 50 and limit 25, the first 50 matches are passed over, the next 25 are kept, and
    // the 76th only sets `more` and ends the reading. The count must come after the filters, or
    // skipped lines would use up the offset.
    if (matched++ < query.offset) return true;
    if (lines.size() == query.limit) {
      more = true;
      return false;
    }
    lines.push_back({{"time", entry.time},
                     {"node", DisplayName(entry.node)},
                     {"event", DisplayName(entry.event)},
                     {"amount", Minutes(entry.amount)},
                     {"savings", Minutes(entry.savings)},
                     {"loan", Minutes(entry.loan)},
                     {"timeAdjust", entry.timeAdjust ? json(*entry.timeAdjust) : json(nullptr)},
                     {"detail", DisplayName(entry.detail)},
                     {"words", DisplayName(DetailInWords(entry.detail))}});
    return true;
  });
  if (!read.ok) return Problem(CannotText("read", journal, read.error));
  std::string warning;
  if (!read.exists) warning = "there is no journal yet at " + journal;
  else if (foreign > 0) warning = journal + ": " + std::to_string(foreign) + " lines are not journal lines and were skipped";
  return Dump({{"account", AccountJson(account, record)},
               {"lines", lines},
               {"offset", query.offset},
               {"more", more},
               {"journal", journal},
               {"warning", warning.empty() ? json(nullptr) : json(warning)}});
}

// Turns the blank-separated key=value words of a journal detail into a phrase joined by commas:
// "jackpot=15 by-hand" reads "jackpot 15, by hand".
std::string DetailInWords(const std::string& detail) {
  std::string words;
  size_t at = 0;
  while (at < detail.size()) {
    size_t end = detail.find(' ', at);
    if (end == std::string::npos) end = detail.size();
    std::string word = detail.substr(at, end - at);
    // Must move on before the empty-word test below, or two blanks in a row would loop for ever.
    at = end + 1;
    size_t equals = word.find('=');
    if (word.empty()) continue;
    // Without an equals sign, substr takes the whole word as the key, and the value stays empty.
    std::string key = word.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : DetailValue(word, key);
    std::string said;
    if (key == "id") {
      said = "hand-over " + value;
    } else if (key == "handover") {
      said = "ends hand-over " + value;
    } else if (key == "recovered-by") {
      said = "finished by node " + value + " after the door stopped";
    } else if (key == "temp") {
      // A staged drop file: its name, not where it waited.
      std::string file = value.substr(value.rfind('/') + 1);
      // Strips the leading dot and the last extension: "drop/.DOOR.SYS.12" is told as "new
      // DOOR.SYS". The test for suffix > 0 keeps a name from being cut down to nothing.
      if (!file.empty() && file.front() == '.') file.erase(0, 1);
      size_t suffix = file.rfind('.');
      if (suffix != std::string::npos && suffix > 0) file.resize(suffix);
      said = "new " + file;
    } else {
      for (char& c : key)
        if (c == '-') c = ' ';
      // Of a path only the last part is told, so directories do not clutter the sentence.
      if (value.find('/') != std::string::npos) value = value.substr(value.rfind('/') + 1);
      said = value.empty() ? key : key + " " + value;
    }
    words += (words.empty() ? "" : ", ") + said;
  }
  return words;
}

std::string SafeJson(const std::string& doorDirectory, const std::string& today) {
  std::string path = doorDirectory + "/" + kSafeFileName;
  SafeFileContents safe = ReadSafe(path);
  if (!safe.ok) return Problem(CannotText("read", path, safe.error));
  std::string accounts = doorDirectory + "/" + kAccountFileName;
  AccountFileContents contents = ReadAccountFile(accounts);
  if (contents.status != AccountFileStatus::ok) return Problem(ReadProblem(accounts, contents));
  // Compares the stored bytes as they are, so `today` must be written like the record's dates,
  // month first (mm-dd-yyyy). An account counts once, however often it tried the safe that day.
  long visits = std::count_if(contents.records.begin(), contents.records.end(),
                              [&](const AccountRecord& r) { return r.lastSafeDate == today; });
  json answer = {{"visitsToday", visits}, {"today", today}, {"exists", safe.exists && safe.whole}};
  // Without a whole record there are no jackpot, winner or date to show; the answer then carries
  // the visits and a note telling the two cases apart.
  if (!safe.exists || !safe.whole) {
    answer["note"] = safe.exists ? path + " holds no whole record: the next visitor opens a new safe"
                                 : "no safe yet: the first visitor opens one with 5 minutes";
    return Dump(answer);
  }
  answer["jackpot"] = Minutes(safe.record.jackpot);
  answer["winner"] = DisplayName(safe.record.winnerName);
  answer["winDate"] = DateOrEmpty(safe.record.winDate);
  answer["combinationSet"] = SafeRecordUsable(safe.record);
  return Dump(answer);
}

// Settings come first, then this board's own book, then the hub's book if this board is the hub. A
// board outside any league is an ordinary answer, {"league": false}; a league file that cannot be
// used is a problem.
std::string LeagueJson(const std::string& doorDirectory) {
  LeagueSettingsRead read = ReadLeagueSettings(doorDirectory);
  if (!read.joined) return Dump({{"league", false}});
  if (!read.settings) return Problem(read.problem);
  const LeagueSettings& settings = *read.settings;
  std::string problem;
  std::optional<LeagueMemberBook> book = ReadLeagueBook(doorDirectory, problem);
  if (!book) return Problem(problem);
  bool isHub = LeagueHub(settings);
  bool hubExists = false;
  std::optional<LeagueHubBook> hub;
  if (isHub) {
    hub = ReadHubBook(doorDirectory, hubExists, problem);
    // A hub that has not merged yet leaves `problem` empty and goes on without a book; only an
    // unreadable or damaged one ends the answer.
    if (!problem.empty()) return Problem(problem);
  }
  // Round 0 means no standings have arrived yet, so "round" and "jackpot" are sent as null and not
  // as a misleading 0.
  bool heard = book->heard.round != 0;
  // The hub's own book is the freshest word on the winners and the boards.
  const LeagueRound& standings = hub ? hub->round : book->heard;
  json wins = json::array();
  for (size_t i = 0; i < standings.wins.size() && i < kShownWins; ++i) wins.push_back(WinJson(standings.wins[i]));
  json pending = json::array();
  // Walks from the back of the list, so the events added last are shown first and the limit cuts
  // off the earlier ones.
  for (auto event = book->pending.rbegin(); event != book->pending.rend() && pending.size() < kShownPending; ++event)
    pending.push_back(EventJson(*event));
  // Even on the hub, "round" and "jackpot" are what this board has heard, while "wins" and
  // "boards" come from the hub's book. "hubBook" gives the hub's own round and jackpot, so the
  // page can show when the two differ.
  json answer = {{"league", true},
                 {"name", DisplayName(settings.name)},
                 {"address", FtnAddressText(settings.self)},
                 {"hubAddress", FtnAddressText(settings.hub)},
                 {"isHub", isHub},
                 {"heard", heard},
                 {"round", heard ? json(book->heard.round) : json(nullptr)},
                 {"open", LeagueSafeOpen(*book)},
                 {"jackpot", heard ? Minutes(LeagueJackpot(*book)) : json(nullptr)},
                 {"wins", wins},
                 {"pending", pending},
                 {"pendingCount", book->pending.size()},
                 {"boards", BoardsJson(standings, settings, hub ? &*hub : nullptr)},
                 {"hubBook", nullptr}};
  if (hub) answer["hubBook"] = {{"round", hub->round.round}, {"jackpot", Minutes(hub->round.jackpot)}};
  if (isHub && !hubExists)
    answer["note"] = "no " + std::string(kLeagueHubFileName) + " yet: the first hourhoard-admin league hub starts round 1";
  return Dump(answer);
}

std::string BankCheckJson(const std::string& doorDirectory) {
  AdminRun run;
  run.directory = doorDirectory;
  // "damaged" is true for any status other than kAdminOk, so a check that could not run is flagged
  // too; "status" and the text tell which it was.
  int code = RunAdmin(run, {"check"});
  std::string text = run.out + run.err;
  if (code == kAdminOk && text.empty()) text = "No damage found.\n";
  return Dump({{"damaged", code != kAdminOk}, {"status", code}, {"text", text}});
}

std::string ChangeAccountJson(const std::string& doorDirectory, const AccountChange& change, bool& failed) {
  // Set before anything else, so that each early return below counts as a failure; only the tool's
  // own status can clear it.
  failed = true;
  std::string path = doorDirectory + "/" + kAccountFileName;
  AccountFileContents contents = ReadAccountFile(path);
  if (contents.status != AccountFileStatus::ok) return Refusal(ReadProblem(path, contents));
  if (change.record < 1 || static_cast<size_t>(change.record) > contents.records.size())
    return Refusal(path + " has no record " + std::to_string(change.record));
  // The admin tool finds an account by its stored name; a record that is
  // not the first of its name is one the door never uses.
  std::string stored = contents.records[static_cast<size_t>(change.record - 1)].accountName;
  // Looks only at the records before this one. The tool would find the earlier record by the
  // shared name and change that one, not the one the sysop picked.
  for (int i = 0; i + 1 < change.record; ++i)
    if (contents.records[static_cast<size_t>(i)].accountName == stored)
      return Refusal("record " + std::to_string(change.record) + " has the name of record " + std::to_string(i + 1) +
                     ", which the door uses; see the bank check");
  std::vector<std::string> args = {"set", WithoutTrailingBlanks(stored)};
  // A balance that was not given is left out of the command, so absent and 0 are different
  // requests.
  if (change.savings) args.insert(args.end(), {"--savings", std::to_string(*change.savings)});
  if (change.loan) args.insert(args.end(), {"--loan", std::to_string(*change.loan)});
  AdminRun run;
  run.directory = doorDirectory;
  // Given to the tool as the source for its journal, to set these changes apart from others.
  run.journalSource = "web";
  int code = RunAdmin(run, args);
  failed = code != kAdminOk;
  std::string text = failed ? run.err : run.out;
  const std::string prefix = "hourhoard-admin: ";
  // The tool's prefix makes sense on a command line but not on a page. Each pass searches from the
  // start and shortens the text, so the loop ends once no prefix is left.
  for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
  return failed ? Refusal(text) : Dump({{"ok", true}, {"text", text}});
}
