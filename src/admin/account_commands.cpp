/*
 * Lists the accounts of user.dat, shows one account with its journal lines, and changes balances.
 * The three commands share one path: arguments are parsed first, ReadAccounts then loads the file,
 * and the result is appended to run.out, while errors go through AdminError. A typed name passes
 * through StoredFormOfTyped and RecordsNamed, which give record numbers counted from 1 in
 * ascending order; the first one is the record the door uses. SetCommand does not write from the
 * copy it has read: it hands UpdateAccount one callback that checks and changes the record and
 * another that journals the change.
 */
#include "admin/account_commands.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "admin/admin_text.h"
#include "books/account_file.h"
#include "books/record_bytes.h"
#include "terminal/cp437.h"

const char* const kAccountsHelp =
    "usage: hourhoard-admin [-C DIR] accounts [--sort record|name|savings|loan] [--json | --csv]\n"
    "Lists every account of user.dat: record number, name, savings, loan.\n"
    "  --sort record   in record order (the default)\n"
    "  --sort name     by name\n"
    "  --sort savings  the largest savings first (loan: the largest loan first)\n"
    "  --json          one JSON array of objects\n"
    "  --csv           comma-separated values with a header line\n";

const char* const kShowHelp =
    "usage: hourhoard-admin [-C DIR] show NAME\n"
    "Shows the account of NAME (as the door stores it: cut to 60 characters,\n"
    "letter case counts) and every journal line about it.\n";

const char* const kSetHelp =
    "usage: hourhoard-admin [-C DIR] set NAME [--savings N] [--loan N]\n"
    "Changes the balances of NAME's account (whole minutes from 0 to 32767)\n"
    "under the door's record lock, and journals it as an admin change.\n";

namespace {

enum class Format { table, json, csv };
enum class SortKey { record, name, savings, loan };

struct AccountsOptions {
  Format format = Format::table;
  SortKey sort = SortKey::record;
};

// Returns nullopt once an error has been reported: the comma expression runs AdminError first and
// drops its exit code, so the caller has to return kAdminFailed itself. When both --json and --csv
// are given, the later one wins.
std::optional<AccountsOptions> ParseAccountsOptions(AdminRun& run, const std::vector<std::string>& args) {
  AccountsOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--json") {
      options.format = Format::json;
    } else if (args[i] == "--csv") {
      options.format = Format::csv;
    } else if (args[i] == "--sort" && OptionValue(args, i, value)) {
      if (value == "record") options.sort = SortKey::record;
      else if (value == "name") options.sort = SortKey::name;
      else if (value == "savings") options.sort = SortKey::savings;
      else if (value == "loan") options.sort = SortKey::loan;
      else return AdminError(run, "accounts: unknown sort key: " + value), std::nullopt;
    } else {
      return AdminError(run, "accounts: unknown argument: " + args[i] + " (see accounts --help)"), std::nullopt;
    }
  }
  return options;
}

// A NaN balance sorts last rather than breaking the order.
bool Larger(float a, float b) { return std::isnan(b) ? !std::isnan(a) : a > b; }

// Sorts indexes instead of records, so that each printer can still derive the record number as
// index + 1. Savings of 100, 300 and 100 in records 1 to 3 give the order 1, 0, 2, which prints as
// records 2, 1, 3.
std::vector<size_t> SortedOrder(const std::vector<AccountRecord>& records, SortKey sort) {
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  auto byKey = [&](size_t a, size_t b) {
    const AccountRecord& x = records[a];
    const AccountRecord& y = records[b];
    switch (sort) {
      case SortKey::name: return x.accountName < y.accountName;
      case SortKey::savings: return Larger(x.savingsBalance, y.savingsBalance);
      case SortKey::loan: return Larger(x.loanBalance, y.loanBalance);
      case SortKey::record: break;
    }
    // Only the record order gets here. For the other keys equal values compare as neither smaller,
    // and the stable sort leaves them in record order.
    return a < b;
  };
  std::stable_sort(order.begin(), order.end(), byKey);
  return order;
}

