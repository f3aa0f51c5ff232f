#include "admin/bank_check.h"

#include <cmath>
#include <map>

#include "admin/admin_text.h"
#include "admin/journal_replay.h"
#include "admin/safe_command.h"
#include "books/hand_over_recovery.h"
#include "books/record_bytes.h"
#include "platform/dos_files.h"

const char* const kCheckHelp =
    "usage: hourhoard-admin [-C DIR] check [--repair]\n"
    "Checks user.dat and safe.dat: a whole number of records, printable names,\n"
    "balances and jackpot that are numbers of minutes from 0 to 32767, digits\n"
    "0 to 9, and no two accounts of one name. Prints every finding with its\n"
    "record number and exits with 1 when there is any.\n"
    "A torn tail (part of a record) is named with the account the journal\n"
    "says it most likely was, and hand-overs a killed door left open are named.\n"
    "  --repair  settles those hand-overs in place, under the door's locks (as the\n"
    "            door's next start would); writes user.dat.repaired and\n"
    "            safe.dat.repaired beside the damaged files (never over them):\n"
    "            a record that cannot be an account goes to user.dat.quarantine\n"
    "            with its offset (never clamped into a balance), its place kept\n"
    "            by an empty one, and a torn tail is rebuilt from the journal\n";

namespace {

constexpr float kMostMinutes = 32767;
constexpr const char* kRepairedSuffix = ".repaired";
constexpr const char* kQuarantineSuffix = ".quarantine";
constexpr const char* kQuarantinedName = "QUARANTINED RECORD ";

bool MinutesInRange(float value) { return std::isfinite(value) && value >= 0 && value <= kMostMinutes; }

bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (ControlByte(c)) return true;
  return false;
}

std::string RangeText(const char* what, float value) {
  return std::string(what) + " is " + MinutesText(value) + ", not a number of minutes from 0 to 32767";
}

// Control bytes made visible; NUL, which only pads, as a blank.
std::string PrintableText(std::string text) {
  for (char& c : text)
    if (ControlByte(c)) c = c == '\0' ? ' ' : '?';
  return text;
}

// The number of the first account of each name, found in record order.
template <typename Visit>
void ForEachDuplicate(const std::vector<AccountRecord>& records, Visit visit) {
  std::map<std::string, int> first;
  for (size_t i = 0; i < records.size(); ++i) {
    auto [at, added] = first.emplace(records[i].accountName, static_cast<int>(i + 1));
    if (!added) visit(static_cast<int>(i + 1), at->second);
  }
}

bool WriteCopy(AdminRun& run, const char* name, const std::string& bytes, const std::vector<std::string>& notes) {
  std::string path = BankPath(run, name) + kRepairedSuffix;
  if (!WriteDosFileAtomically(path, bytes)) {
    AdminError(run, "cannot write " + path);
    return false;
  }
  run.out += "wrote " + path + ":\n";
  for (const std::string& note : notes) run.out += "  " + note + "\n";
  return true;
}

}  // namespace

namespace {

std::string LikelyAccount(const Replay* journal, size_t number) {
  if (journal == nullptr || number >= journal->accounts.size() || !journal->accounts[number].seen)
    return "; the journal knows no account " + std::to_string(number);
  const ReplayedAccount& account = journal->accounts[number];
  return "; most likely record " + std::to_string(number) + " (" + DisplayName(account.name) + ", savings " +
         MinutesText(account.savings) + ", loan " + MinutesText(account.loan) + " in the journal, line " +
         std::to_string(account.lastLine) + ")";
}

}  // namespace

std::vector<Finding> CheckAccounts(const AccountFileContents& contents, const Replay* journal) {
  std::vector<Finding> findings;
  const std::vector<AccountRecord>& records = contents.records;
  for (size_t i = 0; i < records.size(); ++i) {
    const AccountRecord& record = records[i];
    int number = static_cast<int>(i + 1);
    if (HasControlByte(record.accountName))
      findings.push_back({kAccountFileName, number, "the name holds control bytes: " + DisplayName(record.accountName)});
    if (!MinutesInRange(record.savingsBalance))
      findings.push_back({kAccountFileName, number, RangeText("savings", record.savingsBalance)});
    if (!MinutesInRange(record.loanBalance))
      findings.push_back({kAccountFileName, number, RangeText("loan", record.loanBalance)});
  }
  ForEachDuplicate(records, [&](int number, int first) {
    findings.push_back({kAccountFileName, number,
                        "the name " + DisplayName(records[number - 1].accountName) + " is record " +
                            std::to_string(first) + "'s too (the door only ever finds record " +
                            std::to_string(first) + ")"});
  });
  if (!contents.trailingBytes.empty())
    findings.push_back({kAccountFileName, 0,
                        std::to_string(contents.trailingBytes.size()) + " bytes after record " +
                            std::to_string(records.size()) + " are not a whole 88-byte record: " +
                            DisplayName(contents.trailingBytes.substr(0, kAccountNameWidth)) +
                            LikelyAccount(journal, records.size() + 1)});
  return findings;
}

