#include "bank/safe_game.h"

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "bank/bank_files.h"
#include "bank/help_screens.h"
#include "bank/league_safe.h"
#include "bank/minute_bank.h"
#include "books/record_bytes.h"
#include "console/coloured_output.h"
#include "console/prompts.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "screens/ansi_file.h"

namespace {

constexpr int16_t kDigitColumns[3] = {30, 37, 44};
constexpr int kTriesPerDay = 3;
constexpr const char* kDigitPrompts[3] = {"Enter your first digit.", "Enter your second digit.",
                                          "Enter your third digit."};

struct TryOutcome {
  std::array<bool, 3> right{};
  bool cracked = false;
  float jackpotPaid = 0;
  float jackpotNow = 0;  // the safe's jackpot as the file holds it after the try
  std::optional<std::string> payoutRefused;  // the BBS's minute bank cannot take the jackpot: it stays in the safe
};

void ShowCentred(DoorContext& door, const std::string& text, int16_t row, int16_t foreground, int16_t background) {
  ShowText(door, text,
           TextStyle{.foreground = foreground, .background = background, .row = row, .centre = true, .colourCodes = true});
}

void ShowDigit(DoorContext& door, int digit, int16_t row, int position) {
  ShowText(door, WithoutLeadingBlank(NumberText(digit)),
           TextStyle{.foreground = 14, .background = 4, .row = row, .column = kDigitColumns[position], .colourCodes = true});
}

// Control bytes of a damaged record must not reach the caller's terminal.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return text;
}

std::string JackpotLine(float jackpot) { return "The safe now has " + SingleText(jackpot) + " minutes in it."; }

void ShowSafeHeader(DoorContext& door, const SafeRecord& safe) {
  ShowCentred(door, "Can you crack the safe?", 2, 14, 0);
  ShowCentred(door, Printable(WithoutTrailingBlanks(safe.winnerName)), 8, 5, 7);
  ShowCentred(door, "cracked the safe on " + Printable(safe.winDate), 9, 5, 7);
  ShowCentred(door, JackpotLine(safe.jackpot), 19, 10, 7);
}

// Row 19 follows the jackpot as it stands: grown by this visit's failure, or
// changed meanwhile by a caller on another node.
void ShowJackpotNow(DoorContext& door, SafeRecord& shown, float jackpot) {
  if (jackpot == shown.jackpot) return;
  ShowCentred(door, std::string(JackpotLine(shown.jackpot).size(), ' '), 19, 10, 7);
  shown.jackpot = jackpot;
  ShowCentred(door, JackpotLine(jackpot), 19, 10, 7);
}

void ShowTryLines(DoorContext& door) {
  ShowCentred(door, "Press R to redraw screen.", 23, 8, 0);
  for (int16_t column : kDigitColumns)
    ShowText(door, "?", TextStyle{.foreground = 15, .background = 0, .row = 11, .column = column, .colourCodes = true});
  for (int16_t column : kDigitColumns)
    ShowText(door, " ", TextStyle{.foreground = 15, .background = 0, .row = 14, .column = column, .colourCodes = true});
}

// A missing or damaged safe becomes a new one with a fresh combination; a
// league board's shows the league's round.
bool MakeUsable(BankState& bank, SafeRecord& record, bool exists) {
  if (bank.league.joined) return FollowLeague(record);
  if (exists && SafeRecordUsable(record)) return false;
  record = NewSafeRecord();
  NewCombination(bank, record);
  return true;
}

