/*
 * Plays journal lines forward into a table of balances by record number and compares the result
 * with user.dat. ReplayLine is handed each line in turn, tests it against what the account's line
 * before it left, and then takes over the line's own balances. The Replay it fills carries the
 * accounts, the record last seen for each name, the hand-overs still open, and the warnings and
 * gaps found. Disagreements and ReplayedRecords read that state once all lines are in, the second
 * only for --write and only when no gap was found. Lines must come oldest first, as each test
 * rests on the state left by those before.
 */
#include "admin/journal_replay.h"

#include <cmath>
#include <cstdlib>

#include "admin/admin_text.h"
#include "books/locked_file.h"
#include "books/record_bytes.h"
#include "door/text_cutting.h"
#include "platform/dos_files.h"

const char* const kReplayHelp =
    "usage: hourhoard-admin [-C DIR] replay JOURNAL... [--write]\n"
    "Rebuilds every account's balances from the journal and reports each\n"
    "account whose user.dat record disagrees (exit 1), and journal lines that\n"
    "do not follow from the one before (a lost line). Torn, foreign and unknown\n"
    "lines are reported and passed over, and a new-account line for a name\n"
    "the journal already holds is a lost line too. A file with no journal line\n"
    "is refused (exit 2). A journal rotated into pieces is given piece by\n"
    "piece, the oldest first (bank.log.2 bank.log.1 bank.log), and read as\n"
    "one; \"-\" reads standard input (zcat -f PIECES | ... replay -).\n"
    "user.dat and the journal are taken as they stand at one moment.\n"
    "  --write  also writes user.dat.replayed beside user.dat, with the\n"
    "           journal's balances; refused while the journal disagrees with\n"
    "           itself (a lost line), which it names\n";