std::vector<Finding> CheckSafe(const SafeFileContents& safe) {
  std::vector<Finding> findings;
  if (!safe.exists) return findings;
  if (!safe.whole)
    return {{kSafeFileName, 0,
             std::to_string(safe.length) + " bytes are less than one 106-byte record (the door starts a new safe)"}};
  const SafeRecord& record = safe.record;
  static const char* const kOrdinals[] = {"first", "second", "third"};
  for (size_t k = 0; k < record.combination.size(); ++k) {
    float digit = record.combination[k];
    // The digit itself is never printed: it may be a good one.
    if (!(digit >= 0 && digit <= 9) || digit != std::floor(digit))
      findings.push_back({kSafeFileName, 1, std::string("the ") + kOrdinals[k] + " digit is not a whole number from 0 to 9"});
  }
  if (!MinutesInRange(record.jackpot)) findings.push_back({kSafeFileName, 1, RangeText("the jackpot", record.jackpot)});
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
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

// Why a record cannot be an account; "" when it can.
std::string Unsound(const AccountRecord& record) {
  if (HasControlByte(record.accountName)) return "the name holds control bytes";
  if (!MinutesInRange(record.savingsBalance)) return RangeText("savings", record.savingsBalance);
  if (!MinutesInRange(record.loanBalance)) return RangeText("loan", record.loanBalance);
  return "";
}

}  // namespace

std::vector<std::string> RepairAccounts(AccountFileContents& contents, const Replay* journal,
                                        std::string& quarantine) {
  std::vector<std::string> notes;
  std::vector<AccountRecord>& records = contents.records;
  size_t lastSound = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (Unsound(records[i]).empty()) lastSound = i + 1;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string why = Unsound(records[i]);
    if (why.empty()) continue;
    size_t offset = i * kAccountRecordSize;
    quarantine += "offset " + std::to_string(offset) + " (record " + std::to_string(i + 1) + "): " + why + ": " +
                  HexBytes(EncodeAccountRecord(records[i])) + "\n";
    notes.push_back("record " + std::to_string(i + 1) + ": quarantined (" + why + ")" +
                    (i < lastSound ? ", its place kept empty" : ""));
    // Later records keep their numbers: a place in the middle stays, empty.
    AccountRecord empty;
    empty.accountName = StoredAccountName(kQuarantinedName + std::to_string(i + 1));
    records[i] = empty;
  }
  if (lastSound < records.size()) records.resize(lastSound);
  // Later accounts of a name are never found by the door; renamed, they stay
  // in the file for the sysop instead of being lost.
  ForEachDuplicate(records, [&](int number, int first) {
    AccountRecord& record = records[number - 1];
    std::string renamed = StoredAccountName("DUPLICATE #" + std::to_string(number) + " OF #" + std::to_string(first) +
                                            " " + WithoutTrailingBlanks(record.accountName));
    notes.push_back("record " + std::to_string(number) + ": name " + DisplayName(record.accountName) + " -> " +
                    DisplayName(renamed));
    record.accountName = renamed;
  });
  if (!contents.trailingBytes.empty()) {
    size_t number = contents.records.size() + 1;
    size_t offset = (number - 1) * kAccountRecordSize;
    bool known = lastSound == contents.records.size() && journal != nullptr && number < journal->accounts.size() &&
                 journal->accounts[number].seen;
    if (known) {
      // What the torn bytes still hold (its dates) stays; the journal gives the rest.
      const ReplayedAccount& account = journal->accounts[number];
      AccountRecord rebuilt = DecodeAccountRecord(contents.trailingBytes);
      rebuilt.accountName = StoredAccountName(account.name);
      rebuilt.savingsBalance = account.savings;
      rebuilt.loanBalance = account.loan;
      // A date cut in two is no date: the journal's first line gives the opening.
      if (contents.trailingBytes.size() < kAccountNameWidth + 18)
        rebuilt.openedDate = FixedWidth(account.openedDate, kAccountDateWidth, '\0');
      rebuilt.lastSafeDate = std::string(kAccountDateWidth, '\0');
      records.push_back(rebuilt);
      notes.push_back("record " + std::to_string(number) + ": rebuilt from the journal (line " +
                      std::to_string(account.lastLine) + ") over " + std::to_string(contents.trailingBytes.size()) +
                      " torn bytes: " + DisplayName(account.name) + ", savings " + MinutesText(account.savings) +
                      ", loan " + MinutesText(account.loan));
    } else {
      quarantine += "offset " + std::to_string(offset) + " (torn): " +
                    std::to_string(contents.trailingBytes.size()) + " bytes: " + HexBytes(contents.trailingBytes) + "\n";
      notes.push_back("quarantined " + std::to_string(contents.trailingBytes.size()) +
                      " bytes of an incomplete record the journal does not know");
    }
    contents.trailingBytes.clear();
  }
  return notes;
}

