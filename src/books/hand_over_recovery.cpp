#include "books/hand_over_recovery.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <strings.h>
#include <sys/stat.h>

#include "books/account_file.h"
#include "books/hand_over.h"
#include "books/journal.h"
#include "books/locked_file.h"
#include "books/open_intents.h"
#include "books/record_bytes.h"
#include "books/safe_file.h"
#include "platform/dos_files.h"

namespace {

// ---- What the journal holds -------------------------------------------

struct JournalAt {
  size_t line = 0;
  JournalEntry entry;
};

struct Intents {
  std::vector<JournalAt> open;    // whole intents without a closing line, in journal order
  std::vector<JournalAt> undone;  // intents undone before: their temporaries may be left
  std::vector<JournalAt> lines;   // the whole lines after the first open intent of its records and the safe, in order
  // How far `lines` were read, in which journal, for which records and from where.
  std::set<int> records;
  off_t firstOffset = -1;
  off_t readTo = -1;
  size_t readToLine = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

bool SafeLine(const JournalEntry& entry) {
  const std::string& event = entry.event;
  return event == journal_event::kSafeTry || event == journal_event::kSafeWon || event == journal_event::kSafeNew ||
         event == journal_event::kAdminJackpot || event == journal_event::kAdminCombination ||
         (event == journal_event::kHandOver && DetailValue(entry.detail, "change") == journal_event::kSafeWon);
}

// How the open intents are found (books/open_intents.h: from the index
// where it vouches for them) is apart from what is decided about them. The
// lines after the first of them are what the decisions look at: those of
// the intents' records and of the safe.
// `earlier`, read a moment before without the record locks, gives the lines
// it read: only what came since is read again under them.
bool ScanIntents(const std::string& path, Intents& intents, int& error, std::string* fullScanWhy = nullptr,
                 const Intents* earlier = nullptr) {
  OpenIntentsFound found = FindOpenIntents(path);
  error = found.error;
  if (found.error != 0) return false;
  if (fullScanWhy != nullptr) *fullScanWhy = found.fullScanWhy;
  std::optional<IndexedIntent> first;
  for (const IndexedIntent& indexed : found.intents) {
    JournalLine line = ParseJournalLine(indexed.text);
    if (line.kind != JournalLineKind::entry) continue;
    // Of a journal renamed away: every line of this one came after it.
    bool before = indexed.offset < 0;
    (indexed.undone ? intents.undone : intents.open).push_back({before ? 0 : indexed.line, line.entry});
    if (indexed.undone) continue;
    intents.records.insert(line.entry.record);
    if (!first || indexed.offset < first->offset) first = indexed;
  }
  if (first && first->offset < 0) {
    first->offset = 0;
    first->line = 1;
  }
  auto byLine = [](const JournalAt& a, const JournalAt& b) { return a.line < b.line; };
  std::sort(intents.open.begin(), intents.open.end(), byLine);
  std::sort(intents.undone.begin(), intents.undone.end(), byLine);
  if (!first) return true;
  JournalSnapshot snapshot;
  if (!OpenJournalSnapshot(snapshot, path)) return true;  // renamed away: nothing came after
  struct stat status {};
  if (::fstat(snapshot.fd, &status) == 0) intents.device = status.st_dev, intents.inode = status.st_ino;
  intents.firstOffset = first->offset;
  off_t from = first->offset;
  size_t number = first->line - 1;
  bool covered = earlier != nullptr && earlier->readTo >= 0 && earlier->device == intents.device &&
                 earlier->inode == intents.inode && earlier->firstOffset <= first->offset &&
                 std::includes(earlier->records.begin(), earlier->records.end(), intents.records.begin(),
                               intents.records.end());
  if (covered) {
    for (const JournalAt& at : earlier->lines)
      if (at.line >= first->line) intents.lines.push_back(at);
    from = earlier->readTo;
    number = earlier->readToLine;
  }
  intents.readTo = from;
  intents.readToLine = number;
  error = ScanJournalBytes(snapshot.fd, from, snapshot.length, [&](std::string_view text, bool torn, off_t end) {
    // A line cut short was never synced whole: nothing after it happened.
    if (torn) return;
    ++number;
    intents.readTo = end;
    intents.readToLine = number;
    JournalLine line = ParseJournalLine(text);
    if (line.kind != JournalLineKind::entry) return;
    if (intents.records.count(line.entry.record) != 0 || SafeLine(line.entry))
      intents.lines.push_back({number, line.entry});
  });
  return error == 0;
}

// ---- What an intent names, checked ------------------------------------

struct IntentFile {
  std::string target;  // the drop file
  std::string temp;    // its temporary; empty when rewritten in place
  std::string digest;  // of what was staged; empty in an older door's intent
};

struct IntentFiles {
  std::vector<IntentFile> files;
  bool nothingHandedBack = false;  // the door wrote no drop file back (drop=none)
  std::string damage;              // why the line cannot be acted on; "" when it can
};

// The names a drop file the door stages can have: as the drop-file
// dispatcher knows them, by how the name ends.
bool DropFileName(const std::string& name) {
  for (const char* known : {"DOOR.SYS", "CALLINFO.BBS", "SFDOORS.DAT", "TRIBBS.SYS"}) {
    size_t length = std::string(known).size();
    if (name.size() >= length && strcasecmp(name.c_str() + name.size() - length, known) == 0) return true;
  }
  std::string tail = name.substr(name.size() < 12 ? 0 : name.size() - 12);
  return tail.size() == 12 && strncasecmp(tail.c_str(), "DORINFO", 7) == 0 && strcasecmp(tail.c_str() + 8, ".DEF") == 0;
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool DigestText(const std::string& digest) {
  size_t colon = digest.find(':');
  if (colon == std::string::npos || colon == 0 || digest.size() != colon + 17) return false;
  for (size_t i = 0; i < digest.size(); ++i)
    if (i != colon && !std::isxdigit(static_cast<unsigned char>(digest[i]))) return false;
  return true;
}

std::string FileDamage(const IntentFile& file, const std::string& givenTarget, const std::string& givenTemp) {
  if (file.target.empty() || !DropFileName(NameOf(file.target)))
    return "drop= names " + givenTarget + ", not a drop file the door writes";
  if (!file.temp.empty() && !TemporaryNameOf(file.target, file.temp))
    return "temp= names " + givenTemp + ", not a temporary of " + file.target;
  return "";
}

// The drop file an older door's temporary was for: ".NAME.XXXXXX" beside it.
std::string TargetOfTemporary(const std::string& temp) {
  std::string name = NameOf(temp);
  if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.') return "";
  return temp.substr(0, temp.size() - name.size()) + name.substr(1, name.size() - 8);
}

IntentFiles ReadIntentFiles(const JournalEntry& intent, const std::string& directory) {
  IntentFiles read;
  const std::string& detail = intent.detail;
  std::string id = DetailValue(detail, "id");
  std::vector<std::string> drops = DetailValues(detail, "drop");
  std::vector<std::string> digests = DetailValues(detail, "staged");
  std::vector<std::string> temps = DetailValues(detail, "temp");
  bool whole = !id.empty() && detail.ends_with(" " + DetailWord("end", id));
  if (id.empty()) {
    read.damage = "it has no id";
  } else if (!whole && (!drops.empty() || !DetailValues(detail, "end").empty())) {
    read.damage = "it is torn (it does not end in end=" + id + ")";
  } else if (!whole) {
    // An older door's intent named only its temporaries.
    for (const std::string& temp : temps) {
      IntentFile file;
      file.temp = AbsolutePathFrom(temp, directory);
      file.target = TargetOfTemporary(file.temp);
      read.damage = file.target.empty() ? "temp= names " + temp + ", not a temporary of a drop file"
                                        : FileDamage(file, file.target, temp);
      if (!read.damage.empty()) break;
      read.files.push_back(file);
    }
  } else if (drops.size() == 1 && drops.front() == "none" && digests.empty() && temps.empty()) {
    read.nothingHandedBack = true;
  } else if (drops.size() != digests.size() || drops.size() != temps.size()) {
    read.damage = "its drop=, staged= and temp= words do not pair up";
  } else {
    for (size_t i = 0; i < drops.size() && read.damage.empty(); ++i) {
      IntentFile file;
      file.target = AbsolutePathFrom(drops[i], directory);
      if (temps[i] != kInPlaceTemp) file.temp = AbsolutePathFrom(temps[i], directory);
      file.digest = digests[i];
      read.damage = DigestText(file.digest) ? FileDamage(file, drops[i], temps[i])
                                            : "staged= holds " + file.digest + ", not a digest";
      if (temps[i] != kInPlaceTemp && file.temp.empty() && read.damage.empty())
        read.damage = "temp= names " + temps[i] + ", not a path of the door's";
      read.files.push_back(file);
    }
  }
  if (!read.damage.empty()) read.files.clear();
  return read;
}

// ---- What the BBS reads, from the drop file itself ---------------------

enum class BbsReads {
  doorAlive,  // a temporary is still locked: its door is ending
  oldFile,    // a temporary is still there: the rename never happened
  change,     // the drop file holds what was staged
  nothing,    // the door handed no drop file back
  unknown,    // none of these can be told
  forged,     // a named file is not the door's own
};

struct FilesVerdict {
  BbsReads reads = BbsReads::unknown;
  std::string why;
};

FilesVerdict WhatTheBbsReads(const IntentFiles& intent, long doorUser) {
  if (!intent.damage.empty()) return {BbsReads::forged, intent.damage};
  if (intent.nothingHandedBack) return {BbsReads::nothing, ""};
  if (intent.files.empty()) return {BbsReads::unknown, "it names no drop file"};
  bool allHoldStaged = true;
  bool lastTempThere = false;
  std::string why;
  for (const IntentFile& file : intent.files) {
    lastTempThere = false;
    if (!file.temp.empty()) {
      OwnFile temp = LookAtOwnFile(file.temp, doorUser);
      if (temp.look == OwnFileLook::ownHeld) return {BbsReads::doorAlive, ""};
      if (temp.look == OwnFileLook::notOwn || temp.look == OwnFileLook::unreadable)
        return {BbsReads::forged, "temp= names " + file.temp + ", which is not a temporary file of the door's user"};
      if (temp.look == OwnFileLook::own) {
        if (!file.digest.empty() && temp.digest != file.digest)
          return {BbsReads::forged, "temp= names " + file.temp + ", which does not hold what the door staged"};
        lastTempThere = true;
      }
    }
    OwnFile drop = file.digest.empty() ? OwnFile{} : LookAtOwnFile(file.target, doorUser);
    bool holdsStaged = (drop.look == OwnFileLook::own || drop.look == OwnFileLook::ownHeld) && drop.digest == file.digest;
    if (!holdsStaged && why.empty())
      why = file.digest.empty() ? "an older door's intent, its temporary " + file.temp + " gone"
            : drop.look == OwnFileLook::absent ? file.target + " is not there"
                                                : file.target + " no longer holds what the door staged for it";
    allHoldStaged = allHoldStaged && holdsStaged;
  }
  // Renames go in order: the last temporary there means the last rename never happened.
  if (lastTempThere) return {BbsReads::oldFile, ""};
  if (allHoldStaged) return {BbsReads::change, ""};
  return {BbsReads::unknown, why};
}

// ---- Whether the record holds the change already -----------------------

enum class RecordHolds { change, noChange, unclear };

float DetailNumber(const JournalEntry& entry, const char* key, bool& given) {
  std::string text = DetailValue(entry.detail, key);
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  given = !text.empty() && error == std::errc() && end == text.data() + text.size();
  return value;
}

struct Balances {
  float savings = 0;
  float loan = 0;
  bool operator==(const Balances&) const = default;
};

// The balances a line found the record with, before its own change; nothing
// when the line does not say.
std::optional<Balances> BalancesSeen(const JournalEntry& entry) {
  const std::string& event = entry.event;
  bool savingsGiven = false;
  bool loanGiven = false;
  Balances seen;
  if (!DetailValue(entry.detail, "recovered-by").empty()) return std::nullopt;
  if (event == journal_event::kHandOver) {
    seen = {DetailNumber(entry, "savings-before", savingsGiven), DetailNumber(entry, "loan-before", loanGiven)};
    if (DetailValue(entry.detail, "change") == journal_event::kSafeWon) return Balances{entry.savings, entry.loan};
  } else if (event == journal_event::kAdminSet) {
    seen = {DetailNumber(entry, "was-savings", savingsGiven), DetailNumber(entry, "was-loan", loanGiven)};
  } else if (event == journal_event::kSafeVisit || event == journal_event::kSafeTry || event == journal_event::kSafeNew ||
             event == journal_event::kSafeWon) {
    return Balances{entry.savings, entry.loan};
  } else {
    return std::nullopt;  // a closing line: its intent came first
  }
  if (!savingsGiven || !loanGiven) return std::nullopt;
  return seen;
}

struct AccountIntent {
  Balances before;
  Balances after;
  bool sound = false;  // both given, both an account's, and not the same
};

AccountIntent BalancesOf(const JournalEntry& intent) {
  AccountIntent change;
  bool savingsGiven = false;
  bool loanGiven = false;
  change.before = {DetailNumber(intent, "savings-before", savingsGiven), DetailNumber(intent, "loan-before", loanGiven)};
  change.after = {intent.savings, intent.loan};
  change.sound = savingsGiven && loanGiven && SoundMinutes(change.before.savings) &&
                 SoundMinutes(change.before.loan) && SoundMinutes(change.after.savings) &&
                 SoundMinutes(change.after.loan) && !(change.before == change.after);
  return change;
}

// The first later line about the record tells what the record held once the
// killed door was gone; without one, the record as the doors left it
// (`asLeft`: as it stands, less what this recovery added to it).
RecordHolds RecordHoldsChange(const JournalAt& intent, const std::vector<JournalAt>& lines, const AccountIntent& change,
                              const Balances& asLeft) {
  Balances seen = asLeft;
  auto later = std::upper_bound(lines.begin(), lines.end(), intent.line,
                                [](size_t line, const JournalAt& at) { return line < at.line; });
  for (; later != lines.end(); ++later) {
    if (later->entry.record != intent.entry.record) continue;
    std::optional<Balances> balances = BalancesSeen(later->entry);
    if (!balances) continue;
    seen = *balances;
    break;
  }
  if (seen == change.after) return RecordHolds::change;
  if (seen == change.before) return RecordHolds::noChange;
  return RecordHolds::unclear;
}

// The line of the sysop's own `set` of the record after the intent, if any:
// his decision of what the account holds settles what recovery could not.
const JournalAt* SysopSetSince(const JournalAt& intent, const std::vector<JournalAt>& lines) {
  for (const JournalAt& at : lines)
    if (at.line > intent.line && at.entry.record == intent.entry.record && at.entry.event == journal_event::kAdminSet)
      return &at;
  return nullptr;
}

bool SafeMovedOn(const JournalAt& intent, const std::vector<JournalAt>& lines) {
  for (const JournalAt& at : lines)
    if (at.line > intent.line && SafeLine(at.entry) && DetailValue(at.entry.detail, "recovered-by").empty()) return true;
  return false;
}

// ---- Settling ----------------------------------------------------------

Recovery Failure(int error, const std::string& path) {
  Recovery recovery;
  recovery.error = error;
  recovery.path = path;
  return recovery;
}

std::string Described(const JournalAt& intent) {
  const JournalEntry& entry = intent.entry;
  std::string where = intent.line == 0 ? "the journal before its rotation" : "line " + std::to_string(intent.line);
  return where + ": " + DetailValue(entry.detail, "change") + " " +
         JournalNumber(entry.amount) + " of " + EscapeJournalText(entry.name) + " (record " +
         std::to_string(entry.record) + ", node " + EscapeJournalText(entry.node) + ")";
}

JournalEntry SettlingLine(const JournalAt& intent, const std::string& event, const std::string& node,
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
  const Intents& journal;
  Recovery& recovery;
  std::map<int, Balances> added;  // what this recovery added to each record
};

void LeaveOpen(Settling& s, const JournalAt& intent, const std::string& why) {
  s.recovery.notes.push_back(Described(intent) + ": left open, " + why);
  ++s.recovery.leftOpen;
  for (const std::string& temp : DetailValues(intent.entry.detail, "temp")) s.recovery.keep.insert(temp);
  // Found elsewhere (a directory moved since), a temporary with these bytes
  // is still this intent's evidence.
  for (const std::string& digest : DetailValues(intent.entry.detail, "staged")) s.recovery.keepDigests.insert(digest);
}

bool Journal(Settling& s, const JournalEntry& line) {
  if (int error = AppendJournal(s.paths.journal, line, true)) {
    s.recovery.error = error;
    s.recovery.path = s.paths.journal;
    return false;
  }
  return true;
}

bool Close(Settling& s, const JournalAt& intent, const AccountRecord& account, const std::string& how) {
  JournalEntry done = SettlingLine(intent, DetailValue(intent.entry.detail, "change"), s.node, s.time);
  done.savings = account.savingsBalance;
  done.loan = account.loanBalance;
  if (!Journal(s, done)) return false;
  s.recovery.notes.push_back(Described(intent) + ": " + how);
  return true;
}

void RemoveOwnTemporaries(const IntentFiles& files, long doorUser) {
  for (const IntentFile& file : files.files) {
    if (file.temp.empty()) continue;
    OwnFile temp = LookAtOwnFile(file.temp, doorUser);
    if (temp.look != OwnFileLook::own || (!file.digest.empty() && temp.digest != file.digest)) continue;
    StagedFile left;
    left.temp = file.temp;
    DiscardStagedFile(left);
  }
}

bool Undo(Settling& s, const JournalAt& intent, const IntentFiles& files) {
  JournalEntry undone = SettlingLine(intent, journal_event::kHandOverUndone, s.node, s.time);
  AccountRecord account;
  if (ReadAccountAt(s.accounts, intent.entry.record, account)) {
    undone.savings = account.savingsBalance;
    undone.loan = account.loanBalance;
  }
  bool given = false;
  undone.timeAdjust = static_cast<int>(DetailNumber(intent.entry, "time-adjust-before", given));
  if (!Journal(s, undone)) return false;
  RemoveOwnTemporaries(files, s.paths.doorUser);
  s.recovery.notes.push_back(Described(intent) + ": undone, the BBS never read it");
  return true;
}

bool SettleAccountChange(Settling& s, const JournalAt& intent, const IntentFiles& files, const FilesVerdict& bbs) {
  const JournalEntry& entry = intent.entry;
  AccountRecord account;
  if (!ReadAccountAt(s.accounts, entry.record, account)) return LeaveOpen(s, intent, "its record is not in user.dat"), true;
  if (WithoutTrailingBlanks(account.accountName) != entry.name)
    return LeaveOpen(s, intent, "its record now names " + EscapeJournalText(WithoutTrailingBlanks(account.accountName))), true;
  AccountIntent change = BalancesOf(entry);
  if (!change.sound) return LeaveOpen(s, intent, "its balances cannot be an account's change"), true;
  Balances added = s.added[entry.record];
  Balances asLeft{account.savingsBalance - added.savings, account.loanBalance - added.loan};
  RecordHolds holds = RecordHoldsChange(intent, s.journal.lines, change, asLeft);
  switch (bbs.reads) {
    case BbsReads::oldFile:
    case BbsReads::nothing:
      // The record is written only after the rename: holding the change
      // while the temporary is there, it is not this door's record.
      if (holds == RecordHolds::change && bbs.reads == BbsReads::oldFile)
        return LeaveOpen(s, intent, "its temporary is there, yet user.dat holds the change"), true;
      if (holds == RecordHolds::change) return Close(s, intent, account, "completed, user.dat held it already");
      return Undo(s, intent, files);
    case BbsReads::change:
      break;
    case BbsReads::unknown:
      // The record written means the rename before it happened.
      if (holds == RecordHolds::change) return Close(s, intent, account, "completed, user.dat held it already");
      return LeaveOpen(s, intent, "cannot tell whether the BBS read it: " + bbs.why), true;
    case BbsReads::doorAlive:
    case BbsReads::forged:
      return true;  // settled before this routine
  }
  if (holds == RecordHolds::change) return Close(s, intent, account, "completed, the BBS read it and user.dat held it");
  if (holds == RecordHolds::unclear)
    return LeaveOpen(s, intent, "the BBS read it, but user.dat holds neither the balances before it nor after it"), true;
  // What other changes did since stands; this one is added to it.
  AccountRecord completed = account;
  completed.savingsBalance += change.after.savings - change.before.savings;
  completed.loanBalance += change.after.loan - change.before.loan;
  if (!AccountFault(completed).empty())
    return LeaveOpen(s, intent, "the BBS read it, but the record would then hold what no account may (" +
                                    AccountFault(completed) + ")"), true;
  if (!WriteAccountAt(s.accounts, entry.record, completed)) {
    s.recovery.error = s.accounts.error;
    s.recovery.path = s.paths.accounts;
    return false;
  }
  Balances& total = s.added[entry.record];
  total.savings += change.after.savings - change.before.savings;
  total.loan += change.after.loan - change.before.loan;
  return Close(s, intent, completed, "completed, the BBS read it");
}

bool SettleSafeWin(Settling& s, const JournalAt& intent, const IntentFiles& files, const FilesVerdict& bbs) {
  const JournalEntry& entry = intent.entry;
  char bytes[kSafeRecordSize];
  ssize_t got = s.safe.fd < 0 ? -1 : ReadLockedAt(s.safe, 0, bytes, sizeof bytes);
  if (got < 0) return LeaveOpen(s, intent, "safe.dat cannot be read"), true;
  SafeRecord safe = got == static_cast<ssize_t>(kSafeRecordSize) ? DecodeSafeRecord(std::string_view(bytes, sizeof bytes))
                                                                   : NewSafeRecord();
  std::string winner = FixedWidth(DetailValue(entry.detail, "winner"), kSafeWinnerWidth, ' ');
  std::string date = FixedWidth(DetailValue(entry.detail, "win-date"), kSafeDateWidth, '\0');
  bool safeHoldsWin = safe.winnerName == winner && safe.winDate == date;
  bool movedOn = SafeMovedOn(intent, s.journal.lines);
  if (bbs.reads == BbsReads::oldFile || bbs.reads == BbsReads::nothing) {
    if (safeHoldsWin && !movedOn && bbs.reads == BbsReads::oldFile)
      return LeaveOpen(s, intent, "its temporary is there, yet safe.dat holds the win"), true;
    return Undo(s, intent, files);
  }
  if (bbs.reads == BbsReads::unknown && !safeHoldsWin)
    return LeaveOpen(s, intent, "cannot tell whether the BBS read it: " + bbs.why), true;
  // Another node's play since found the safe as it was: a new safe over it
  // would undo that play.
  if (!safeHoldsWin && !movedOn) {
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
  done.detail = "jackpot=" + JournalNumber(movedOn ? safe.jackpot : kSafeJackpotStart) + " " + done.detail;
  if (!Journal(s, done)) return false;
  s.recovery.notes.push_back(Described(intent) + ": completed, the BBS read it" +
                             (movedOn && !safeHoldsWin ? "; safe.dat left as later plays left it" : ""));
  return true;
}

// Closed as undone, touching no record and no file: replayed, it moves nothing.
bool CloseAfterSysopSet(Settling& s, const JournalAt& intent, const JournalAt& set) {
  JournalEntry closed = SettlingLine(intent, journal_event::kHandOverUndone, s.node, s.time);
  closed.savings = set.entry.savings;
  closed.loan = set.entry.loan;
  closed.timeAdjust.reset();
  AddDetail(closed.detail, "set-by-sysop", std::to_string(set.line));
  if (!Journal(s, closed)) return false;
  s.recovery.notes.push_back(Described(intent) + ": closed, the sysop set the account by hand at line " +
                             std::to_string(set.line));
  return true;
}

bool Settle(Settling& s, const JournalAt& intent) {
  IntentFiles files = ReadIntentFiles(intent.entry, s.paths.directory);
  FilesVerdict bbs = WhatTheBbsReads(files, s.paths.doorUser);
  if (bbs.reads == BbsReads::doorAlive) return LeaveOpen(s, intent, "its door still runs"), true;
  bool win = DetailValue(intent.entry.detail, "change") == journal_event::kSafeWon;
  const JournalAt* set = win ? nullptr : SysopSetSince(intent, s.journal.lines);
  if (set != nullptr && (bbs.reads == BbsReads::forged || bbs.reads == BbsReads::unknown))
    return CloseAfterSysopSet(s, intent, *set);
  if (bbs.reads == BbsReads::forged) {
    // Nothing it names is touched; its words are no temporaries to keep.
    s.recovery.notes.push_back(Described(intent) + ": forged or damaged line, left open and acted on in no way: " +
                               bbs.why);
    ++s.recovery.leftOpen;
    return true;
  }
  if (win) return SettleSafeWin(s, intent, files, bbs);
  return SettleAccountChange(s, intent, files, bbs);
}

// The temporaries of intents undone before that are still there and the door's own.
std::vector<std::string> LeftOver(const Intents& intents, const BankPaths& paths) {
  std::vector<std::string> left;
  for (const JournalAt& intent : intents.undone) {
    IntentFiles files = ReadIntentFiles(intent.entry, paths.directory);
    for (const IntentFile& file : files.files) {
      if (file.temp.empty()) continue;
      OwnFile temp = LookAtOwnFile(file.temp, paths.doorUser);
      if (temp.look == OwnFileLook::own && (file.digest.empty() || temp.digest == file.digest)) left.push_back(file.temp);
    }
  }
  return left;
}

bool LockIfThere(LockedFile& file, const std::string& path, Recovery& recovery) {
  if (OpenLockedExisting(file, path) || file.error == ENOENT) return true;
  recovery.error = file.error;
  recovery.path = path;
  return false;
}

}  // namespace

namespace {

// Undone intents whose temporaries are all gone need no looking at again.
void ForgetFinishedUndone(const BankPaths& paths, const Intents& intents) {
  std::vector<size_t> finished;
  for (const JournalAt& intent : intents.undone) {
    Intents one;
    one.undone.push_back(intent);
    if (LeftOver(one, paths).empty()) finished.push_back(intent.line);
  }
  ForgetUndoneIntents(paths.journal, finished);
}

}  // namespace

Recovery RecoverHandOvers(const BankPaths& paths, const std::string& node, const std::string& time) {
  Intents first;
  int error = 0;
  std::string fullScanWhy;
  if (!ScanIntents(paths.journal, first, error, &fullScanWhy)) return Failure(error, paths.journal);
  if (first.open.empty() && LeftOver(first, paths).empty()) {
    ForgetFinishedUndone(paths, first);
    Recovery none;
    none.fullScanWhy = fullScanWhy;
    return none;
  }
  // The safe first, then user.dat: the order of every door's locks.
  Recovery recovery;
  recovery.fullScanWhy = fullScanWhy;
  LockedFile safe;
  LockedFile accounts;
  if (!LockIfThere(safe, paths.safe, recovery) || !LockIfThere(accounts, paths.accounts, recovery)) return recovery;
  // The lines since the first look are all that is read under the locks.
  Intents now;
  if (!ScanIntents(paths.journal, now, error, nullptr, &first)) return Failure(error, paths.journal);
  for (const std::string& temp : LeftOver(now, paths)) {
    StagedFile left;
    left.temp = temp;
    DiscardStagedFile(left);
    recovery.notes.push_back("removed " + temp + ", left by a hand-over undone before");
  }
  ForgetFinishedUndone(paths, now);
  Settling settling{paths, node, time, safe, accounts, now, recovery, {}};
  for (const JournalAt& intent : now.open)
    if (!Settle(settling, intent)) return recovery;
  return recovery;
}

Recovery OpenHandOvers(const BankPaths& paths) {
  Intents intents;
  int error = 0;
  std::string fullScanWhy;
  if (!ScanIntents(paths.journal, intents, error, &fullScanWhy)) return Failure(error, paths.journal);
  Recovery recovery;
  recovery.fullScanWhy = fullScanWhy;
  for (const JournalAt& intent : intents.open) {
    FilesVerdict bbs = WhatTheBbsReads(ReadIntentFiles(intent.entry, paths.directory), paths.doorUser);
    std::string what;
    switch (bbs.reads) {
      case BbsReads::doorAlive: what = "hand-over under way (its door still runs)"; break;
      case BbsReads::oldFile:
      case BbsReads::nothing: what = "hand-over left open (the BBS never read it: --repair undoes it)"; break;
      case BbsReads::change: what = "hand-over left open (the BBS read it: --repair completes it)"; break;
      case BbsReads::unknown: what = "hand-over left open (cannot tell whether the BBS read it: " + bbs.why + ")"; break;
      case BbsReads::forged: what = "forged or damaged hand-over line, never acted on: " + bbs.why; break;
    }
    recovery.notes.push_back(Described(intent) + ": " + what);
  }
  for (const std::string& temp : LeftOver(intents, paths))
    recovery.notes.push_back(temp + ": a temporary left behind");
  recovery.leftOpen = recovery.notes.size();
  return recovery;
}
