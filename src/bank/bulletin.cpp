/*
 * Builds the bank's bulletins, one from the local accounts and safe and one from the league's
 * book, as ANSI, plain ASCII or JSON text, and rewrites the local one on disk when the environment
 * names a file for it. Facts are read first, then stamped with date and time, then rendered; the
 * rendering functions touch no file. Both screen formats share one intermediate form, rows of
 * coloured CP437 pieces, which a last step turns into escape sequences or plain characters. JSON
 * is built straight from the facts. A refresh that fails is noted in the system log and does not
 * stop its caller.
 */
#include "bank/bulletin.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "books/journal.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "terminal/cp437.h"

namespace {

// The value is the path to write, and its ending also picks the format; unset or empty means no
// bulletin is kept.
constexpr const char* kBulletinVariable = "HOURHOARD_BULLETIN";
constexpr int kWidth = 79;  // never column 80: some terminals wrap there and skip a row
// A saver's row takes 6 columns of rank, 2 blanks, the name and 15 of figure: 73 of the 79, so
// there is little room to widen this.
constexpr size_t kNameWidth = 50;

// One piece of a row in one PC colour (foreground 0-15 on background 0-7).
struct Piece {
  // Colours 8 to 15 are the bright forms of 0 to 7; Sgr makes them with the bold attribute.
  int foreground = 7;
  int background = 0;
  std::string text;  // CP437
};
using Row = std::vector<Piece>;

// A stored name as a caller reads it: blanks and NULs after it dropped, and
// control bytes made harmless (an ESC in a name must not steer terminals).
std::string ShownName(const std::string& stored) {
  // The length 2 is needed because a bare literal would end at its NUL. A name of nothing but
  // blanks gives npos, and npos + 1 is 0, so the result is empty.
  std::string name = stored.substr(0, stored.find_last_not_of(std::string(" \0", 2)) + 1);
  if (name.find_first_not_of(std::string(" \0", 2)) == std::string::npos) return "";
  // Where char is signed, CP437 letters from 128 up are negative; without the cast they would pass
  // for control bytes and turn into question marks.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return name;
}

// Cuts as well as fills, so the result is exactly `width` long. The cut comes first, or the
// unsigned subtraction would wrap for a longer text.
std::string Padded(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  return text + std::string(width - text.size(), ' ');
}

// Unlike Padded this never cuts: a figure too long for its column pushes the row out rather than
// lose digits.
std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

struct Saver {
  std::string name;
  float savings = 0;
};

// Accounts without a positive balance or a readable name are left out. A NaN fails the test too,
// which matters because it would break the ordering the sort relies on. Equal savers keep their
// order in the file: balances 30, 0, 50, 30 with `top` 2 give the 50 and the first 30.
std::vector<Saver> TopSavers(const BulletinFacts& facts, int top) {
  std::vector<Saver> savers;
  for (const AccountRecord& account : facts.accounts)
    if (account.savingsBalance > 0 && !ShownName(account.accountName).empty())
      savers.push_back({ShownName(account.accountName), account.savingsBalance});
  std::stable_sort(savers.begin(), savers.end(), [](const Saver& a, const Saver& b) { return a.savings > b.savings; });
  // A negative `top` is raised to 0 before the cast; as a size_t it would be huge and keep the
  // whole list.
  if (savers.size() > static_cast<size_t>(std::max(top, 0))) savers.resize(static_cast<size_t>(std::max(top, 0)));
  return savers;
}

// With no usable safe file the bulletin shows the safe as a new one would stand.
SafeRecord ShownSafe(const BulletinFacts& facts) { return facts.safeExists ? facts.safe : NewSafeRecord(); }

// The last winner, or empty when nobody has cracked the safe yet.
std::string LastWinner(const SafeRecord& safe) {
  // Compared after trimming, so padding in the stored field does not hide the placeholder name.
  std::string winner = ShownName(safe.winnerName);
  return winner == "NOBODY" ? "" : winner;
}

std::string Framed(char left, char fill, char right) { return left + std::string(kWidth - 2, fill) + right; }

constexpr int kFrame = 11, kFrameBack = 1, kTitle = 14, kText = 7, kFigure = 10, kHeading = 15;

// The framed title both bulletins open with, and the empty row after it.
std::vector<Row> TitleRows(const BulletinFacts& facts, const std::string& title) {
  const char vertical = '\xba';
  std::vector<Row> rows;
  rows.push_back({{kFrame, kFrameBack, Framed('\xc9', '\xcd', '\xbb')}});
  std::string when = facts.date + " " + facts.time;
  // The 3 taken off are the two bars and the blank after the stamp. A 16-character stamp leaves
  // the title 60, and 1 + 60 + 17 + 1 is 79. The stamp must not exceed 76 characters, or the
  // unsigned width wraps.
  rows.push_back({{kFrame, kFrameBack, std::string(1, vertical)},
                  {kTitle, kFrameBack, Padded(title, kWidth - 3 - when.size())},
                  {kHeading, kFrameBack, when + " "},
                  {kFrame, kFrameBack, std::string(1, vertical)}});
  rows.push_back({{kFrame, kFrameBack, Framed('\xc8', '\xcd', '\xbc')}});
  rows.push_back({});
  return rows;
}

// Only the savers' list grows: a filled list makes 12 rows plus one for each saver, so the cap on
// `top` in BulletinText also bounds the height.
std::vector<Row> ScreenRows(const BulletinFacts& facts, int top) {
  std::vector<Row> rows = TitleRows(facts, " Hourhoard!  The bank's bulletin");
  rows.push_back({{kTitle, 0, "  Top savers"}});
  std::vector<Saver> savers = TopSavers(facts, top);
  if (savers.empty()) {
    rows.push_back({{kText, 0, "     Nobody has saved any minutes yet."}});
  } else {
    rows.push_back({{8, 0, "     #  " + Padded("Caller", kNameWidth) + "  Minutes saved"}});
    rows.push_back({{8, 0, "     " + std::string(68, '\xc4')}});
    for (size_t i = 0; i < savers.size(); ++i)
      rows.push_back({{kText, 0, RightAligned(std::to_string(i + 1), 6) + "  " + Padded(savers[i].name, kNameWidth)},
                      {kFigure, 0, RightAligned(JournalNumber(savers[i].savings), 15)}});
  }
  rows.push_back({});
  SafeRecord safe = ShownSafe(facts);
  rows.push_back({{kText, 0, "  The safe holds "}, {kFigure, 0, JournalNumber(safe.jackpot)}, {kText, 0, safe.jackpot == 1 ? " minute." : " minutes."}});
  std::string winner = LastWinner(safe);
  if (winner.empty())
    rows.push_back({{kText, 0, "  Nobody has cracked it yet."}});
  else
    rows.push_back({{kText, 0, "  Last cracked by "},
                    {kHeading, 0, winner.substr(0, kNameWidth)},
                    {kText, 0, " on " + ShownName(safe.winDate) + "."}});
  rows.push_back({});
  rows.push_back({{3, 0, "  Save your minutes, borrow some, or try the safe: Hourhoard! is in the doors."}});
  return rows;
}

// PC colours hold blue in the lowest bit and red in the third, ANSI the other way round, hence the
// table. Yellow on blue, 14 on 1, gives ESC[0;1;33;44m. The leading 0 clears the bold of the piece
// before, which would otherwise brighten this one.
std::string Sgr(int foreground, int background) {
  constexpr char kAnsiDigitOfPc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  return std::string("\x1b[0;") + (foreground > 7 ? "1;" : "") + "3" + kAnsiDigitOfPc[foreground & 7] + ";4" +
         kAnsiDigitOfPc[background & 7] + "m";
}

std::string AnsiScreen(const std::vector<Row>& rows) {
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  for (const Row& row : rows) {
    for (const Piece& piece : row) out += Sgr(piece.foreground, piece.background) + piece.text;
    // Colours are reset before the line break so that the title's background does not run on into
    // the next row.
    out += "\x1b[0m\r\n";
  }
  return out;
}

std::string AsciiScreen(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (const Piece& piece : row)
      for (unsigned char c : piece.text) line += AsciiStandInOfCp437(c);
    // Trimmed only once the pieces are joined, so blanks between them survive. A row of blanks
    // gives npos + 1, which is 0, and so an empty line.
    out += line.substr(0, line.find_last_not_of(' ') + 1) + "\r\n";
  }
  return out;
}

