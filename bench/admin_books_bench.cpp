// Times hourhoard-admin on a full bank: `accounts` on a 32767-record
// user.dat (aim: under 0.2 s) and `replay` of a one-million-line journal
// (aim: under 2 s). Run by hand:
//   cmake --build build/plain --target admin_books_bench && build/plain/admin_books_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "admin/admin_tool.h"
#include "books/account_file.h"
#include "books/journal.h"

namespace {

// Builds one synthetic bank in a temporary directory, then times two admin commands on it inside
// this process through RunAdmin. WriteBank has to finish first, since the timed commands work on
// the files it leaves there. Each timed lambda also hands its exit code and output details back to
// main, which folds speed and success into one exit status.
constexpr int kJournalLines = 1'000'000;

// Keeps the fastest round, so a round slowed by other work on the machine does not count; with no
// rounds it returns the 1e12 start value.
double BestMilliseconds(int rounds, const std::function<void()>& body) {
  double best = 1e12;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

// Every record deposits, withdraws, borrows and pays back in turn, so the
// journal ends where user.dat stands.
void WriteBank(const std::string& dir) {
  std::vector<AccountRecord> records(kMaxAccountRecords);
  std::string journal = JournalHeader();
  // One allocation of 80 MB up front spares the string repeated regrowth; longer lines would still
  // fit.
  journal.reserve(static_cast<size_t>(kJournalLines) * 80);
  JournalEntry entry;
  entry.time = "2026-12-23T10:00:00+01:00";
  entry.node = "1";
  entry.timeAdjust = 0;
  const char* events[] = {journal_event::kDeposit, journal_event::kBorrow, journal_event::kWithdraw,
                          journal_event::kPayBack};
  for (int line = 0; line < kJournalLines; ++line) {
    int number = line % kMaxAccountRecords + 1;
    AccountRecord& record = records[number - 1];
    if (line < kMaxAccountRecords) {
      record.accountName = StoredAccountName("CALLER NUMBER " + std::to_string(number));
      entry.event = journal_event::kNewAccount;
      entry.amount = 0;
    } else {
      entry.event = events[(line / kMaxAccountRecords) % 4];
      entry.amount = 5;
      if (entry.event == journal_event::kDeposit) record.savingsBalance += 5;
      if (entry.event == journal_event::kWithdraw) record.savingsBalance -= 5;
      if (entry.event == journal_event::kBorrow) record.loanBalance += 5;
      if (entry.event == journal_event::kPayBack) record.loanBalance -= 5;
    }
    entry.name = "CALLER NUMBER " + std::to_string(number);
    entry.record = number;
    // Taken after the change above, so each line carries the balances that result from it.
    entry.savings = record.savingsBalance;
    entry.loan = record.loanBalance;
    journal += EncodeJournalLine(entry);
  }
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // command reads it.
  std::ofstream(dir + "/user.dat", std::ios::binary) << EncodeAccountFile(records);
  std::ofstream(dir + "/bank.log", std::ios::binary) << journal;
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "adminbooks.XXXXXX").string();
  // mkdtemp overwrites the X's in place, so dir then holds the real name.
  if (mkdtemp(dir.data()) == nullptr) return 1;
  WriteBank(dir);
  int accountsCode = 0;
  int replayCode = 0;
  size_t printed = 0;
  double accounts = BestMilliseconds(5, [&] {
    AdminRun run;
    accountsCode = RunAdmin(run, {"-C", dir, "accounts", "--sort", "savings"});
    printed = run.out.size();
  });
  std::string replayOut;
  double replay = BestMilliseconds(3, [&] {
    AdminRun run;
    replayCode = RunAdmin(run, {"-C", dir, "replay", dir + "/bank.log"});
    replayOut = run.out;
  });
  std::printf("accounts, %d records (%zu bytes of table), best of 5: %.1f ms (exit %d)\n", kMaxAccountRecords,
              printed, accounts, accountsCode);
  std::printf("replay, %d lines, best of 3: %.1f ms (exit %d): %s", kJournalLines, replay, replayCode,
              replayOut.c_str());
  std::filesystem::remove_all(dir);
  // 2 means a missed target or a failed command in the last round; 1 is kept for having no
  // directory.
  return accounts < 200 && replay < 2000 && accountsCode == 0 && replayCode == 0 ? 0 : 2;
}
