/*
 * Finds damage in user.dat and safe.dat and, with --repair, writes mended copies beside them.
 * CheckCommand first lists or settles open hand-overs, then reads the accounts, replays the
 * journal pieces into a Replay and reads the safe. CheckAccounts and CheckSafe turn these into
 * findings; RepairAccounts and RepairSafe change only the contents in memory and return notes,
 * which WriteCopy prints once the copy is written. The Replay holds accounts by record number and
 * may be absent, in which case the accounts are judged and repaired from user.dat alone.
 */
#include "admin/bank_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

#include "admin/admin_text.h"
#include "admin/journal_replay.h"
#include "admin/safe_command.h"
#include "books/hand_over_recovery.h"
#include "books/record_bytes.h"
#include "door/text_cutting.h"
#include "platform/dos_files.h"

const char* const kCheckHelp =
    "usage: hourhoard-admin [-C DIR] check [--repair] [-J PIECE]...\n"
    "Checks user.dat and safe.dat: a whole number of records, names without\n"
    "control bytes, balances that are whole numbers of minutes from 0 to 32767\n"
    "(the door serves no account that fails this), a jackpot from 0 to 32767,\n"
    "digits 0 to 9, no two accounts of one name, and no account the journal\n"
    "knows past the end of user.dat.\n"
    "Prints every finding with its record number and exits with 1 when there\n"
    "is any. A torn tail (part of a record) is named with the account the\n"
    "journal says it most likely was; hand-overs a killed door left open are\n"
    "named, and forged or damaged hand-over lines, which are never acted on.\n"
    "  --repair  settles those hand-overs in place, under the door's locks (as the\n"
    "            door's next start would); writes user.dat.repaired and\n"
    "            safe.dat.repaired beside the damaged files (never over them):\n"
    "            a record that cannot be an account goes to user.dat.quarantine\n"
    "            with its offset (never clamped into a balance), its place kept\n"
    "            by the journal's account of its number or an empty one, and a\n"
    "            torn tail and records lost off the end are rebuilt from the journal\n"
    "  -J PIECE  reads the books from PIECE too, before the journal: the pieces\n"
    "            of a rotated journal, the oldest first (-J bank.log.2 -J\n"
    "            bank.log.1), so a torn record is rebuilt from what the whole\n"
    "            journal knows; a compressed piece as -J <(zcat bank.log.3.gz)\n";

namespace {

constexpr const char* kRepairedSuffix = ".repaired";
constexpr const char* kQuarantineSuffix = ".quarantine";
constexpr const char* kQuarantinedName = "QUARANTINED RECORD ";

// A jackpot may hold part of a minute (the payout rounds it); an account's
// balances may not.
bool JackpotInRange(float value) { return std::isfinite(value) && value >= 0 && value <= 32767; }


bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (ControlByte(c)) return true;
  return false;
}


// Control bytes made visible; NUL, which only pads, as a blank.
std::string PrintableText(std::string text) {
  // For example "AL", a NUL and a byte 07 become "AL", a blank and "?"; the length does not
  // change.
  for (char& c : text)
    if (ControlByte(c)) c = c == '\0' ? ' ' : '?';
  return text;
}

// The number of the first account of each name, found in record order.
template <typename Visit>
void ForEachDuplicate(const std::vector<AccountRecord>& records, Visit visit) {
  std::map<std::string, int> first;
  for (size_t i = 0; i < records.size(); ++i) {
    // Emplace keeps the earlier entry, so the names A, B, A, A lead to the visits (3, 1) and (4,
    // 1): always the first holder, not the previous one. The map has its own copy of each name, so
    // the visitor may rename the record it is given.
    auto [at, added] = first.emplace(records[i].accountName, static_cast<int>(i + 1));
    if (!added) visit(static_cast<int>(i + 1), at->second);
  }
}