std::string TableOf(const std::vector<AccountRecord>& records, const std::vector<size_t>& order) {
  // The display forms are made once, because the column width must be known before the first row
  // is written. The width starts at 4, the length of the heading "name", so an empty list still
  // gets an aligned header.
  std::vector<std::string> names(records.size());
  size_t nameWidth = 4;
  for (size_t i = 0; i < records.size(); ++i) {
    names[i] = DisplayName(records[i].accountName);
    nameWidth = std::max(nameWidth, DisplayWidth(names[i]));
  }
  std::string text = "record  " + PadRight("name", nameWidth) + "  savings     loan\n";
  // An estimate only: a row is nameWidth + 27 characters (6 + 2 + name + 2 + 7 + 2 + 7 + newline),
  // but letters outside ASCII take more bytes than characters.
  text.reserve(records.size() * (nameWidth + 28));
  for (size_t i : order) {
    text += PadLeft(std::to_string(i + 1), 6) + "  " + PadRight(names[i], nameWidth) + "  " +
            PadLeft(MinutesText(records[i].savingsBalance), 7) + "  " +
            PadLeft(MinutesText(records[i].loanBalance), 7) + "\n";
  }
  return text;
}

std::string JsonOf(const std::vector<AccountRecord>& records, const std::vector<size_t>& order) {
  std::string text = "[";
  for (size_t n = 0; n < order.size(); ++n) {
    const AccountRecord& record = records[order[n]];
    // The separator is written before each object, so no comma follows the last one. An empty list
    // skips the loop and ends as "[]" on one line.
    text += n == 0 ? "\n" : ",\n";
    text += "  {\"record\": " + std::to_string(order[n] + 1) + ", \"name\": " + JsonString(record.accountName) +
            ", \"savings\": " + JsonNumber(record.savingsBalance) + ", \"loan\": " + JsonNumber(record.loanBalance) +
            "}";
  }
  return text + (order.empty() ? "]\n" : "\n]\n");
}

std::string CsvOf(const std::vector<AccountRecord>& records, const std::vector<size_t>& order) {
  std::string text = "record,name,savings,loan\n";
  // Rows use the same text for balances as the table, so a balance that is not a number appears as
  // text here, where JsonOf writes null.
  for (size_t i : order)
    text += std::to_string(i + 1) + "," + CsvField(records[i].accountName) + "," +
            MinutesText(records[i].savingsBalance) + "," + MinutesText(records[i].loanBalance) + "\n";
  return text;
}

// The accounts, or an error already reported.
std::optional<AccountFileContents> ReadAccounts(AdminRun& run) {
  std::string path = BankPath(run, kAccountFileName);
  AccountFileContents contents = ReadAccountFile(path);
  // A missing user.dat is not an error here: it comes back with status ok and exists false, which
  // AccountsCommand reports separately.
  if (contents.status != AccountFileStatus::ok) return AdminError(run, CannotText("read", path, contents.error)), std::nullopt;
  return contents;
}

// The stored (CP437) form of a name as the sysop typed it: its bytes as
// they are when an account has them, else its UTF-8 in CP437.
std::string StoredFormOfTyped(const std::vector<AccountRecord>& records, const std::string& typed);

// Record numbers (from 1) of the accounts stored under this name.
std::vector<int> RecordsNamed(const std::vector<AccountRecord>& records, const std::string& name) {
  // The name is brought into its stored form before comparing, because the records hold that form
  // and the test is plain equality of all bytes. Several hits are possible, and callers rely on
  // found[0] being the lowest record number.
  std::string key = StoredAccountName(name);
  std::vector<int> found;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].accountName == key) found.push_back(static_cast<int>(i + 1));
  return found;
}

std::string StoredFormOfTyped(const std::vector<AccountRecord>& records, const std::string& typed) {
  // The bytes as typed are tried first, so a name already given in CP437 is not converted a second
  // time. Otherwise a typed "é" (bytes C3 A9) becomes the single CP437 byte 82. Text that cannot
  // be converted is returned unchanged and then simply matches no account.
  if (!RecordsNamed(records, typed).empty()) return typed;
  std::optional<std::string> cp437 = Cp437OfUtf8Text(typed);
  return cp437 ? *cp437 : typed;
}

// A date made up of NUL bytes alone, or an empty one, counts as not set. One other byte is enough
// to have the whole field shown, even if it is damaged.
std::string DateText(const std::string& date) {
  for (char c : date)
    if (c != '\0') return DisplayName(date);
  return "never";
}