namespace {

// The table is indexed by record number itself, so slot 0 stays unused and the last slot is record
// 32767. Records of user.dat count from 0 in their vector, hence the "number - 1" further down.
constexpr size_t kRecordSlots = 32768;

// NaN is unequal to itself, so without the second test a NaN held on both sides would be reported
// as a difference. Otherwise the match is exact, with no tolerance.
bool SameSingle(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The balances a line's event must have left, from those before it; false
// for events that may set any balance.
bool ExpectedAfter(const JournalEntry& entry, const ReplayedAccount& before, float& savings, float& loan) {
  // Starts from the balances before, so an event not named below is expected to leave both as they
  // were. With savings 100 and loan 20, a deposit of 30 must leave 130 and 20, and a pay-back of 5
  // must leave 100 and 15.
  savings = before.savings;
  loan = before.loan;
  const std::string& event = entry.event;
  if (event == journal_event::kNewAccount) savings = loan = 0;
  else if (event == journal_event::kDeposit) savings = savings + entry.amount;
  else if (event == journal_event::kWithdraw) savings = savings - entry.amount;
  else if (event == journal_event::kBorrow) loan = loan + entry.amount;
  else if (event == journal_event::kPayBack) loan = loan - entry.amount;
  else if (event == journal_event::kAdminSet) return false;
  return true;
}

std::string BalancesText(float savings, float loan) {
  return "savings " + MinutesText(savings) + ", loan " + MinutesText(loan);
}

std::string AccountText(int record, const std::string& name) {
  return "record " + std::to_string(record) + " (" + DisplayName(name) + ")";
}

// "2026-12-23T..." as the door's "12-23-2026".
std::string DoorDate(const std::string& time) {
  return time.substr(5, 2) + "-" + time.substr(8, 2) + "-" + time.substr(0, 4);
}

// Keeps what the intent would change, not the balances it names, because other lines may move the
// account before the hand-over closes. An intent with savings 130 and savings-before 100 is kept
// as +30. The entry stays open until a line naming its id under "handover" closes or undoes it.
void NoteOpenChange(Replay& replay, size_t number, const JournalEntry& intent) {
  std::string savingsBefore = DetailValue(intent.detail, "savings-before");
  std::string loanBefore = DetailValue(intent.detail, "loan-before");
  std::string id = DetailValue(intent.detail, "id");
  if (id.empty() || savingsBefore.empty() || loanBefore.empty()) return;  // a change of the safe
  replay.openChanges[id] = {intent.record, number, intent.savings - std::strtof(savingsBefore.c_str(), nullptr),
                            intent.loan - std::strtof(loanBefore.c_str(), nullptr)};
}

// Whether a line that does not follow from the account's line before it
// follows once the hand-overs still open on the record are counted in: the
// closing line of one with other lines since its intent may add nothing to
// them, and another line may hold the open changes already.
bool ShownByOpenChanges(const Replay& replay, size_t number, const JournalEntry& entry, const ReplayedAccount& before,
                        float savings, float loan) {
  auto closing = replay.openChanges.find(DetailValue(entry.detail, "handover"));
  if (closing != replay.openChanges.end())
    return closing->second.record == entry.record && before.lastLine > closing->second.line &&
           SameSingle(before.savings, entry.savings) && SameSingle(before.loan, entry.loan);
  // Sums the open changes of this record alone; hand-overs on other records have no say in its
  // balances.
  float openSavings = 0;
  float openLoan = 0;
  bool open = false;
  for (const auto& [id, change] : replay.openChanges) {
    if (change.record != entry.record || change.line >= number) continue;
    openSavings += change.savings;
    openLoan += change.loan;
    open = true;
  }
  // The sum is added to what the event alone would leave, and both balances have to match. With
  // nothing open the line stays unexplained.
  return open && SameSingle(savings + openSavings, entry.savings) && SameSingle(loan + openLoan, entry.loan);
}

}  // namespace

// Lines that tell nothing of an account's balances return early, after being counted. For the
// rest, the tests come before the update at the end, because they need the account as its previous
// line left it. Gaps do not stop the replay: the line's own balances are taken over anyway, so one
// lost line is not reported again at each line that follows it.
void ReplayLine(Replay& replay, size_t number, const JournalLine& line, bool torn) {
  ++replay.lines;
  std::string where = "line " + std::to_string(number) + ": ";
  if (line.kind == JournalLineKind::header) return;
  if (line.kind == JournalLineKind::foreign) {
    replay.warnings.push_back(where + (torn ? "torn (no line end), passed over" : "not a journal line, passed over"));
    return;
  }
  const JournalEntry& entry = line.entry;
  // Counted before lines of the safe alone are passed over, so a journal holding nothing but those
  // is still taken for a journal. Headers, foreign lines and unknown events do not count.
  if (line.kind == JournalLineKind::entry) ++replay.entries;
  if (line.kind == JournalLineKind::unknownEvent) {
    replay.warnings.push_back(where + "unknown event " + DisplayName(entry.event) + ", passed over");
    return;
  }
  if (entry.record == 0) return;  // the safe alone
  // An intent moves nothing yet: its closing line does, or its undoing nothing.
  if (entry.event == journal_event::kHandOver) {
    NoteOpenChange(replay, number, entry);
    return;
  }
  if (entry.event == journal_event::kHandOverUndone) {
    // The balances stay untouched, as the intent never changed them. Were the change left open, it
    // could later excuse a line that really does not follow.
    replay.openChanges.erase(DetailValue(entry.detail, "handover"));
    return;
  }
  // Sized at the first line that concerns an account and not again, so the reference taken next
  // stays valid. Until then the table is empty, which its readers have to allow for.
  if (replay.accounts.empty()) replay.accounts.resize(kRecordSlots);
  ReplayedAccount& account = replay.accounts[entry.record];
  float savings = 0;
  float loan = 0;
  // Looked up before this line's record is entered under the name, or a new account would find
  // itself.
  auto known = replay.recordOfName.find(entry.name);
  if (entry.event == journal_event::kNewAccount && known != replay.recordOfName.end()) {
    // The door found no account of this name, yet the books hold one: a
    // torn user.dat lost it, and this line would start it again at zero.
    const ReplayedAccount& held = replay.accounts[known->second];
    replay.gaps.push_back(where + "new-account " + AccountText(entry.record, entry.name) +
                          ", but the journal holds that name as record " + std::to_string(known->second) + " with " +
                          BalancesText(held.savings, held.loan) + " (line " + std::to_string(held.lastLine) + ")");
  } else if (account.seen && account.name != entry.name) {
    // A record that changes its name gets this gap alone; its balances are not compared, since
    // they would be those of two different accounts.
    replay.gaps.push_back(where + AccountText(entry.record, entry.name) + " was " + DisplayName(account.name) +
                          " up to line " + std::to_string(account.lastLine));
  } else if (account.seen && ExpectedAfter(entry, account, savings, loan) &&
             !(SameSingle(savings, entry.savings) && SameSingle(loan, entry.loan)) &&
             !ShownByOpenChanges(replay, number, entry, account, savings, loan)) {
    replay.gaps.push_back(where + entry.event + " " + MinutesText(entry.amount) + " of " +
                          AccountText(entry.record, entry.name) + " leaves " +
                          BalancesText(entry.savings, entry.loan) + ", but line " + std::to_string(account.lastLine) +
                          " left " + BalancesText(account.savings, account.loan));
  }
  // The door's own test of what an account may hold: a line that leaves
  // anything else was never written by a door.
  for (const std::string& fault : {MinutesFault("savings", entry.savings), MinutesFault("loan", entry.loan)})
    if (!fault.empty())
      replay.gaps.push_back(where + entry.event + " of " + AccountText(entry.record, entry.name) + " leaves " + fault);
  // Has to come before the name is overwritten, as it compares with the old one. The date is that
  // of the first line seen for this name in the record, whatever its event, so it is the opening
  // date only if the journal reaches back that far.
  if (!account.seen || account.name != entry.name) account.openedDate = DoorDate(entry.time);
  account.seen = true;
  account.name = entry.name;
  account.savings = entry.savings;
  account.loan = entry.loan;
  account.lastLine = number;
  // The newest line wins: when a name turns up under a second record, later new-account lines are
  // measured against that one. The earlier record keeps its balances in the table.
  replay.recordOfName[entry.name] = entry.record;
  // Done last, because ShownByOpenChanges needs the hand-over still open to judge its closing
  // line.
  replay.openChanges.erase(DetailValue(entry.detail, "handover"));
}

// Goes by the journal's accounts, so records of user.dat without journal lines are not reported
// here; ReplayCommand counts those. Each account gives one finding at most.
std::vector<std::string> Disagreements(const Replay& replay, const std::vector<AccountRecord>& records) {
  std::vector<std::string> found;
  for (size_t number = 1; number < replay.accounts.size(); ++number) {
    const ReplayedAccount& account = replay.accounts[number];
    if (!account.seen) continue;
    std::string text = AccountText(static_cast<int>(number), account.name);
    if (number > records.size()) {
      found.push_back(text + ": in the journal (line " + std::to_string(account.lastLine) + "), not in user.dat");
      continue;
    }
    const AccountRecord& record = records[number - 1];
    // The stored name may carry trailing blanks that the journal's lacks. If the names still
    // differ, the balances are not compared, as they belong to different accounts.
    if (WithoutTrailingBlanks(record.accountName) != account.name) {
      found.push_back(text + ": user.dat names it " + DisplayName(record.accountName));
    } else if (!SameSingle(record.savingsBalance, account.savings) || !SameSingle(record.loanBalance, account.loan)) {
      found.push_back(text + ": user.dat has " + BalancesText(record.savingsBalance, record.loanBalance) +
                      ", the journal " + BalancesText(account.savings, account.loan) + " (line " +
                      std::to_string(account.lastLine) + ")");
    }
  }
  return found;
}

// Works on its own copy of the records and returns it, so the caller's stay as read. Only balances
// are changed in records that exist, and `notes` gets a line for each account added, changed or
// left out.
std::vector<AccountRecord> ReplayedRecords(const Replay& replay, std::vector<AccountRecord> records,
                                           std::vector<std::string>& notes) {
  for (size_t number = 1; number < replay.accounts.size(); ++number) {
    const ReplayedAccount& account = replay.accounts[number];
    if (!account.seen) continue;
    std::string text = AccountText(static_cast<int>(number), account.name);
    // Only the record right after the last can be added, so no place in between is left without an
    // account. With 5 records in user.dat and the journal holding 6 and 8, record 6 is added and 8
    // is left out, the file now ending at 6. An added record goes on through the steps below,
    // which give it its balances.
    if (number == records.size() + 1) {
      AccountRecord added;
      added.accountName = StoredAccountName(account.name);
      added.openedDate = FixedWidth(account.openedDate, kAccountDateWidth, '\0');
      records.push_back(added);
      notes.push_back(text + ": added from the journal");
    }
    if (number > records.size()) {
      notes.push_back(text + ": left out, user.dat ends at record " + std::to_string(records.size()));
      continue;
    }
    AccountRecord& record = records[number - 1];
    // Writing the balances here would give one account's minutes to another, so the record is kept
    // whole.
    if (WithoutTrailingBlanks(record.accountName) != account.name) {
      notes.push_back(text + ": left as it is, user.dat names it " + DisplayName(record.accountName));
      continue;
    }
    if (SameSingle(record.savingsBalance, account.savings) && SameSingle(record.loanBalance, account.loan)) continue;
    notes.push_back(text + ": " + BalancesText(record.savingsBalance, record.loanBalance) + " -> " +
                    BalancesText(account.savings, account.loan));
    record.savingsBalance = account.savings;
    record.loanBalance = account.loan;
  }
  return records;
}

// Tries every piece even after one fails, but keeps the first failure alone for the message. It
// reports nothing itself, since it runs inside the reading of user.dat; ReadJournalPieces returns
// the failure afterwards.
void OpenJournalPieces(JournalPieces& pieces) {
  for (const std::string& path : pieces.paths) {
    // Added before it is known to open, so `opened` and `paths` keep the same positions and a read
    // failure can be named by its index.
    pieces.opened.push_back(std::make_unique<JournalSnapshot>());
    if (OpenJournalSnapshot(*pieces.opened.back(), path)) continue;
    if (pieces.failedPath.empty()) {
      pieces.failedPath = path;
      pieces.failed = pieces.opened.back()->read;
    }
  }
}

JournalRead ReadJournalPieces(JournalPieces& pieces, const JournalVisit& visit) {
  if (!pieces.failedPath.empty()) return pieces.failed;
  JournalRead all;
  all.ok = all.exists = true;
  for (size_t i = 0; i < pieces.opened.size(); ++i) {
    // Passes on the number of lines in the pieces before: after pieces of 40 and 25 lines, the
    // third gets 65. ReplayLine compares line numbers to tell what came after an intent, so they
    // have to go on rising from piece to piece.
    JournalRead read = ReadJournalSnapshot(*pieces.opened[i], visit, all.lines);
    all.lines += read.lines;
    if (!read.ok) {
      pieces.failedPath = pieces.paths[i];
      return read;
    }
  }
  return all;
}

// Reports in the order warnings, gaps, disagreements, then the totals. Bad arguments and files
// that can't be read end it before anything is reported.
int ReplayCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kReplayHelp, kAdminOk;
  JournalPieces pieces;
  bool write = false;
  for (const std::string& arg : args) {
    if (arg == "--write") write = true;
    else if (arg == "-" || !arg.starts_with("-")) pieces.paths.push_back(arg == "-" ? arg : GivenPath(run, arg));
    else return AdminError(run, "replay: unknown argument: " + arg + " (see replay --help)");
  }
  if (pieces.paths.empty()) return AdminError(run, "replay: give the JOURNAL to replay (see replay --help)");
  std::string journalPath = pieces.paths.size() == 1 ? pieces.paths[0] : "the journal's " + std::to_string(pieces.paths.size()) + " pieces";