// Writes to the .repaired name only, never to the file that was read. The notes are printed after
// the write has succeeded, so the output does not describe a repair that was not saved. On false
// the error has already been reported.
bool WriteCopy(AdminRun& run, const char* name, const std::string& bytes, const std::vector<std::string>& notes) {
  std::string path = BankPath(run, name) + kRepairedSuffix;
  if (!WriteDosFileAtomically(path, bytes)) {
    AdminError(run, CannotText("write", path, errno));
    return false;
  }
  run.out += "wrote " + path + ":\n";
  for (const std::string& note : notes) run.out += "  " + note + "\n";
  return true;
}

}  // namespace

namespace {

std::string LikelyAccount(const Replay* journal, size_t number) {
  // The replayed accounts are indexed by record number itself, not by number - 1 like the records
  // of user.dat. An entry can exist without being seen, as a gap between numbers the journal does
  // mention.
  if (journal == nullptr || number >= journal->accounts.size() || !journal->accounts[number].seen)
    return "; the journal knows no account " + std::to_string(number);
  const ReplayedAccount& account = journal->accounts[number];
  return "; most likely record " + std::to_string(number) + " (" + DisplayName(account.name) + ", savings " +
         MinutesText(account.savings) + ", loan " + MinutesText(account.loan) + " in the journal, line " +
         std::to_string(account.lastLine) + ")";
}

}  // namespace

// A finding with record 0 concerns the file as a whole, and CheckCommand then prints no record
// number. One record may give several findings, since its name, each balance and a duplicate name
// are tested separately.
std::vector<Finding> CheckAccounts(const AccountFileContents& contents, const Replay* journal) {
  std::vector<Finding> findings;
  const std::vector<AccountRecord>& records = contents.records;
  for (size_t i = 0; i < records.size(); ++i) {
    const AccountRecord& record = records[i];
    int number = static_cast<int>(i + 1);
    // The door's own test of what an account may hold, each part named.
    if (HasControlByte(record.accountName))
      findings.push_back({kAccountFileName, number, "the name holds control bytes: " + DisplayName(record.accountName)});
    for (const std::string& fault :
         {MinutesFault("savings", record.savingsBalance), MinutesFault("loan", record.loanBalance)})
      if (!fault.empty()) findings.push_back({kAccountFileName, number, fault});
  }
  ForEachDuplicate(records, [&](int number, int first) {
    findings.push_back({kAccountFileName, number,
                        "the name " + DisplayName(records[number - 1].accountName) + " is record " +
                            std::to_string(first) + "'s too (the door only ever finds record " +
                            std::to_string(first) + ")"});
  });
  // The torn bytes would have been the next record. A file of 226 bytes holds two whole records
  // (176 bytes) and 50 bytes more, which are reported as following record 2 and compared with the
  // journal's account 3.
  if (!contents.trailingBytes.empty())
    findings.push_back({kAccountFileName, 0,
                        Counted(contents.trailingBytes.size(), "byte") + " after record " +
                            std::to_string(records.size()) + (contents.trailingBytes.size() == 1 ? " is" : " are") +
                            " not a whole 88-byte record: " +
                            DisplayName(contents.trailingBytes.substr(0, kAccountNameWidth)) +
                            LikelyAccount(journal, records.size() + 1)});
  // Whole records cut off the end leave no torn bytes: only the journal knows them.
  size_t firstLost = records.size() + (contents.trailingBytes.empty() ? 1 : 2);
  // With 2 whole records the search begins at number 3, or at 4 when there is a torn tail, because
  // the finding above has already named 3. Numbers the journal has not seen are passed over and
  // the search goes on behind them.
  for (size_t number = firstLost; journal != nullptr && number < journal->accounts.size(); ++number) {
    const ReplayedAccount& account = journal->accounts[number];
    if (!account.seen) continue;
    findings.push_back({kAccountFileName, 0,
                        "record " + std::to_string(number) + " is missing: the file ends at record " +
                            std::to_string(records.size()) + ", but the journal knows " + DisplayName(account.name) +
                            ", savings " + MinutesText(account.savings) + ", loan " + MinutesText(account.loan) +
                            " (line " + std::to_string(account.lastLine) + ")"});
  }
  return findings;
}