std::string JsonText(const std::string& cp437) {
  std::string out = "\"";
  for (unsigned char c : cp437) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 32 || c == 127) out += '?';
    else AppendUtf8(out, UnicodeOfCp437(c));
  }
  return out + "\"";
}

std::string Json(const BulletinFacts& facts, int top) {
  std::string out = "{\n  \"date\": " + JsonText(facts.date) + ",\n  \"time\": " + JsonText(facts.time) +
                    ",\n  \"topSavers\": [";
  std::vector<Saver> savers = TopSavers(facts, top);
  for (size_t i = 0; i < savers.size(); ++i)
    out += std::string(i == 0 ? "\n" : ",\n") + "    {\"rank\": " + std::to_string(i + 1) +
           ", \"name\": " + JsonText(savers[i].name) + ", \"savings\": " + JournalNumber(savers[i].savings) + "}";
  out += savers.empty() ? "],\n" : "\n  ],\n";
  SafeRecord safe = ShownSafe(facts);
  // Without a winner both the name and the date are written as null, whatever date the record
  // holds.
  std::string winner = LastWinner(safe);
  out += "  \"safe\": {\"jackpot\": " + JournalNumber(safe.jackpot) +
         ", \"lastWinner\": " + (winner.empty() ? "null" : JsonText(winner)) +
         ", \"lastWinDate\": " + (winner.empty() ? "null" : JsonText(ShownName(safe.winDate))) + "}\n}\n";
  return out;
}