std::string JournalLineText(const JournalEntry& entry) {
  std::string text = "  " + entry.time + "  node " + DisplayName(entry.node) + "  " + entry.event;
  text += "  amount " + MinutesText(entry.amount) + "  savings " + MinutesText(entry.savings) + "  loan " +
          MinutesText(entry.loan);
  // The time adjustment and the detail appear only on entries that carry them; an adjustment of 0
  // that is present is still printed.
  if (entry.timeAdjust) text += "  timeAdjust " + std::to_string(*entry.timeAdjust);
  if (!entry.detail.empty()) text += "  " + DisplayName(entry.detail);
  return text + "\n";
}

// Optional values keep "not given" apart from 0: --savings 0 empties the savings, while leaving
// the option out keeps the stored balance.
struct SetOptions {
  std::optional<float> savings;
  std::optional<float> loan;
};

std::optional<SetOptions> ParseSetOptions(AdminRun& run, const std::vector<std::string>& args) {
  SetOptions options;
  // Starts at 1 because args[0] is the NAME; SetCommand has made sure that it exists. An option
  // given twice keeps its last value.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    float minutes = 0;
    bool savings = option == "--savings";
    if (!savings && option != "--loan")
      return AdminError(run, "set: unknown argument: " + option + " (see set --help)"), std::nullopt;
    // The order of the two tests matters: ParseMinutes may look at value only after OptionValue
    // has filled it.
    if (!OptionValue(args, i, value) || !ParseMinutes(value, minutes))
      return AdminError(run, "set: " + option + " needs a whole number of minutes from 0 to 32767"), std::nullopt;
    (savings ? options.savings : options.loan) = minutes;
  }
  if (!options.savings && !options.loan) return AdminError(run, "set: give --savings N, --loan N or both"), std::nullopt;
  return options;
}

}  // namespace

// The arguments are checked before the file is read, so a mistyped option is reported even when
// user.dat cannot be opened.
int AccountsCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kAccountsHelp, kAdminOk;
  std::optional<AccountsOptions> options = ParseAccountsOptions(run, args);
  if (!options) return kAdminFailed;
  std::optional<AccountFileContents> contents = ReadAccounts(run);
  if (!contents) return kAdminFailed;
  const std::vector<AccountRecord>& records = contents->records;
  std::vector<size_t> order = SortedOrder(records, options->sort);
  switch (options->format) {
    case Format::table: run.out += TableOf(records, order); break;
    case Format::json: run.out += JsonOf(records, order); break;
    case Format::csv: run.out += CsvOf(records, order); break;
  }
  // Both remarks go to run.err, so that JSON or CSV in run.out can still be parsed, and neither
  // changes the exit code.
  if (!contents->exists) run.err += "hourhoard-admin: no accounts yet (there is no user.dat)\n";
  if (!contents->trailingBytes.empty())
    run.err += "hourhoard-admin: user.dat ends in an incomplete record (see check)\n";
  return kAdminOk;
}

// Every record of the name is shown, not just the one the door uses. The account text is already
// in run.out when the journal is read, so a journal failure leaves it there and adds the error.
int ShowCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kShowHelp, kAdminOk;
  if (args.size() != 1) return AdminError(run, "show: give one NAME (see show --help)");
  std::optional<AccountFileContents> contents = ReadAccounts(run);
  if (!contents) return kAdminFailed;
  std::string name = StoredFormOfTyped(contents->records, args[0]);
  std::vector<int> found = RecordsNamed(contents->records, name);
  if (found.empty()) return AdminError(run, "show: no account named " + TypedNameText(args[0]));
  for (int number : found) {
    const AccountRecord& record = contents->records[number - 1];
    run.out += "record " + std::to_string(number) + ": " + DisplayName(record.accountName) + "\n";
    run.out += "  savings    " + MinutesText(record.savingsBalance) + "\n";
    run.out += "  loan       " + MinutesText(record.loanBalance) + "\n";
    run.out += "  opened     " + DateText(record.openedDate) + "\n";
    run.out += "  last safe  " + DateText(record.lastSafeDate) + "\n";
  }
  if (found.size() > 1) run.out += "(the door uses record " + std::to_string(found[0]) + "; see check)\n";
  std::string path = JournalPath(run.directory);
  // Journal entries carry names without trailing blanks (SetCommand writes them so), hence the
  // padded stored form must be trimmed before it is compared.
  std::string key = WithoutTrailingBlanks(StoredAccountName(name));
  std::string lines;
  // The lines are collected in a string of their own, since whether the journal exists, and so
  // which heading fits, is known only after the read. Both name and record number must match: a
  // line about the same record under another name, or about the same name in another record, is
  // left out.
  JournalRead read = ReadJournal(path, [&](size_t, const JournalLine& line, bool) {
    if (line.kind != JournalLineKind::foreign && line.kind != JournalLineKind::header && line.entry.name == key &&
        line.entry.record != 0 && std::find(found.begin(), found.end(), line.entry.record) != found.end())
      lines += JournalLineText(line.entry);
  });
  if (!read.ok) return AdminError(run, CannotText("read", path, read.error));
  run.out += "journal " + path + (read.exists ? ":\n" + (lines.empty() ? "  (no lines)\n" : lines) : ": none yet\n");
  return kAdminOk;
}