std::vector<std::string> RepairSafe(SafeFileContents& safe) {
  std::vector<std::string> notes;
  SafeRecord& record = safe.record;
  if (!safe.whole) {
    record = NewSafeRecord();
    DrawCombination(record);
    safe.whole = true;
    safe.length = kSafeRecordSize;
    return {"a new safe: NOBODY, 00-00-0000, 5 minutes, a new combination"};
  }
  bool digitsBad = false;
  for (float digit : record.combination) digitsBad = digitsBad || !(digit >= 0 && digit <= 9) || digit != std::floor(digit);
  if (digitsBad) {
    DrawCombination(record);
    notes.push_back("a new combination");
  }
  if (!MinutesInRange(record.jackpot)) {
    // Clamped, a jackpot of garbage would pay minutes nobody lost.
    float mended = kSafeJackpotStart;
    notes.push_back("jackpot " + MinutesText(record.jackpot) + " -> " + MinutesText(mended));
    record.jackpot = mended;
  }
  if (HasControlByte(record.winnerName)) {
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

// The journal as it stands, for what a torn tail most likely was; nothing
// when there is none.
bool ReadBooks(AdminRun& run, Replay& replay) {
  JournalRead read = ReadJournal(JournalPath(run.directory), [&](size_t number, const JournalLine& line, bool torn) {
    ReplayLine(replay, number, line, torn);
  });
  return read.ok && read.exists;
}

int SettleHandOvers(AdminRun& run, bool repair, size_t& open) {
  BankPaths paths{BankPath(run, kAccountFileName), BankPath(run, kSafeFileName), JournalPath(run.directory)};
  Recovery recovery = repair ? RecoverHandOvers(paths, kJournalAdminNode, AdminJournalEntry("").time)
                             : OpenHandOvers(paths);
  for (const std::string& note : recovery.notes) run.out += "journal " + note + "\n";
  open = repair ? recovery.keep.size() : recovery.notes.size();
  if (recovery.error != 0) return AdminError(run, CannotText("settle the hand-overs in", recovery.path, recovery.error));
  return kAdminOk;
}

void SayQuarantined(AdminRun& run) {
  std::optional<std::string> kept = ReadDosFile(BankPath(run, kAccountFileName) + kQuarantineSuffix);
  if (!kept || kept->empty()) return;
  size_t count = 0;
  for (char c : *kept) count += c == '\n' ? 1 : 0;
  run.out += BankPath(run, kAccountFileName) + kQuarantineSuffix + ": " + std::to_string(count) +
             " records or pieces taken out of user.dat by an earlier repair, kept for the sysop\n";
}

}  // namespace

int CheckCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kCheckHelp, kAdminOk;
  bool repair = false;
  for (const std::string& arg : args) {
    if (arg != "--repair") return AdminError(run, "check: unknown argument: " + arg + " (see check --help)");
    repair = true;
  }
  size_t openHandOvers = 0;
  size_t before = run.out.size();
  if (SettleHandOvers(run, repair, openHandOvers) != kAdminOk) return kAdminFailed;
  bool settled = run.out.size() != before;
  std::string accountPath = BankPath(run, kAccountFileName);
  Replay journal;
  bool haveJournal = false;
  AccountFileContents accounts = ReadAccountFile(accountPath, [&] { haveJournal = ReadBooks(run, journal); });
  if (accounts.status != AccountFileStatus::ok) return AdminError(run, CannotText("read", accountPath, accounts.error));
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
             (accounts.exists ? std::to_string(accounts.records.size()) + " records" : "missing (no accounts yet)") +
             ", " + std::to_string(accountFindings.size()) + " findings\n";
  run.out += std::string(kSafeFileName) + ": " + (safe.exists ? "" : "missing (no safe yet), ") +
             std::to_string(safeFindings.size()) + " findings\n";
  SayQuarantined(run);
  if (repair && !accountFindings.empty()) {
    std::string quarantine;
    std::vector<std::string> notes = RepairAccounts(accounts, haveJournal ? &journal : nullptr, quarantine);
    if (!quarantine.empty()) {
      std::string path = accountPath + kQuarantineSuffix;
      std::string kept = ReadDosFile(path).value_or("");
      if (!WriteDosFileAtomically(path, kept + quarantine)) return AdminError(run, "cannot write " + path);
      notes.push_back("the quarantined bytes are in " + path + ", with their offsets");
    }
    if (!WriteCopy(run, kAccountFileName, EncodeAccountFile(accounts.records), notes)) return kAdminFailed;
  }
  if (repair && !safeFindings.empty()) {
    std::vector<std::string> notes = RepairSafe(safe);
    if (!WriteCopy(run, kSafeFileName, EncodeSafeRecord(safe.record), notes)) return kAdminFailed;
  }
  if (repair && accountFindings.empty() && safeFindings.empty() && !settled) run.out += "nothing to repair\n";
  bool clean = accountFindings.empty() && safeFindings.empty() && openHandOvers == 0;
  return clean ? kAdminOk : kAdminFindings;
}