// Settles a try against the safe as it stands in the file: a crack pays
// the jackpot found there and starts the safe again.
TryOutcome SettleTry(DoorContext& door, BankState& bank, const SafeGuesses& guesses) {
  TryOutcome outcome;
  bool overflow = false;
  int16_t paidTimeAdjust = door.timeAdjust;
  const int16_t timeAdjustBefore = door.timeAdjust;
  std::optional<JournalEntry> wonLine;  // the same words in the intent and the closing line
  std::optional<LeagueEvent> leagueWin;
  std::string winner = FixedWidth(door.userFullName, kSafeWinnerWidth, ' ');
  std::string today = ClockDateText(door);
  UpdateSafeRecord(door, [&](SafeRecord& record, bool exists) {
    bool repaired = MakeUsable(bank, record, exists);
    for (int k = 0; k < 3; ++k) outcome.right[k] = static_cast<float>(guesses[k]) == record.combination[k];
    outcome.cracked = outcome.right[0] && outcome.right[1] && outcome.right[2];
    outcome.jackpotNow = record.jackpot;
    if (!outcome.cracked) return repaired;
    bool fits = false;
    paidTimeAdjust = RoundToInt16(static_cast<double>(door.timeAdjust) - record.jackpot, &fits);
    if (!fits) {
      overflow = true;
      return repaired;
    }
    outcome.payoutRefused = MinuteBankRefusal(door, bank.settings, paidTimeAdjust - door.timeAdjust);
    if (outcome.payoutRefused) return repaired;
    outcome.jackpotPaid = record.jackpot;
    record.winnerName = winner;
    record.winDate = today;
    record.jackpot = kSafeJackpotStart;
    if (bank.league.joined) leagueWin = LeagueWin(door, record, outcome.jackpotPaid, WithoutTrailingBlanks(winner));
    else NewCombination(bank, record);
    return true;
  }, [&](const SafeRecord& written) {
    if (!outcome.cracked || overflow || outcome.payoutRefused)
      return SafeJournalEntry(door, bank, journal_event::kSafeNew, 0, door.timeAdjust, written);
    if (!wonLine) {
      wonLine = SafeJournalEntry(door, bank, journal_event::kSafeWon, outcome.jackpotPaid, paidTimeAdjust, written);
      if (leagueWin) AddLeagueDetail(wonLine->detail, bank, *leagueWin);
      NoteMinuteBank(door, bank.settings, paidTimeAdjust - timeAdjustBefore, *wonLine);
    }
    return *wonLine;
  }, [&] {
    // The caller gains the jackpot as time today, in the same hand-over
    // as the safe's new start.
    bool paid = outcome.cracked && !overflow && !outcome.payoutRefused;
    return paid ? std::optional<int16_t>(paidTimeAdjust) : std::nullopt;
  });
  if (overflow) LogError(door, kErrOverflow, kAtPayout);
  return outcome;
}

// Asks for the digit at `position` until the caller gives one.
int ReadDigit(DoorContext& door, const SafeRecord& safe, SafeGuesses& guesses, int position) {
  for (;;) {
    ShowCentred(door, kDigitPrompts[position], 21, 14, 0);
    std::string key = WaitKey(door);
    if (key == "R") RedrawSafe(door, safe, guesses);
    if (key.empty() || key[0] < '0' || key[0] > '9') continue;
    int digit = key[0] - '0';
    ShowDigit(door, digit, 14, position);
    return digit;
  }
}

void ShowCracked(DoorContext& door, const TryOutcome& outcome) {
  ShowBackground(door);
  ShowText(door, "You've cracked the safe!",
           TextStyle{.foreground = 1, .background = 7, .beep = true, .row = 12, .centre = true, .colourCodes = true});
  if (outcome.payoutRefused) {
    ShowCentred(door, *outcome.payoutRefused, 14, 1, 7);
    ShowCentred(door, "The jackpot stays in the safe.", 15, 1, 7);
    return;
  }
  ShowCentred(door, "You gain " + SingleText(outcome.jackpotPaid) + " minutes", 14, 1, 7);
}

// Every failed visit adds its step to the jackpot as it stands now; the
// jackpot after it.
float AddJackpotStep(DoorContext& door, BankState& bank) {
  std::optional<LeagueEvent> leagueFailure;
  SafeRecord stepped = UpdateSafeRecord(door, [&](SafeRecord& record, bool exists) {
    MakeUsable(bank, record, exists);
    if (bank.league.joined) leagueFailure = LeagueFailure(door, record);
    else record.jackpot += kSafeJackpotStep;
    return true;
  }, [&](const SafeRecord& written) {
    JournalEntry line = SafeJournalEntry(door, bank, journal_event::kSafeTry, kSafeJackpotStep, door.timeAdjust, written);
    if (leagueFailure) AddLeagueDetail(line.detail, bank, *leagueFailure);
    return line;
  });
  return stepped.jackpot;
}

// Three tries at the safe; true when it was cracked.
bool PlayTries(DoorContext& door, BankState& bank, SafeRecord shown) {
  for (int attempt = 1; attempt <= kTriesPerDay; ++attempt) {
    ShowTryLines(door);
    SafeGuesses guesses = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) guesses[k] = ReadDigit(door, shown, guesses, k);
    TryOutcome outcome = SettleTry(door, bank, guesses);
    for (int k = 0; k < 3; ++k)
      if (outcome.right[k]) ShowDigit(door, guesses[k], 11, k);
    if (outcome.cracked) {
      ShowCracked(door, outcome);
      PressEnter(door);
      return true;
    }
    ShowJackpotNow(door, shown, attempt == kTriesPerDay ? AddJackpotStep(door, bank) : outcome.jackpotNow);
    ShowText(door, std::string(41, ' '),
             TextStyle{.foreground = 0, .background = 0, .row = 21, .centre = true, .colourCodes = true});
    PressEnter(door);
  }
  return false;
}