std::vector<Finding> CheckSafe(const SafeFileContents& safe) {
  std::vector<Finding> findings;
  // No file is a normal state, before the first safe, and yields no finding; hence a repair does
  // not create one either. A file that is too short yields a single finding, because it has no
  // complete record whose fields could be judged.
  if (!safe.exists) return findings;
  if (!safe.whole)
    return {{kSafeFileName, 0,
             std::to_string(safe.length) + " bytes are less than one 106-byte record (the door starts a new safe)"}};
  const SafeRecord& record = safe.record;
  static const char* const kOrdinals[] = {"first", "second", "third"};
  for (size_t k = 0; k < record.combination.size(); ++k) {
    // The range test is written in the negative so that a NaN, for which every comparison is
    // false, is caught as well. The comparison with floor then rejects values such as 3.5.
    float digit = record.combination[k];
    // The digit itself is never printed: it may be a good one.
    if (!(digit >= 0 && digit <= 9) || digit != std::floor(digit))
      findings.push_back({kSafeFileName, 1, std::string("the ") + kOrdinals[k] + " digit is not a whole number from 0 to 9"});
  }
  if (!JackpotInRange(record.jackpot))
    findings.push_back({kSafeFileName, 1, "the jackpot is " + MinutesText(record.jackpot) +
                                              ", not a number of minutes from 0 to 32767"});
  if (HasControlByte(record.winnerName))
    findings.push_back({kSafeFileName, 1, "the winner's name holds control bytes: " + DisplayName(record.winnerName)});
  if (HasControlByte(record.winDate))
    findings.push_back({kSafeFileName, 1, "the winning date holds control bytes: " + DisplayName(record.winDate)});
  return findings;
}

