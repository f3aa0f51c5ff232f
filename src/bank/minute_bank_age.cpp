#include "bank/minute_bank_age.h"

#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "books/journal.h"
#include "books/record_bytes.h"
#include "door/call_identity.h"
#include "door/text_cutting.h"
#include "door/time_accounts.h"
#include "platform/clock.h"
#include "platform/utc_offset.h"

namespace {

constexpr int kMinutesOfDay = 1440;

// A change's intent and its closing line both carry the minute-bank words;
// the intent alone also stands for a change recovery completed later (its
// closing line carries no words of its own), unless it was undone.
bool IsMove(const JournalEntry& entry) {
  const std::string& event = entry.event;
  bool moves = event == journal_event::kHandOver || event == journal_event::kDeposit ||
               event == journal_event::kWithdraw || event == journal_event::kBorrow ||
               event == journal_event::kPayBack || event == journal_event::kSafeWon;
  return moves && DetailValue(entry.detail, "mode") == "minute-bank";
}

std::string HandOverOf(const JournalEntry& entry) {
  return DetailValue(entry.detail, entry.event == journal_event::kHandOver ? "id" : "handover");
}

// The journal's local time ("2027-01-02T15:33:40+01:00") as a moment.
std::optional<int64_t> MomentOf(const std::string& time) {
  ClockReading reading;
  if (std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &reading.year, &reading.month, &reading.day,
                  &reading.hour, &reading.minute, &reading.second) != 6)
    return std::nullopt;
  int64_t moment = EpochSecondsOfLocal(reading);
  if (moment < 0) return std::nullopt;
  return moment;
}

// The caller's logon here: the minute of line 44 on the last day it was
// reached by now.
int64_t LogonMoment(const TimeAccounts& time, const ClockReading& now) {
  ClockReading logon = now;
  int nowMinute = logon.hour * 60 + logon.minute;
  int minute = ((time.logonMinute % kMinutesOfDay) + kMinutesOfDay) % kMinutesOfDay;
  if (minute > nowMinute) logon.day -= 1;  // the local time functions carry that into the month before
  logon.hour = minute / 60;
  logon.minute = minute % 60;
  logon.second = 0;
  return EpochSecondsOfLocal(logon);
}

}  // namespace

std::string NodeOfNewerMinuteBankMove(const CallIdentity& call, const TimeAccounts& time, const ClockReading& now,
                                      const BankState& bank, int lineRead) {
  int64_t logon = LogonMoment(time, now);
  if (logon < 0) return "";
  // Only moves since the logon matter: the journal is read from its end and
  // no further back than that (an hour more, for a clock turned back at the
  // end of summer time), so a visit costs the same whatever its length.
  constexpr int64_t kClockTurnedBack = 3600;
  std::set<std::string> undone;
  std::optional<JournalEntry> last;
  std::string name = WithoutTrailingBlanks(bank.account.accountName);
  ReadJournalBackwards(JournalPath(), [&](const JournalLine& line) {
    if (line.kind != JournalLineKind::entry) return true;
    const JournalEntry& entry = line.entry;
    std::optional<int64_t> at = MomentOf(entry.time);
    if (at && *at < logon - kClockTurnedBack) return false;
    if (entry.record != bank.accountRecordNumber || entry.name != name) return true;
    // An undoing line comes after the intent it undoes: seen first here.
    if (entry.event == journal_event::kHandOverUndone) undone.insert(DetailValue(entry.detail, "handover"));
    else if (IsMove(entry) && (HandOverOf(entry).empty() || undone.count(HandOverOf(entry)) == 0)) last = entry;
    return !last;
  });
  if (!last || last->node == std::to_string(call.nodeNumber)) return "";
  if (DetailValue(last->detail, "line42-after") == std::to_string(lineRead)) return "";
  std::optional<int64_t> moved = MomentOf(last->time);
  // Within the logon's minute the journal cannot tell which came first: the
  // copy is taken as the older one, and a new logon sets it right.
  if (!moved || *moved < logon) return "";
  return last->node;
}