void VisitSafe(DoorContext& door, BankState& bank) {
  ClearScreen(door, 0);
  SafeRecord safe = UpdateSafeRecord(door, [&](SafeRecord& record, bool exists) {
    return MakeUsable(bank, record, exists);
  }, [&](const SafeRecord& written) {
    return SafeJournalEntry(door, bank, journal_event::kSafeNew, 0, door.timeAdjust, written);
  });
  ShowAnsiFile(door, "safe.ans", false);
  ShowSafeHeader(door, safe);
  PlayTries(door, bank, safe);
}

// Stamps today on the caller's account; true when his last visit was on
// another day. Check and stamp are one change under the record's lock, so
// the same caller on two nodes at once gets one visit.
bool StampSafeVisit(DoorContext& door, BankState& bank) {
  std::string today = ClockDateText(door);
  bool newDay = false;
  UpdateCallerAccount(door, bank, [&](AccountRecord& record) {
    newDay = record.lastSafeDate != today;
    record.lastSafeDate = today;
    return true;
  }, [&](const AccountRecord& written) {
    if (!newDay) return JournalEntry{};
    return CallerJournalEntry(door, journal_event::kSafeVisit, 0, bank.accountRecordNumber, written, door.timeAdjust);
  });
  return newDay;
}

}  // namespace

bool SafeRecordUsable(const SafeRecord& record) {
  for (float digit : record.combination)
    if (!(digit >= 0 && digit <= 9) || digit != std::floor(digit)) return false;
  return record.jackpot >= 0 && record.jackpot <= 32767;
}

void NewCombination(BankState& bank, SafeRecord& record) {
  for (float& digit : record.combination) {
    int drawn = bank.drawDigit ? bank.drawDigit() : std::uniform_int_distribution<int>(0, 9)(bank.random);
    digit = static_cast<float>(drawn < 0 || drawn > 9 ? 0 : drawn);
  }
}

void RedrawSafe(DoorContext& door, const SafeRecord& safe, const SafeGuesses& guesses) {
  ClearScreen(door, 0);
  ShowAnsiFile(door, "safe.ans", false);
  ShowSafeHeader(door, safe);
  ShowTryLines(door);
  for (int k = 0; k < 3; ++k)
    if (guesses[k] != -1) ShowDigit(door, guesses[k], 14, k);
}

namespace {

// A safe.dat that holds part of a record is never written over (it may be
// the jackpot a crash cut): the safe is closed for this call, the sysop is
// told, and banking goes on.
bool SafeClosed(DoorContext& door, BankState& bank) {
  if (!bank.safeClosed) {
    SafeFileContents safe = ReadSafe(kSafeFileName);
    if (!safe.ok || !safe.exists || safe.whole || safe.length == 0) return false;
    bank.safeClosed = true;
    NoteToSystemLog(door, std::string(kSafeFileName) + " is " + std::to_string(safe.length) +
                              " bytes long, part of a " + std::to_string(kSafeRecordSize) +
                              "-byte record: the safe is closed for this call; run hourhoard-admin check");
  }
  ShowNotice(door, "The safe is closed for repairs. Please tell your SysOp.", 14, 0);
  PressEnter(door);
  return true;
}

}  // namespace

void CrackSafe(DoorContext& door, BankState& bank) {
  if (SafeClosed(door, bank)) return;
  // A league's safe that cannot be played costs the caller no visit.
  if (std::string closed = LeagueSafeClosed(bank); !closed.empty()) {
    ShowNotice(door, closed, 14, 0);
    PressEnter(door);
    return;
  }
  // Stamped before the first try as well: a caller who hangs up once he has
  // seen which digits are right has still had his try for the day.
  if (StampSafeVisit(door, bank)) {
    VisitSafe(door, bank);
  } else {
    ShowNotice(door, "You can only try the safe once per day!", 14, false);
    PressEnter(door);
  }
  // The day the visit ended: a visit across midnight counts for the new day.
  StampSafeVisit(door, bank);
}