namespace {

std::string HexBytes(std::string_view bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    // The cast must come before the shift: where char is signed, a byte from 80 up would otherwise
    // give a negative index. Byte 4A gives "4a".
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

// Why a record cannot be an account; "" when it can.
std::string Unsound(const AccountRecord& record) { return AccountFault(record); }

// The account the journal last left under `number`, when it knows one that
// passes the door's test.
const ReplayedAccount* JournalAccount(const Replay* journal, size_t number) {
  // Gives nullptr without a journal, for a number it never saw, and for an account that would
  // itself fail the door's test, so a repair does not replace one bad record by another. The
  // pointer leads into the replay and holds only while its accounts are not changed.
  if (journal == nullptr || number >= journal->accounts.size() || !journal->accounts[number].seen) return nullptr;
  const ReplayedAccount& account = journal->accounts[number];
  AccountRecord record;
  record.accountName = StoredAccountName(account.name);
  record.savingsBalance = account.savings;
  record.loanBalance = account.loan;
  // The length is tested on the journal's own name, because the stored form is cut to the field
  // width and would hide that the name did not fit.
  if (!AccountFault(record).empty() || account.name.size() > kAccountNameWidth) return nullptr;
  return &account;
}

std::string JournalText(const ReplayedAccount& account) {
  return DisplayName(account.name) + ", savings " + MinutesText(account.savings) + ", loan " +
         MinutesText(account.loan) + " (journal line " + std::to_string(account.lastLine) + ")";
}

}  // namespace

// Works in a fixed order: unsound records are replaced, unusable ones at the end dropped,
// duplicates renamed, then the torn tail and lost records handled. Records keep their numbers
// throughout, because the journal identifies accounts by them. Bytes that are taken out are
// appended to quarantine as text; the caller must save it, and nothing is written here.
std::vector<std::string> RepairAccounts(AccountFileContents& contents, const Replay* journal,
                                        std::string& quarantine) {
  std::vector<std::string> notes;
  std::vector<AccountRecord>& records = contents.records;
  // The last record worth keeping, either sound or known to the journal. Of five records with 2
  // and 5 unsound and unknown to the journal, it is 4: record 2 keeps its place under a
  // placeholder name and record 5 is dropped. It is settled before the loop below, which
  // overwrites the records it judges.
  size_t lastSound = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (Unsound(records[i]).empty() || JournalAccount(journal, i + 1) != nullptr) lastSound = i + 1;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string why = Unsound(records[i]);
    if (why.empty()) continue;
    size_t offset = i * kAccountRecordSize;
    // The old bytes are noted before the record is replaced in either branch below, since
    // records[i] is their only source here. With 88 bytes a record, record 3 is noted at offset
    // 176.
    quarantine += "offset " + std::to_string(offset) + " (record " + std::to_string(i + 1) + "): " + why + ": " +
                  HexBytes(EncodeAccountRecord(records[i])) + "\n";
    // The journal's account of that number, when it knows one, takes the place.
    if (const ReplayedAccount* known = JournalAccount(journal, i + 1)) {
      // The damaged bytes' dates are no dates: the journal's first line gives the opening.
      AccountRecord rebuilt;
      rebuilt.accountName = StoredAccountName(known->name);
      rebuilt.savingsBalance = known->savings;
      rebuilt.loanBalance = known->loan;
      rebuilt.openedDate = FixedWidth(known->openedDate, kAccountDateWidth, '\0');
      records[i] = rebuilt;
      notes.push_back("record " + std::to_string(i + 1) + ": quarantined (" + why + "), rebuilt from the journal: " +
                      JournalText(*known));
      continue;
    }
    notes.push_back("record " + std::to_string(i + 1) + ": quarantined (" + why + ")" +
                    (i < lastSound ? ", its place kept empty" : ""));
    // Later records keep their numbers: a place in the middle stays, empty.
    AccountRecord empty;
    // The record number in the name keeps several placeholders apart, so the search for duplicates
    // below does not take them for one account.
    empty.accountName = StoredAccountName(kQuarantinedName + std::to_string(i + 1));
    records[i] = empty;
  }
  // Only records behind the last one worth keeping are cut off, so no remaining record changes its
  // number.
  if (lastSound < records.size()) records.resize(lastSound);
  // Later accounts of a name are never found by the door; renamed, they stay
  // in the file for the sysop instead of being lost.
  ForEachDuplicate(records, [&](int number, int first) {
    AccountRecord& record = records[number - 1];
    // Record 5 with the name ANN of record 2 becomes "DUPLICATE #5 OF #2 ANN". The numbers stand
    // in front, so if the stored form cuts a long name, it loses the end of the old name and not
    // the part that makes it unique.
    std::string renamed = StoredAccountName("DUPLICATE #" + std::to_string(number) + " OF #" + std::to_string(first) +
                                            " " + WithoutTrailingBlanks(record.accountName));
    notes.push_back("record " + std::to_string(number) + ": name " + DisplayName(record.accountName) + " -> " +
                    DisplayName(renamed));
    // Assigned after the note, which still needs the old name. This runs after the replacements
    // above, so names brought in from the journal for damaged records are compared too.
    record.accountName = renamed;
  });
  if (!contents.trailingBytes.empty()) {
    size_t number = contents.records.size() + 1;
    size_t offset = (number - 1) * kAccountRecordSize;
    bool known = lastSound == contents.records.size() && JournalAccount(journal, number) != nullptr;
    // The tail is rebuilt only if the journal has a sound account of exactly this number;
    // otherwise its bytes go to the quarantine and no record is added.
    if (known) {
      // What the torn bytes still hold (its dates) stays; the journal gives the rest.
      const ReplayedAccount& account = journal->accounts[number];
      // Decoding the torn bytes serves to save the opening date. Name and balances are taken from
      // the journal in any case, even if the tail still held them whole.
      AccountRecord rebuilt = DecodeAccountRecord(contents.trailingBytes);
      rebuilt.accountName = StoredAccountName(account.name);
      rebuilt.savingsBalance = account.savings;
      rebuilt.loanBalance = account.loan;
      // A date cut in two is no date: the journal's first line gives the opening.
      if (contents.trailingBytes.size() < kAccountNameWidth + 18)
        rebuilt.openedDate = FixedWidth(account.openedDate, kAccountDateWidth, '\0');
      // The date of the last safe is cleared whatever the tail held; the show command prints such
      // a field as "never".
      rebuilt.lastSafeDate = std::string(kAccountDateWidth, '\0');
      records.push_back(rebuilt);
      notes.push_back("record " + std::to_string(number) + ": rebuilt from the journal (line " +
                      std::to_string(account.lastLine) + ") over " + Counted(contents.trailingBytes.size(), "torn byte") +
                      ": " + DisplayName(account.name) + ", savings " + MinutesText(account.savings) +
                      ", loan " + MinutesText(account.loan));
    } else {
      quarantine += "offset " + std::to_string(offset) + " (torn): " +
                    Counted(contents.trailingBytes.size(), "byte") + ": " + HexBytes(contents.trailingBytes) + "\n";
      notes.push_back("quarantined " + Counted(contents.trailingBytes.size(), "byte") +
                      " of an incomplete record the journal does not know");
    }
    // The loop below runs only while no torn bytes are left, so they must be cleared in both
    // cases.
    contents.trailingBytes.clear();
  }
  // Whole records lost off the end, as far as the journal knows them in a row.
  for (size_t number = records.size() + 1; contents.trailingBytes.empty(); ++number) {
    // This ends the loop, also without a journal, since JournalAccount then gives nullptr at once.
    // With 3 records and a journal that knows 4, 5 and 7, accounts 4 and 5 are added and the loop
    // stops at 6: appended next, account 7 would get the wrong number. A quarantined tail likewise
    // stops it at the first step, as its number is unknown.
    const ReplayedAccount* known = JournalAccount(journal, number);
    if (known == nullptr) break;
    AccountRecord rebuilt;
    rebuilt.accountName = StoredAccountName(known->name);
    rebuilt.savingsBalance = known->savings;
    rebuilt.loanBalance = known->loan;
    rebuilt.openedDate = FixedWidth(known->openedDate, kAccountDateWidth, '\0');
    records.push_back(rebuilt);
    notes.push_back("record " + std::to_string(number) + ": missing at the end, rebuilt from the journal: " +
                    JournalText(*known));
  }
  return notes;
}