// The wins the hub has recorded, biggest first.
std::vector<LeagueWin> BiggestWins(const LeagueMemberBook& league, int top) {
  // Sorted as a copy, since the facts are const; equal jackpots keep the order of the book.
  std::vector<LeagueWin> wins = league.heard.wins;
  std::stable_sort(wins.begin(), wins.end(), [](const LeagueWin& a, const LeagueWin& b) { return a.jackpot > b.jackpot; });
  if (wins.size() > static_cast<size_t>(std::max(top, 0))) wins.resize(static_cast<size_t>(std::max(top, 0)));
  return wins;
}

// A board's visits are its failed and won tries together: 4 failed and 1 won ranks above 3 failed
// and 1 won.
std::vector<LeagueBoard> BoardsByTries(const LeagueMemberBook& league, int top) {
  std::vector<LeagueBoard> boards = league.heard.boards;
  std::stable_sort(boards.begin(), boards.end(), [](const LeagueBoard& a, const LeagueBoard& b) {
    return a.failed + a.won > b.failed + b.won;
  });
  if (boards.size() > static_cast<size_t>(std::max(top, 0))) boards.resize(static_cast<size_t>(std::max(top, 0)));
  return boards;
}

std::vector<Row> LeagueRows(const BulletinFacts& facts, int top) {
  const LeagueMemberBook& league = facts.league;
  std::vector<Row> rows = TitleRows(facts, " Hourhoard!  " + ShownName(facts.leagueName).substr(0, 40));
  // Round 0 stands for nothing heard yet, so neither jackpot nor lists are shown; LeagueJson
  // writes a jackpot of 0 in the same case.
  if (league.heard.round == 0) {
    rows.push_back({{kText, 0, "  This board has not heard from the league's hub yet."}});
    return rows;
  }
  rows.push_back({{kText, 0, "  Round "}, {kFigure, 0, std::to_string(league.heard.round)},
                  {kText, 0, ": the league's safe holds "}, {kFigure, 0, JournalNumber(LeagueJackpot(league))},
                  {kText, 0, " minutes."}});
  rows.push_back({});
  rows.push_back({{kTitle, 0, "  Biggest wins"}});
  std::vector<LeagueWin> wins = BiggestWins(league, std::min(top, 5));
  if (wins.empty()) rows.push_back({{kText, 0, "     Nobody has cracked the league's safe yet."}});
  // The columns up to the date take 62 of the 79, leaving 17 for the date and the "also" that
  // marks a win whose `first` is false.
  for (const LeagueWin& win : wins)
    rows.push_back({{kFigure, 0, RightAligned(JournalNumber(win.jackpot), 8)},
                    {kText, 0, "  " + Padded(ShownName(win.name), 36) + " " + Padded(FtnAddressText(win.board), 14) +
                                   " " + win.date + (win.first ? "" : " also")}});
  rows.push_back({});
  rows.push_back({{kTitle, 0, "  Boards by visits to the safe"}});
  for (const LeagueBoard& board : BoardsByTries(league, std::min(top, 5)))
    rows.push_back({{kText, 0, "     " + Padded(FtnAddressText(board.address), 16)},
                    {kFigure, 0, RightAligned(std::to_string(board.failed + board.won), 8)},
                    {kText, 0, " visits, " + std::to_string(board.won) + " cracked"}});
  return rows;
}

