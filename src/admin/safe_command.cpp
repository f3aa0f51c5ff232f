/*
 * Shows the safe and makes up to two changes to it, each as an update and a journal entry of its
 * own. SafeCommand parses the whole command line first, so a wrong option changes nothing. It then
 * draws the combination, sets the jackpot, and reads the file afresh to describe what is there. A
 * change that fails ends the run at that point, while one made before it stays.
 */
#include "admin/safe_command.h"

#include <optional>
#include <random>

#include "admin/admin_text.h"
#include "bank/safe_game.h"
#include "books/record_bytes.h"

const char* const kSafeHelp =
    "usage: hourhoard-admin [-C DIR] safe [--new-combination] [--jackpot N]\n"
    "Shows the safe: its jackpot, the last winner and date, and whether a\n"
    "combination is set (the combination itself is never shown).\n"
    "  --new-combination  draws a new combination\n"
    "  --jackpot N        puts N minutes (0 to 32767) in the safe\n"
    "Both changes are made under the door's lock and journalled.\n";

namespace {

struct SafeOptions {
  bool newCombination = false;
  // Optional because 0 is a valid amount: "--jackpot 0" empties the safe, while leaving the option
  // out keeps the jackpot as it is.
  std::optional<float> jackpot;
};

// An empty result means the error has already been given to AdminError, so the caller just returns
// the failure code. When --jackpot is repeated, the last value counts.
std::optional<SafeOptions> ParseSafeOptions(AdminRun& run, const std::vector<std::string>& args) {
  SafeOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    float minutes = 0;
    if (args[i] == "--new-combination") {
      options.newCombination = true;
    } else if (args[i] == "--jackpot") {
      if (!OptionValue(args, i, value) || !ParseMinutes(value, minutes))
        return AdminError(run, "safe: --jackpot needs a whole number of minutes from 0 to 32767"), std::nullopt;
      options.jackpot = minutes;
    } else {
      return AdminError(run, "safe: unknown argument: " + args[i] + " (see safe --help)"), std::nullopt;
    }
  }
  return options;
}

void Describe(AdminRun& run, const SafeFileContents& safe) {
  // The record is only looked at below this test, since a missing or partial file has no fields
  // worth showing.
  if (!safe.exists || !safe.whole) {
    run.out += std::string(safe.exists ? "safe.dat holds no whole record" : "no safe yet (there is no safe.dat)") +
               ": the next visitor opens a new one with 5 minutes\n";
    return;
  }
  const SafeRecord& record = safe.record;
  run.out += "jackpot      " + MinutesText(record.jackpot) + (record.jackpot == 1 ? " minute\n" : " minutes\n");
  run.out += "last winner  " + DisplayName(record.winnerName) + " on " + DisplayName(record.winDate) + "\n";
  run.out += std::string("combination  ") +
             (SafeRecordUsable(record) ? "set\n" : "damaged: the next visitor opens a new safe (see check)\n");
}

// One change under the safe's lock, journalled as `event` with its detail.
int ChangeSafe(AdminRun& run, const char* event, const std::function<void(SafeRecord&)>& change,
               const std::string& detail) {
  std::string path = BankPath(run, kSafeFileName);
  std::string journal = JournalPath(run.directory);
  // The first callback edits the record and the second journals it from the values as written. If
  // the journal cannot take the entry, the outcome is undone, so a change does not stand without
  // its journal line.
  RecordChange<SafeRecord> result = UpdateSafe(
      path,
      [&](SafeRecord& record, bool exists) {
        // A missing or damaged safe is started as the door would start it.
        if (!exists || !SafeRecordUsable(record)) {
          // A new record gets its combination before the change is applied, so "--jackpot 50" on a
          // missing file leaves a complete safe holding 50. With --new-combination the digits are
          // simply drawn a second time.
          record = NewSafeRecord();
          DrawCombination(record);
        }
        change(record);
        return true;
      },
      [&](int16_t, const SafeRecord& written) {
        JournalEntry entry = AdminJournalEntry(event);
        entry.amount = written.jackpot;
        // The jackpot is journalled for both kinds of change. The detail text brings its own
        // leading space, and for a new combination it says only that there is one, not its digits.
        entry.detail = "jackpot=" + JournalNumber(written.jackpot) + detail;
        return AppendJournal(journal, entry);
      });
  // Tested before the general failure because here the journal is the file to name, not safe.dat.
  if (result.outcome == ChangeOutcome::undone)
    return AdminError(run, CannotText("write the journal", journal, result.error) + " (the change was undone)");
  if (!Succeeded(result.outcome)) return AdminError(run, CannotText("write", path, result.error));
  return kAdminOk;
}

}  // namespace

// Also serves as the change that ChangeSafe applies for --new-combination. Each element is
// overwritten with a whole number held as a float, and chance may give the old digit again.
void DrawCombination(SafeRecord& record) {
  std::random_device entropy;
  std::uniform_int_distribution<int> digit(0, 9);
  for (float& d : record.combination) d = static_cast<float>(digit(entropy));
}

int SafeCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kSafeHelp, kAdminOk;
  std::optional<SafeOptions> options = ParseSafeOptions(run, args);
  if (!options) return kAdminFailed;
  if (options->newCombination) {
    // Relies on kAdminOk being zero: any other code ends the command before the jackpot is
    // touched.
    if (int code = ChangeSafe(run, journal_event::kAdminCombination, DrawCombination, " combination=new")) return code;
    run.out += "a new combination is set\n";
  }
  if (options->jackpot) {
    float jackpot = *options->jackpot;
    if (int code = ChangeSafe(run, journal_event::kAdminJackpot, [&](SafeRecord& record) { record.jackpot = jackpot; },
                              ""))
      return code;
    run.out += "the safe now holds " + MinutesText(jackpot) + (jackpot == 1 ? " minute\n" : " minutes\n");
  }
  std::string path = BankPath(run, kSafeFileName);
  SafeFileContents safe = ReadSafe(path);
  if (!safe.ok) return AdminError(run, CannotText("read", path, safe.error));
  Describe(run, safe);
  return kAdminOk;
}