// Changes the safe in memory and returns one note for each thing mended. Fields that pass their
// test stay as they are, so a bad date does not cost the jackpot or the combination.
std::vector<std::string> RepairSafe(SafeFileContents& safe) {
  std::vector<std::string> notes;
  SafeRecord& record = safe.record;
  // Without a whole record there is nothing to mend, so a new one is made and the field tests are
  // skipped.
  if (!safe.whole) {
    record = NewSafeRecord();
    DrawCombination(record);
    safe.whole = true;
    safe.length = kSafeRecordSize;
    return {"a new safe: NOBODY, 00-00-0000, 5 minutes, a new combination"};
  }
  bool digitsBad = false;
  // One bad digit is enough to have the whole combination drawn again. The test is the same as in
  // CheckSafe, and the two must stay alike, or a reported digit would not be repaired.
  for (float digit : record.combination) digitsBad = digitsBad || !(digit >= 0 && digit <= 9) || digit != std::floor(digit);
  if (digitsBad) {
    DrawCombination(record);
    notes.push_back("a new combination");
  }
  // Any value outside the range, or one that is not finite, is set to the starting jackpot: 40000
  // does not become 32767.
  if (!JackpotInRange(record.jackpot)) {
    // Clamped, a jackpot of garbage would pay minutes nobody lost.
    float mended = kSafeJackpotStart;
    notes.push_back("jackpot " + MinutesText(record.jackpot) + " -> " + MinutesText(mended));
    record.jackpot = mended;
  }
  if (HasControlByte(record.winnerName)) {
    // The readable letters of the name are kept and only the control bytes replaced, while a
    // damaged date below is given up entirely.
    std::string mended = PrintableText(record.winnerName);
    notes.push_back("winner " + DisplayName(record.winnerName) + " -> " + DisplayName(mended));
    record.winnerName = mended;
  }
  if (HasControlByte(record.winDate)) {
    notes.push_back("winning date " + DisplayName(record.winDate) + " -> 00-00-0000");
    record.winDate = "00-00-0000";
  }
  return notes;
}

