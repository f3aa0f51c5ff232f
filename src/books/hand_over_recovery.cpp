#include "books/hand_over_recovery.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <random>

#include "books/account_file.h"
#include "books/journal.h"
#include "books/locked_file.h"
#include "books/record_bytes.h"
#include "books/safe_file.h"
#include "platform/dos_files.h"

namespace {

struct OpenIntent {
  size_t line = 0;
  JournalEntry entry;
};

struct Intents {
  std::vector<OpenIntent> open;          // in journal order
  std::vector<std::string> leftOver;     // temporaries of intents undone before, still there
};

Recovery Failure(int error, const std::string& path) {
  Recovery recovery;
  recovery.error = error;
  recovery.path = path;
  return recovery;
}

float DetailNumber(const JournalEntry& entry, const char* key) {
  std::string text = DetailValue(entry.detail, key);
  float value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool ScanIntents(const std::string& path, Intents& intents, int& error) {
  std::map<std::string, OpenIntent> begun;
  std::map<std::string, bool> closed;  // id -> undone
  JournalRead read = ReadJournal(path, [&](size_t number, const JournalLine& line, bool) {
    if (line.kind != JournalLineKind::entry) return;
    const JournalEntry& entry = line.entry;
    if (entry.event == journal_event::kHandOver) {
      begun[DetailValue(entry.detail, "id")] = {number, entry};
      return;
    }
    std::string id = DetailValue(entry.detail, "handover");
    if (!id.empty()) closed[id] = entry.event == journal_event::kHandOverUndone;
  });
  error = read.error;
  if (!read.ok) return false;
  for (auto& [id, intent] : begun) {
    auto found = closed.find(id);
    if (found == closed.end()) {
      intents.open.push_back(intent);
    } else if (found->second) {
      for (const std::string& temp : DetailValues(intent.entry.detail, "temp"))
        if (StagedFileLeft(temp) && !StagedFileHeld(temp)) intents.leftOver.push_back(temp);
    }
  }
  std::sort(intents.open.begin(), intents.open.end(),
            [](const OpenIntent& a, const OpenIntent& b) { return a.line < b.line; });
  return true;
}

std::string Described(const OpenIntent& intent) {
  const JournalEntry& entry = intent.entry;
  return "line " + std::to_string(intent.line) + ": " + DetailValue(entry.detail, "change") + " " +
         JournalNumber(entry.amount) + " of " + entry.name + " (record " + std::to_string(entry.record) + ", node " +
         entry.node + ")";
}

void RemoveTemporary(const std::string& temp) {
  StagedFile file;
  file.temp = temp;
  DiscardStagedFile(file);
}

JournalEntry SettlingLine(const OpenIntent& intent, const std::string& event, const std::string& node,
                          const std::string& time) {
  JournalEntry line = intent.entry;
  line.event = event;
  line.time = time;
  line.detail.clear();
  AddDetail(line.detail, "handover", DetailValue(intent.entry.detail, "id"));
  AddDetail(line.detail, "recovered-by", node);
  return line;
}

bool ReadAccountAt(LockedFile& accounts, int record, AccountRecord& account) {
  char bytes[kAccountRecordSize];
  off_t offset = static_cast<off_t>(record - 1) * static_cast<off_t>(kAccountRecordSize);
  if (accounts.fd < 0 || record < 1 || ReadLockedAt(accounts, offset, bytes, sizeof bytes) != sizeof bytes)
    return false;
  account = DecodeAccountRecord(std::string_view(bytes, sizeof bytes));
  return true;
}

bool WriteAccountAt(LockedFile& accounts, int record, const AccountRecord& account) {
  std::string bytes = EncodeAccountRecord(account);
  return WriteLockedAt(accounts, static_cast<off_t>(record - 1) * static_cast<off_t>(kAccountRecordSize),
                       bytes.data(), bytes.size());
}

struct Settling {
  const BankPaths& paths;
  const std::string& node;
  const std::string& time;
  LockedFile& safe;
  LockedFile& accounts;
  Recovery& recovery;
};

void LeaveOpen(Settling& s, const OpenIntent& intent, const std::string& why) {
  s.recovery.notes.push_back(Described(intent) + ": left open, " + why);
  for (const std::string& temp : DetailValues(intent.entry.detail, "temp")) s.recovery.keep.insert(temp);
}

bool Journal(Settling& s, const JournalEntry& line) {
  if (int error = AppendJournal(s.paths.journal, line, true)) {
    s.recovery.error = error;
    s.recovery.path = s.paths.journal;
    return false;
  }
  return true;
}

bool CompleteAccountChange(Settling& s, const OpenIntent& intent) {
  const JournalEntry& entry = intent.entry;
  AccountRecord account;
  if (!ReadAccountAt(s.accounts, entry.record, account)) return LeaveOpen(s, intent, "its record is not in user.dat"), true;
  if (WithoutTrailingBlanks(account.accountName) != entry.name)
    return LeaveOpen(s, intent, "its record now names " + WithoutTrailingBlanks(account.accountName)), true;
  if (account.savingsBalance != entry.savings || account.loanBalance != entry.loan) {
    // What other changes did since stands; this one is added to it.
    account.savingsBalance += entry.savings - DetailNumber(entry, "savings-before");
    account.loanBalance += entry.loan - DetailNumber(entry, "loan-before");
    if (!WriteAccountAt(s.accounts, entry.record, account)) {
      s.recovery.error = s.accounts.error;
      s.recovery.path = s.paths.accounts;
      return false;
    }
  }
  JournalEntry done = SettlingLine(intent, DetailValue(entry.detail, "change"), s.node, s.time);
  done.savings = account.savingsBalance;
  done.loan = account.loanBalance;
  if (!Journal(s, done)) return false;
  s.recovery.notes.push_back(Described(intent) + ": completed, the BBS read it");
  return true;
}

bool CompleteSafeWin(Settling& s, const OpenIntent& intent) {
  const JournalEntry& entry = intent.entry;
  char bytes[kSafeRecordSize];
  ssize_t got = s.safe.fd < 0 ? -1 : ReadLockedAt(s.safe, 0, bytes, sizeof bytes);
  if (got < 0) return LeaveOpen(s, intent, "safe.dat cannot be read"), true;
  SafeRecord safe = got == static_cast<ssize_t>(kSafeRecordSize) ? DecodeSafeRecord(std::string_view(bytes, sizeof bytes))
                                                                   : NewSafeRecord();
  std::string winner = FixedWidth(DetailValue(entry.detail, "winner"), kSafeWinnerWidth, ' ');
  std::string date = FixedWidth(DetailValue(entry.detail, "win-date"), kSafeDateWidth, '\0');
  if (safe.winnerName != winner || safe.winDate != date || safe.jackpot != kSafeJackpotStart) {
    safe.winnerName = winner;
    safe.winDate = date;
    safe.jackpot = kSafeJackpotStart;
    std::random_device entropy;
    for (float& digit : safe.combination) digit = static_cast<float>(std::uniform_int_distribution<int>(0, 9)(entropy));
    std::string out = EncodeSafeRecord(safe);
    if (!WriteLockedAt(s.safe, 0, out.data(), out.size())) {
      s.recovery.error = s.safe.error;
      s.recovery.path = s.paths.safe;
      return false;
    }
  }
  JournalEntry done = SettlingLine(intent, journal_event::kSafeWon, s.node, s.time);
  AccountRecord account;
  if (ReadAccountAt(s.accounts, entry.record, account)) {
    done.savings = account.savingsBalance;
    done.loan = account.loanBalance;
  }
  done.detail = "jackpot=" + JournalNumber(kSafeJackpotStart) + " " + done.detail;
  if (!Journal(s, done)) return false;
  s.recovery.notes.push_back(Described(intent) + ": completed, the BBS read it");
  return true;
}

bool Undo(Settling& s, const OpenIntent& intent, const std::vector<std::string>& temps) {
  JournalEntry undone = SettlingLine(intent, journal_event::kHandOverUndone, s.node, s.time);
  AccountRecord account;
  if (ReadAccountAt(s.accounts, intent.entry.record, account)) {
    undone.savings = account.savingsBalance;
    undone.loan = account.loanBalance;
  }
  undone.timeAdjust = static_cast<int>(DetailNumber(intent.entry, "time-adjust-before"));
  if (!Journal(s, undone)) return false;
  for (const std::string& temp : temps) RemoveTemporary(temp);
  s.recovery.notes.push_back(Described(intent) + ": undone, the BBS never read it");
  return true;
}

bool Settle(Settling& s, const OpenIntent& intent) {
  std::vector<std::string> temps = DetailValues(intent.entry.detail, "temp");
  for (const std::string& temp : temps)
    if (StagedFileHeld(temp)) return LeaveOpen(s, intent, "its door still runs"), true;
  // Renames go in order: the last temporary gone means they all happened.
  if (!temps.empty() && StagedFileLeft(temps.back())) return Undo(s, intent, temps);
  if (DetailValue(intent.entry.detail, "change") == journal_event::kSafeWon) return CompleteSafeWin(s, intent);
  return CompleteAccountChange(s, intent);
}

bool LockIfThere(LockedFile& file, const std::string& path, Recovery& recovery) {
  if (OpenLockedExisting(file, path) || file.error == ENOENT) return true;
  recovery.error = file.error;
  recovery.path = path;
  return false;
}

}  // namespace

Recovery RecoverHandOvers(const BankPaths& paths, const std::string& node, const std::string& time) {
  Intents first;
  int error = 0;
  if (!ScanIntents(paths.journal, first, error)) return Failure(error, paths.journal);
  if (first.open.empty() && first.leftOver.empty()) return {};
  // The safe first, then user.dat: the order of every door's locks.
  Recovery recovery;
  LockedFile safe;
  LockedFile accounts;
  if (!LockIfThere(safe, paths.safe, recovery) || !LockIfThere(accounts, paths.accounts, recovery)) return recovery;
  Intents now;
  if (!ScanIntents(paths.journal, now, error)) return Failure(error, paths.journal);
  for (const std::string& temp : now.leftOver) {
    RemoveTemporary(temp);
    recovery.notes.push_back("removed " + temp + ", left by a hand-over undone before");
  }
  Settling settling{paths, node, time, safe, accounts, recovery};
  for (const OpenIntent& intent : now.open)
    if (!Settle(settling, intent)) return recovery;
  return recovery;
}

Recovery OpenHandOvers(const BankPaths& paths) {
  Intents intents;
  int error = 0;
  if (!ScanIntents(paths.journal, intents, error)) return Failure(error, paths.journal);
  Recovery recovery;
  for (const OpenIntent& intent : intents.open) {
    std::vector<std::string> temps = DetailValues(intent.entry.detail, "temp");
    bool renamed = temps.empty() || !StagedFileLeft(temps.back());
    recovery.notes.push_back(Described(intent) + ": hand-over left open (" +
                             (renamed ? "the BBS read it: --repair completes it" : "the BBS never read it: --repair undoes it") + ")");
  }
  for (const std::string& temp : intents.leftOver) recovery.notes.push_back(temp + ": a temporary left behind");
  return recovery;
}