// Both lists run to the full `top` here, while the screen stops at five of each.
std::string LeagueJson(const BulletinFacts& facts, int top) {
  const LeagueMemberBook& league = facts.league;
  std::string out = "{\n  \"date\": " + JsonText(facts.date) + ",\n  \"time\": " + JsonText(facts.time) +
                    ",\n  \"league\": " + JsonText(facts.leagueName) + ",\n  \"round\": " +
                    std::to_string(league.heard.round) + ",\n  \"jackpot\": " +
                    JournalNumber(league.heard.round == 0 ? 0 : LeagueJackpot(league)) + ",\n  \"biggestWins\": [";
  std::vector<LeagueWin> wins = BiggestWins(league, top);
  for (size_t i = 0; i < wins.size(); ++i)
    out += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + JsonText(wins[i].name) + ", \"board\": \"" +
           FtnAddressText(wins[i].board) + "\", \"date\": " + JsonText(wins[i].date) +
           ", \"jackpot\": " + JournalNumber(wins[i].jackpot) + ", \"first\": " + (wins[i].first ? "true" : "false") +
           ", \"round\": " + std::to_string(wins[i].round) + "}";
  out += wins.empty() ? "],\n  \"boards\": [" : "\n  ],\n  \"boards\": [";
  std::vector<LeagueBoard> boards = BoardsByTries(league, top);
  for (size_t i = 0; i < boards.size(); ++i)
    out += std::string(i == 0 ? "\n" : ",\n") + "    {\"board\": \"" + FtnAddressText(boards[i].address) +
           "\", \"failed\": " + std::to_string(boards[i].failed) + ", \"won\": " + std::to_string(boards[i].won) + "}";
  return out + (boards.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// `ending` must be given in lower case, as only `text` is folded. The size is tested before the
// subtraction, which would wrap for a text shorter than the ending.
bool EndsWith(std::string text, const std::string& ending) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// Fills in accounts and safe only: the caller adds the date and time with StampBulletinFacts, and
// the league's part if it wants that bulletin. When both files fail, the accounts' error is the
// one reported.
BulletinReading ReadBulletinFacts(const std::string& directory) {
  BulletinReading reading;
  std::string safePath = directory + "/" + kSafeFileName;
  SafeFileContents safe;
  AccountFileContents accounts =
      ReadAccountFile(directory + "/" + kAccountFileName, [&] { safe = ReadSafe(safePath); });
  if (accounts.status == AccountFileStatus::failed) {
    reading.error = accounts.error;
    reading.failedPath = directory + "/" + kAccountFileName;
    return reading;
  }
  if (!safe.ok) {
    reading.error = safe.error;
    reading.failedPath = safePath;
    return reading;
  }
  reading.facts.accounts = accounts.records;
  // A safe file that is not whole counts as absent, so ShownSafe puts a new safe in place of a
  // partial record.
  reading.facts.safeExists = safe.exists && safe.whole;
  reading.facts.safe = safe.record;
  return reading;
}

// The cap on `top` holds for the screens alone; JSON lists as many savers as were asked for. ANSI
// leaves the switch and shares the final return, so a value outside the enum still gets a text.
std::string BulletinText(const BulletinFacts& facts, BulletinFormat format, int top) {
  switch (format) {
    case BulletinFormat::kJson: return Json(facts, top);
    case BulletinFormat::kAscii: return AsciiScreen(ScreenRows(facts, std::min(top, kBulletinMaxTop)));
    case BulletinFormat::kAnsi: break;
  }
  return AnsiScreen(ScreenRows(facts, std::min(top, kBulletinMaxTop)));
}

std::string LeagueBulletinText(const BulletinFacts& facts, BulletinFormat format, int top) {
  switch (format) {
    case BulletinFormat::kJson: return LeagueJson(facts, top);
    case BulletinFormat::kAscii: return AsciiScreen(LeagueRows(facts, top));
    case BulletinFormat::kAnsi: break;
  }
  return AnsiScreen(LeagueRows(facts, top));
}

// Case does not matter, so BULLETIN.TXT is ASCII; a name with another ending, or none, gets ANSI.
BulletinFormat BulletinFormatOfName(const std::string& path) {
  if (EndsWith(path, ".json")) return BulletinFormat::kJson;
  if (EndsWith(path, ".txt") || EndsWith(path, ".asc")) return BulletinFormat::kAscii;
  return BulletinFormat::kAnsi;
}

void StampBulletinFacts(BulletinFacts& facts, const ClockReading& now) {
  char time[8];
  // The remainders keep each number to two digits and a possible sign, so even the longest result,
  // seven characters and the NUL, fits the buffer.
  std::snprintf(time, sizeof time, "%02d:%02d", now.hour % 100, now.minute % 100);
  facts.date = DateTextOf(now);
  facts.time = time;
}

void RefreshBulletin(DoorContext& door) {
  auto named = door.platform.environment.find(kBulletinVariable);
  if (named == door.platform.environment.end() || named->second.empty()) return;
  const std::string& path = named->second;
  // The bank's files are looked for in the current directory, so the door must still be in it when
  // this runs.
  BulletinReading reading = ReadBulletinFacts(".");
  if (reading.error != 0) {
    NoteToSystemLog(door, "bulletin " + path + " not refreshed: " + reading.failedPath + ": " + std::strerror(reading.error));
    return;
  }
  StampBulletinFacts(reading.facts, door.platform.clock->Now());
  // Cleared so that an old error is not blamed for this write; if the write fails without setting
  // errno, the log says EIO.
  errno = 0;
  if (!WriteDosFileAtomically(path, BulletinText(reading.facts, BulletinFormatOfName(path), kBulletinDefaultTop)))
    NoteToSystemLog(door, "bulletin " + path + " not refreshed: " + std::strerror(errno != 0 ? errno : EIO));
}