// The name is looked up in a copy read beforehand, so the record may have changed by the time
// UpdateAccount reaches it. The first callback therefore compares the name again before it touches
// a balance.
int SetCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kSetHelp, kAdminOk;
  if (args.empty()) return AdminError(run, "set: give a NAME (see set --help)");
  std::optional<SetOptions> options = ParseSetOptions(run, args);
  if (!options) return kAdminFailed;
  std::optional<AccountFileContents> contents = ReadAccounts(run);
  if (!contents) return kAdminFailed;
  std::string name = StoredFormOfTyped(contents->records, args[0]);
  std::vector<int> found = RecordsNamed(contents->records, name);
  if (found.empty()) return AdminError(run, "set: no account named " + TypedNameText(args[0]));
  std::string path = BankPath(run, kAccountFileName);
  std::string key = StoredAccountName(name);
  // Filled by the first callback and used afterwards by the journal callback and the final
  // message, so both must outlive the call to UpdateAccount.
  AccountRecord before;
  bool renamed = false;
  RecordChange<AccountRecord> result = UpdateAccount(
      path, static_cast<int16_t>(found[0]),
      [&](AccountRecord& record) {
        before = record;
        renamed = record.accountName != key;  // the file changed since it was read
        // Returning false declines the change, so the new balances never land in a record that now
        // carries another name.
        if (renamed) return false;
        if (options->savings) record.savingsBalance = *options->savings;
        if (options->loan) record.loanBalance = *options->loan;
        return true;
      },
      [&](int16_t number, const AccountRecord& written) {
        // The journal line is built from the record as written, with the old balances in its
        // detail, so one line tells both sides of the change.
        JournalEntry entry = AdminJournalEntry(journal_event::kAdminSet, run.journalSource);
        entry.name = WithoutTrailingBlanks(written.accountName);
        entry.savings = written.savingsBalance;
        entry.loan = written.loanBalance;
        entry.record = number;
        entry.detail = "was-savings=" + JournalNumber(before.savingsBalance) +
                       " was-loan=" + JournalNumber(before.loanBalance);
        return AppendJournal(JournalPath(run.directory), entry);
      });
  // A change that could not be journalled is not kept: this outcome names the journal as the
  // cause, not user.dat.
  if (result.outcome == ChangeOutcome::undone)
    return AdminError(run, CannotText("write the journal", JournalPath(run.directory), result.error) +
                               " (the change was undone)");
  if (!Succeeded(result.outcome)) return AdminError(run, CannotText("write", path, result.error));
  if (renamed) return AdminError(run, "set: record " + std::to_string(found[0]) + " changed meanwhile; try again");
  // A balance that was not given appears the same on both sides: with --savings 250 alone, savings
  // might read 100 -> 250 and loan 40 -> 40.
  run.out += "record " + std::to_string(found[0]) + " " + DisplayName(key) + ": savings " +
             MinutesText(before.savingsBalance) + " -> " + MinutesText(result.record.savingsBalance) + ", loan " +
             MinutesText(before.loanBalance) + " -> " + MinutesText(result.record.loanBalance) + "\n";
  if (found.size() > 1) run.out += "(other accounts of this name are never used by the door; see check)\n";
  return kAdminOk;
}
