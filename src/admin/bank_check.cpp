#include "admin/bank_check.h"

#include <cmath>
#include <map>

#include "admin/admin_text.h"
#include "admin/safe_command.h"
#include "bank/record_bytes.h"
#include "platform/dos_files.h"

const char* const kCheckHelp =
    "usage: hourhoard-admin [-C DIR] check [--repair]\n"
    "Checks user.dat and safe.dat: a whole number of records, printable names,\n"
    "balances and jackpot that are numbers of minutes from 0 to 32767, digits\n"
    "0 to 9, and no two accounts of one name. Prints every finding with its\n"
    "record number and exits with 1 when there is any.\n"
    "  --repair  also writes user.dat.repaired and safe.dat.repaired beside the\n"
    "            damaged files (never over them) and says what it changed\n";

namespace {

constexpr float kMostMinutes = 32767;
constexpr const char* kRepairedSuffix = ".repaired";

bool MinutesInRange(float value) { return std::isfinite(value) && value >= 0 && value <= kMostMinutes; }

bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (ControlByte(c)) return true;
  return false;
}

std::string RangeText(const char* what, float value) {
  return std::string(what) + " is " + MinutesText(value) + ", not a number of minutes from 0 to 32767";
}

float InRange(float value) {
  if (std::isnan(value) || value < 0) return 0;
  return value > kMostMinutes ? kMostMinutes : value;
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

void FixBalance(float& balance, const char* what, int number, std::vector<std::string>& notes) {
  if (MinutesInRange(balance)) return;
  float mended = InRange(balance);
  notes.push_back("record " + std::to_string(number) + ": " + what + " " + MinutesText(balance) + " -> " +
                  MinutesText(mended));
  balance = mended;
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

std::vector<Finding> CheckAccounts(const AccountFileContents& contents) {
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
                            std::to_string(records.size()) + " are not a whole 88-byte record"});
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

std::vector<std::string> RepairAccounts(AccountFileContents& contents) {
  std::vector<std::string> notes;
  std::vector<AccountRecord>& records = contents.records;
  for (size_t i = 0; i < records.size(); ++i) {
    AccountRecord& record = records[i];
    int number = static_cast<int>(i + 1);
    if (HasControlByte(record.accountName)) {
      std::string mended = PrintableText(record.accountName);
      notes.push_back("record " + std::to_string(number) + ": name " + DisplayName(record.accountName) + " -> " +
                      DisplayName(mended));
      record.accountName = mended;
    }
    FixBalance(record.savingsBalance, "savings", number, notes);
    FixBalance(record.loanBalance, "loan", number, notes);
  }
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
    notes.push_back("dropped " + std::to_string(contents.trailingBytes.size()) + " bytes of an incomplete record");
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
    float mended = std::isnan(record.jackpot) ? kSafeJackpotStart : InRange(record.jackpot);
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

int CheckCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kCheckHelp, kAdminOk;
  bool repair = false;
  for (const std::string& arg : args) {
    if (arg != "--repair") return AdminError(run, "check: unknown argument: " + arg + " (see check --help)");
    repair = true;
  }
  std::string accountPath = BankPath(run, kAccountFileName);
  AccountFileContents accounts = ReadAccountFile(accountPath);
  if (accounts.status != AccountFileStatus::ok) return AdminError(run, CannotText("read", accountPath, accounts.error));
  std::string safePath = BankPath(run, kSafeFileName);
  SafeFileContents safe = ReadSafe(safePath);
  if (!safe.ok) return AdminError(run, CannotText("read", safePath, safe.error));

  std::vector<Finding> accountFindings = CheckAccounts(accounts);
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
  if (repair && !accountFindings.empty()) {
    std::vector<std::string> notes = RepairAccounts(accounts);
    if (!WriteCopy(run, kAccountFileName, EncodeAccountFile(accounts.records), notes)) return kAdminFailed;
  }
  if (repair && !safeFindings.empty()) {
    std::vector<std::string> notes = RepairSafe(safe);
    if (!WriteCopy(run, kSafeFileName, EncodeSafeRecord(safe.record), notes)) return kAdminFailed;
  }
  if (repair && accountFindings.empty() && safeFindings.empty()) run.out += "nothing to repair\n";
  return accountFindings.empty() && safeFindings.empty() ? kAdminOk : kAdminFindings;
}