namespace {

// The journal as it stands (after the rotated pieces given), for what a
// torn tail most likely was; nothing when there is none.
bool ReadBooks(JournalPieces& pieces, Replay& replay) {
  // The lines are replayed in the order of the pieces, which is why CheckCommand wants the oldest
  // first. A false result makes the caller work without a journal, so a half-filled replay is not
  // used.
  JournalRead read = ReadJournalPieces(pieces, [&](size_t number, const JournalLine& line, bool torn) {
    ReplayLine(replay, number, line, torn);
  });
  return read.ok && read.exists;
}

int SettleHandOvers(AdminRun& run, bool repair, size_t& open) {
  // The door made the journal: its owner is the door's user, whose files
  // alone a hand-over may name, whoever runs the tool.
  BankPaths paths{BankPath(run, kAccountFileName), BankPath(run, kSafeFileName), JournalPath(run.directory),
                  run.directory, FileOwner(JournalPath(run.directory))};
  // Only with --repair are hand-overs settled, and then in the bank's own files, unlike the other
  // repairs, which go to copies. Without it they are merely listed. The empty journal entry is
  // made just for its time stamp.
  Recovery recovery = repair ? RecoverHandOvers(paths, kJournalAdminNode, AdminJournalEntry("").time)
                             : OpenHandOvers(paths);
  for (const std::string& note : recovery.notes) run.out += "journal " + note + "\n";
  // Handed back before the error test; CheckCommand counts hand-overs still open as a reason not
  // to end with kAdminOk.
  open = recovery.leftOpen;
  if (recovery.error != 0) return AdminError(run, CannotText("settle the hand-overs in", recovery.path, recovery.error));
  return kAdminOk;
}

void SayQuarantined(AdminRun& run) {
  std::optional<std::string> kept = ReadDosFile(BankPath(run, kAccountFileName) + kQuarantineSuffix);
  if (!kept || kept->empty()) return;
  size_t count = 0;
  // RepairAccounts writes each quarantined piece as one line, with the bytes in hex, so the
  // newlines give the number of pieces.
  for (char c : *kept) count += c == '\n' ? 1 : 0;
  run.out += BankPath(run, kAccountFileName) + kQuarantineSuffix + ": " + Counted(count, "record") +
             " or pieces taken out of user.dat by an earlier repair, kept for the sysop\n";
}

}  // namespace