  // The journal's pieces are opened while user.dat is locked, so both are
  // seen at one moment: every line a node writes is written under a lock of
  // user.dat. They are read after it is let go.
  std::string accountPath = BankPath(run, kAccountFileName);
  Replay replay;
  AccountFileContents accounts = ReadAccountFile(accountPath, [&] { OpenJournalPieces(pieces); });
  // Comes before the journal's own failures, so if neither can be read, user.dat is the one named.
  if (accounts.status != AccountFileStatus::ok) return AdminError(run, CannotText("read", accountPath, accounts.error));
  JournalRead read = ReadJournalPieces(pieces, [&](size_t number, const JournalLine& line, bool torn) {
    ReplayLine(replay, number, line, torn);
  });
  // A piece that does not exist may come without an error code, and is then reported as ENOENT.
  if (!read.ok || !read.exists)
    return AdminError(run, CannotText("read", pieces.failedPath, read.exists || read.error ? read.error : ENOENT));
  // Without this, a wrong file would yield no gaps and no disagreements, and the command would end
  // as if all were well. Entries are tested, not lines, because foreign lines count as lines too.
  if (replay.entries == 0)
    return AdminError(run, journalPath + " holds no journal line: not a journal of the bank's, nothing replayed");

  // Taken from user.dat as read, so the exit code tells of its state even when --write goes on to
  // make a mended copy.
  std::vector<std::string> disagreements = Disagreements(replay, accounts.records);
  for (const std::string& warning : replay.warnings) run.out += "journal " + warning + "\n";
  for (const std::string& gap : replay.gaps) run.out += "journal " + gap + "\n";
  for (const std::string& disagreement : disagreements) run.out += "disagrees: " + disagreement + "\n";
  size_t inJournal = 0;
  for (const ReplayedAccount& account : replay.accounts) inJournal += account.seen ? 1 : 0;
  size_t unjournalled = 0;
  for (size_t number = 1; number <= accounts.records.size(); ++number)
    if (number >= replay.accounts.size() || !replay.accounts[number].seen) ++unjournalled;
  run.out += Counted(replay.lines, "line") + ", " + Counted(inJournal, "account") + " in the journal, " +
             std::to_string(disagreements.size()) + (disagreements.size() == 1 ? " disagrees" : " disagree") +
             " with user.dat";
  if (unjournalled)
    run.out += "; " + Counted(unjournalled, "account") + " of user.dat " + (unjournalled == 1 ? "has" : "have") +
               " no journal lines";
  run.out += "\n";
  // A gap means the balances after it may rest on a lost line, so no copy is made from them.
  // Warnings do not hold it back, as those lines were passed over.
  if (write && !replay.gaps.empty()) {
    run.out += "not written: the journal disagrees with itself at the lines above; mend or explain them first\n";
  } else if (write) {
    std::vector<std::string> notes;
    std::vector<AccountRecord> records = ReplayedRecords(replay, accounts.records, notes);
    std::string path = accountPath + ".replayed";
    if (!WriteDosFileAtomically(path, EncodeAccountFile(records))) return AdminError(run, CannotText("write", path, errno));
    run.out += "wrote " + path + " (" + Counted(records.size(), "record") + ")" + (notes.empty() ? "\n" : ":\n");
    for (const std::string& note : notes) run.out += "  " + note + "\n";
  }
  // Gaps count as findings even when every balance agrees with user.dat.
  return disagreements.empty() && replay.gaps.empty() ? kAdminOk : kAdminFindings;
}