// The order of the steps matters. Hand-overs come first because settling them can change the
// balances, and the files must be read after that. Findings are printed before any repair, and the
// repair functions work on the very contents that were checked.
int CheckCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kCheckHelp, kAdminOk;
  bool repair = false;
  JournalPieces pieces;
  for (size_t i = 0; i < args.size(); ++i) {
    // A piece named "-" is passed on as it is instead of being taken as a path in the door's
    // directory.
    if (args[i] == "--repair") repair = true;
    else if (args[i] == "-J" && i + 1 < args.size()) pieces.paths.push_back(args[++i] == "-" ? "-" : GivenPath(run, args[i]));
    else return AdminError(run, "check: unknown argument: " + args[i] + " (see check --help)");
  }
  // The journal itself last, unless named among the pieces; it may not be there yet.
  std::string current = JournalPath(run.directory);
  // Coming last, the current journal has the final word over the older pieces. If the sysop named
  // it among them, it stays where it was put and is not read twice. A journal that does not exist
  // yet is left out and is no error, unlike a missing piece.
  if (std::find(pieces.paths.begin(), pieces.paths.end(), current) == pieces.paths.end() &&
      ::access(ResolveDosPath(current).c_str(), F_OK) == 0)
    pieces.paths.push_back(current);
  size_t openHandOvers = 0;
  // The length of the output shows afterwards whether SettleHandOvers printed anything. If it did,
  // the closing "nothing to repair" is held back.
  size_t before = run.out.size();
  if (SettleHandOvers(run, repair, openHandOvers) != kAdminOk) return kAdminFailed;
  bool settled = run.out.size() != before;
  std::string accountPath = BankPath(run, kAccountFileName);
  Replay journal;
  bool haveJournal = false;
  // The pieces are opened from inside the account read and replayed only later by ReadBooks. A
  // piece that could not be opened therefore shows up in pieces.failedPath after this call, with
  // ENOENT standing in when no error number was recorded.
  AccountFileContents accounts = ReadAccountFile(accountPath, [&] { OpenJournalPieces(pieces); });
  if (accounts.status != AccountFileStatus::ok) return AdminError(run, CannotText("read", accountPath, accounts.error));
  if (!pieces.failedPath.empty())
    return AdminError(run, CannotText("read", pieces.failedPath, pieces.failed.error ? pieces.failed.error : ENOENT));
  haveJournal = !pieces.paths.empty() && ReadBooks(pieces, journal);
  std::string safePath = BankPath(run, kSafeFileName);
  SafeFileContents safe = ReadSafe(safePath);
  if (!safe.ok) return AdminError(run, CannotText("read", safePath, safe.error));

  std::vector<Finding> accountFindings = CheckAccounts(accounts, haveJournal ? &journal : nullptr);
  std::vector<Finding> safeFindings = CheckSafe(safe);
  for (const std::vector<Finding>* findings : {&accountFindings, &safeFindings})
    for (const Finding& finding : *findings)
      run.out += finding.file + (finding.record ? " record " + std::to_string(finding.record) : "") + ": " +
                 finding.text + "\n";
  run.out += std::string(kAccountFileName) + ": " +
             (accounts.exists ? Counted(accounts.records.size(), "record") : "missing (no accounts yet)") +
             ", " + Counted(accountFindings.size(), "finding") + "\n";
  run.out += std::string(kSafeFileName) + ": " + (safe.exists ? "" : "missing (no safe yet), ") +
             Counted(safeFindings.size(), "finding") + "\n";
  // Called before the repair below, so the count covers only what earlier runs put aside.
  SayQuarantined(run);
  if (repair && !accountFindings.empty()) {
    std::string quarantine;
    std::vector<std::string> notes = RepairAccounts(accounts, haveJournal ? &journal : nullptr, quarantine);
    // The quarantine is saved before the repaired copy. If it cannot be written, the command ends
    // without writing a new copy from which those bytes would be gone. New lines are added behind
    // the ones already in the file.
    if (!quarantine.empty()) {
      std::string path = accountPath + kQuarantineSuffix;
      std::string kept = ReadDosFile(path).value_or("");
      if (!WriteDosFileAtomically(path, kept + quarantine)) return AdminError(run, CannotText("write", path, errno));
      notes.push_back("the quarantined bytes are in " + path + ", with their offsets");
    }
    if (!WriteCopy(run, kAccountFileName, EncodeAccountFile(accounts.records), notes)) return kAdminFailed;
  }
  if (repair && !safeFindings.empty()) {
    std::vector<std::string> notes = RepairSafe(safe);
    if (!WriteCopy(run, kSafeFileName, EncodeSafeRecord(safe.record), notes)) return kAdminFailed;
  }
  if (repair && accountFindings.empty() && safeFindings.empty() && !settled) run.out += "nothing to repair\n";
  // Judged by the findings made before the repair, so a run that has just written repaired copies
  // still ends with kAdminFindings: the damaged files themselves are still in place.
  bool clean = accountFindings.empty() && safeFindings.empty() && openHandOvers == 0;
  return clean ? kAdminOk : kAdminFindings;
}
