// The journal's line format, its appends, and changes undone when their
// line cannot be written.
#include "books/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "bank/bank_files.h"
#include "bank/bank_visit_fixture.h"
#include "books/account_file.h"
#include "books/bank_files_fixture.h"
#include "books/hand_over_recovery.h"
#include "books/safe_file.h"
#include "platform/dos_files.h"

namespace {

JournalEntry Deposit(const std::string& name) {
  JournalEntry entry;
  entry.time = "2026-12-23T10:00:00+01:00";
  entry.node = "3";
  entry.name = name;
  entry.event = journal_event::kDeposit;
  entry.amount = 10;
  entry.savings = 12.5f;
  entry.loan = 0;
  entry.timeAdjust = -7;
  entry.record = 4;
  return entry;
}

TEST(JournalFormat, ALineReadsBackAsWrittenWhateverTheNameHolds) {
  // A tab, a backslash, a CP437 letter, a control byte and a line end.
  JournalEntry entry = Deposit("Jo\thn \\ M\x81ller\x01\n");
  std::string line = EncodeJournalLine(entry);
  EXPECT_EQ(line, "2026-12-23T10:00:00+01:00\t3\tJo\\x09hn \\x5c M\\x81ller\\x01\\x0a\tdeposit\t10\t12.5\t0\t-7\t4\t\n");
  JournalLine parsed = ParseJournalLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_EQ(parsed.kind, JournalLineKind::entry);
  EXPECT_EQ(parsed.entry, entry);

  JournalEntry admin = Deposit("X");
  admin.event = journal_event::kAdminSet;
  admin.timeAdjust.reset();
  std::string adminLine = EncodeJournalLine(admin);
  EXPECT_EQ(ParseJournalLine(std::string_view(adminLine).substr(0, adminLine.size() - 1)).entry, admin);
  EXPECT_EQ(JournalTime(ClockReading{2026, 1, 2, 3, 4, 5, 0}, -(5 * 3600 + 30 * 60)), "2026-01-02T03:04:05-05:30");
}

TEST(JournalFormat, TellsHeadersUnknownEventsAndForeignLines) {
  const std::string good = "2026-12-23T10:00:00+00:00\t1\tJohn Doe\tdeposit\t10\t10\t0\t10\t1\t";
  struct Case {
    std::string line;
    JournalLineKind kind;
  } cases[] = {
      {good, JournalLineKind::entry},
      {good + "\r", JournalLineKind::entry},
      {JournalHeader().substr(0, JournalHeader().size() - 1), JournalLineKind::header},
      {"2026-12-23T10:00:00+00:00\t1\tJohn Doe\tlottery\t10\t10\t0\t10\t1\t", JournalLineKind::unknownEvent},
      {"", JournalLineKind::foreign},
      {"Lintel: ERROR #  53  in Line 30  ON 12-23-2026 AT 10:00:00", JournalLineKind::foreign},
      {good.substr(0, 40), JournalLineKind::foreign},                                       // torn
      {good + "\textra", JournalLineKind::foreign},                                         // too many fields
      {"2026-12-23T10:00:00+00:00\t1\tJohn Doe\tdeposit\tten\t10\t0\t10\t1\t", JournalLineKind::foreign},
      {"2026-12-23T10:00:00+00:00\t1\tJohn Doe\tdeposit\t10\t10\t0\t10\t40000\t", JournalLineKind::foreign},
      {"2026-12-23T10:00:00+00:00\t1\tJohn Doe\tdeposit\t10\t10\t0\t1e99\t1\t", JournalLineKind::foreign},
      {"12-23-2026 10:00:00\t1\tJohn Doe\tdeposit\t10\t10\t0\t10\t1\t", JournalLineKind::foreign},
      {"2026-12-23T10:00:00+00:00\t1\tJo" + std::string(1, '\0') + "n\tdeposit\t10\t10\t0\t10\t1\t",
       JournalLineKind::entry},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseJournalLine(c.line).kind, c.kind) << c.line;
}

class JournalFileTest : public BankFilesTest {};

TEST_F(JournalFileTest, ANewJournalStartsWithItsHeaderAndATornLineIsClosedFirst) {
  std::string path = PathOf("bank.log");
  ASSERT_EQ(AppendJournal(path, Deposit("A")), 0);
  EXPECT_EQ(Read("bank.log"), JournalHeader() + EncodeJournalLine(Deposit("A")));
  Write("bank.log", Read("bank.log") + "2026-12-23T10:00");  // a write cut short
  ASSERT_EQ(AppendJournal(path, Deposit("B")), 0);
  std::vector<std::string> kinds;
  ReadJournal(path, [&](size_t, const JournalLine& line, bool torn) {
    kinds.push_back(std::to_string(static_cast<int>(line.kind)) + (torn ? "t" : "") + line.entry.name);
  });
  EXPECT_EQ(kinds, (std::vector<std::string>{"2", "0A", "3", "0B"}));
}

// Read a chunk at a time: lines across the chunks' edges come whole, with
// the offset past each; a torn tail is marked; a "line" of garbage without
// line ends is handed on cut, never held whole.
TEST_F(JournalFileTest, TheJournalIsReadLineByLineAcrossChunksWithTheOffsetPastEachLine) {
  std::string line = EncodeJournalLine(Deposit("A"));
  std::string bytes = JournalHeader();
  while (bytes.size() < 3 * 65536) bytes += line;
  std::string longest(200'000, 'x');
  bytes += longest + "\n" + line + "torn";
  Write("bank.log", bytes);
  JournalSnapshot snapshot;
  ASSERT_TRUE(OpenJournalSnapshot(snapshot, PathOf("bank.log")));
  std::string again;
  size_t lines = 0;
  off_t lastEnd = 0;
  bool tornSeen = false;
  EXPECT_EQ(ScanJournalBytes(snapshot.fd, 0, snapshot.length, [&](std::string_view text, bool torn, off_t end) {
    ++lines;
    EXPECT_LT(text.size(), 70'000u);
    if (!text.starts_with('\x01')) {
      again += text;
      again += torn ? "" : "\n";
      if (!torn) {
        EXPECT_EQ(bytes.substr(static_cast<size_t>(end) - text.size() - 1, text.size() + 1), std::string(text) + "\n");
      }
    }
    tornSeen = torn;
    lastEnd = end;
  }), 0);
  EXPECT_TRUE(tornSeen);
  EXPECT_EQ(lastEnd, static_cast<off_t>(bytes.size()));
  std::string withoutLong = bytes;
  withoutLong.erase(withoutLong.find(longest), longest.size() + 1);
  EXPECT_TRUE(again == withoutLong);  // (too long to print)
  size_t counted = 0;
  JournalRead read = ReadJournalSnapshot(snapshot, [&](size_t number, const JournalLine&, bool) { counted = number; }, 10);
  EXPECT_EQ(read.lines, lines);
  EXPECT_EQ(counted, 10 + lines);
}

// A line that cannot be written puts the file back as it was.
TEST_F(JournalFileTest, AChangeWhoseLineFailsIsUndone) {
  const std::string before = StoredAccount("John Doe", 5, 7, "01-01-2020", "");
  Write("user.dat", before);
  auto failing = [](int16_t, const AccountRecord&) { return EIO; };
  RecordChange<AccountRecord> update =
      UpdateAccount(PathOf("user.dat"), 1, [](AccountRecord& r) { return r.savingsBalance += 10, true; }, failing);
  EXPECT_EQ(update.outcome, ChangeOutcome::undone);
  EXPECT_EQ(update.error, EIO);
  EXPECT_EQ(Read("user.dat"), before);
  RecordChange<AccountRecord> added = FindOrAddAccount(PathOf("user.dat"), "Jane Roe", "12-23-2026", failing);
  EXPECT_EQ(added.outcome, ChangeOutcome::undone);
  EXPECT_EQ(Read("user.dat"), before);
  // Past the end of the file nothing is written at all.
  EXPECT_EQ(UpdateAccount(PathOf("user.dat"), 3, [](AccountRecord&) { return true; }, failing).outcome,
            ChangeOutcome::torn);
  EXPECT_EQ(Read("user.dat"), before);

  for (const std::string& safe : {std::string(), StoredSafe(1, 2, 3, "NOBODY", "00-00-0000", 5)}) {
    if (safe.empty()) std::filesystem::remove(PathOf("safe.dat"));
    else Write("safe.dat", safe);
    RecordChange<SafeRecord> result = UpdateSafe(
        PathOf("safe.dat"), [](SafeRecord& r, bool) { return r.jackpot = 99, true; },
        [](int16_t, const SafeRecord&) { return ENOSPC; });
    EXPECT_EQ(result.outcome, ChangeOutcome::undone);
    EXPECT_EQ(Read("safe.dat"), safe);
  }
}

// A disk that fills during the line's write: the process may write only a
// few more bytes (RLIMIT_FSIZE), as a full disk would take.
TEST_F(JournalFileTest, ALineCutShortByAFullDiskIsCutBackOff) {
  std::string path = PathOf("bank.log");
  ASSERT_EQ(AppendJournal(path, Deposit("A")), 0);
  const std::string before = Read("bank.log");
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = before.size() + 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  int error = AppendJournal(path, Deposit("B"));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(Read("bank.log"), before);
}

// A journal comes into being with its header and first line in one go: a
// disk with no room for both leaves no journal at all, never an empty one.
TEST_F(JournalFileTest, ANewJournalIsNeverLeftEmpty) {
  std::string path = PathOf("bank.log");
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = JournalHeader().size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  int error = AppendJournal(path, Deposit("A"));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(error, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
  ASSERT_EQ(AppendJournal(path, Deposit("A")), 0);
  EXPECT_EQ(Read("bank.log"), JournalHeader() + EncodeJournalLine(Deposit("A")));
}

using JournalVisit = BankVisitTest;



std::vector<std::string> LfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// A hand-over's name (process, time, count) as ID.
std::string WithoutHandOverIds(std::string text) {
  for (const char* key : {"id=", "handover=", "end="}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      size_t start = at + std::string(key).size();
      size_t end = text.find_first_of(" \t\n", start);
      text.replace(start, (end == std::string::npos ? text.size() : end) - start, "ID");
    }
  }
  return text;
}

// Every line but its time: node, name, event, amount, savings, loan, timeAdjust, record, detail.
std::vector<std::string> JournalLinesWithoutTime(const std::string& journal) {
  std::vector<std::string> lines;
  for (const std::string& line : LfLines(WithoutHandOverIds(journal))) {
    std::vector<std::string> fields = Fields(line);
    fields.erase(fields.begin());
    std::string joined;
    for (const std::string& field : fields) joined += (joined.empty() ? "" : " ") + field;
    lines.push_back(joined);
  }
  return lines;
}

// A journal from before the index (or one whose index was lost) is read
// whole once, which the system log says; the start after it reads only the
// index.
TEST_F(JournalVisit, AJournalWithoutItsIndexIsReadWholeOnceAndTheSystemLogSaysSo) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, today, ""));
  JournalEntry set;
  set.time = "2026-12-23T09:00:00+00:00";
  set.node = "admin";
  set.name = "John Doe";
  set.event = journal_event::kAdminSet;
  set.record = 1;
  h.WriteFile("bank.log", JournalHeader() + EncodeJournalLine(set));
  auto readWhole = [&] {
    return std::count_if(h.systemLog.begin(), h.systemLog.end(), [](const std::string& line) {
      return line.find("bank.log read whole to find the hand-overs left open: the index of open intents is "
                       "missing") != std::string::npos;
    });
  };
  EXPECT_EQ(Visit({"q"}), 0);
  EXPECT_EQ(readWhole(), 1);
  EXPECT_TRUE(h.FileExists(".bank.log.open"));
  EXPECT_EQ(Visit({"1", "10\r", "q"}), 0);
  EXPECT_EQ(readWhole(), 1);
}

// A refused amount (99) and one that reads as 0 (a bare ENTER, letters)
// change nothing and leave no line.
TEST_F(JournalVisit, EveryChangeOfAVisitIsOneLineAndRefusalsNone) {
  nextDigits = {8, 8, 8};
  EXPECT_EQ(Visit({"1", "10\r", "1", "99\r", "\r", "\r", "1", "abc\r", "2", "3\r", "3", "5\r", "4", "2\r", "5", "1", "2", "3", "\r",
                   "4", "5", "6", "\r", "7", "8", "9", "\r", "q"}),
            0);
  std::string journal = h.ReadFile("bank.log");
  EXPECT_EQ(journal.substr(0, JournalHeader().size()), JournalHeader());
  std::vector<std::string> lines = JournalLinesWithoutTime(journal);
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1 John Doe new-account 0 0 0 0 1 ",
                       "1 John Doe hand-over 10 10 0 10 1 id=ID change=deposit savings-before=0 loan-before=0 "
                       "time-adjust-before=0 drop=none end=ID",
                       "1 John Doe deposit 10 10 0 10 1 handover=ID",
                       "1 John Doe hand-over 3 7 0 7 1 id=ID change=withdraw savings-before=10 loan-before=0 "
                       "time-adjust-before=10 drop=none end=ID",
                       "1 John Doe withdraw 3 7 0 7 1 handover=ID",
                       "1 John Doe hand-over 5 7 5 2 1 id=ID change=borrow savings-before=7 loan-before=0 "
                       "time-adjust-before=7 drop=none end=ID",
                       "1 John Doe borrow 5 7 5 2 1 handover=ID",
                       "1 John Doe hand-over 2 7 3 4 1 id=ID change=payback savings-before=7 loan-before=5 "
                       "time-adjust-before=2 drop=none end=ID",
                       "1 John Doe payback 2 7 3 4 1 handover=ID",
                       "1 John Doe safe-visit 0 7 3 4 1 ",
                       "1 John Doe safe-new 0 7 3 4 1 jackpot=5",
                       "1 John Doe safe-try 5 7 3 4 1 jackpot=10",
                   }));
  EXPECT_EQ(Fields(LfLines(journal)[1])[0].substr(0, 17), "2026-12-23T10:00:");
  // The safe's combination (8 8 8) appears nowhere.
  for (const std::string& line : lines) EXPECT_EQ(line.find("8"), std::string::npos) << line;
}

TEST_F(JournalVisit, CrackingTheSafeIsOneLineWithThePayout) {
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 25));
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, today, ""));
  EXPECT_EQ(Visit({"5", "4", "0", "7", "\r", "q"}), 0);
  std::vector<std::string> lines = JournalLinesWithoutTime(h.ReadFile("bank.log"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       lines[0], "1 John Doe safe-visit 0 0 0 0 1 ",
                       "1 John Doe hand-over 25 0 0 -25 1 jackpot=5 id=ID change=safe-won jackpot-before=25 "
                       "winner=John%20Doe win-date=12-23-2026 time-adjust-before=0 drop=none end=ID",
                       "1 John Doe safe-won 25 0 0 -25 1 jackpot=5 handover=ID"}));
}

// The caller is never thanked for a change the books cannot show: the
// change is undone and the failure logged.
TEST_F(JournalVisit, AJournalThatCannotBeWrittenEndsTheDoorBeforeTheThanks) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, today, ""));
  // A journal that reads as empty and takes no byte: a full disk.
  setenv(kJournalPathVariable, "/dev/full", 1);
  int status = Visit({"1", "10\r", "q"});
  unsetenv(kJournalPathVariable);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 0, today, ""));
  EXPECT_EQ(h.Sent().find("Thank You"), std::string::npos);
  EXPECT_NE(h.Sent().find("The bank could not record that, so nothing was changed."), std::string::npos);
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find("in Line 550 "), std::string::npos) << h.ReadFile("LINTEL.ERR");
}

// A drop file whose directory takes no temporary (here: a name too long for
// one beside it) is rewritten in place, but only once the intent is on
// disk: a disk too full for the intent leaves it as it was, so the BBS gets
// no minute the bank did not record.
TEST_F(JournalVisit, ADropFileRewrittenInPlaceWaitsForTheIntent) {
  const std::string name = std::string(240, 'N') + "DOOR.SYS";
  std::vector<std::string> lines(32, "0");
  lines[0] = "COM1:";
  lines[18] = "45";
  h.WriteFile(name, JoinCrLfLines(lines));
  h.door.dropFilePath = name;
  h.door.dropFileKind = DropFileKind::doorSys;
  h.door.held.lines = lines;
  JournalEntry opened;
  opened.time = "2026-12-23T09:00:00+00:00";
  opened.node = "1";
  opened.name = "John Doe";
  opened.event = journal_event::kNewAccount;
  opened.record = 1;
  const std::string account = StoredAccount("John Doe", 0, 0, today, "");
  const std::string journal = JournalHeader() + EncodeJournalLine(opened);
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "the disk is full" : "the disk has room");
    h.WriteFile(name, JoinCrLfLines(lines));
    h.WriteFile("user.dat", account);
    h.WriteFile("bank.log", journal);
    h.ClearSent();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = journal.size() + 10;
    if (full) {
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    int status = Visit({"3", "5\r", "\r", "q"});
    setrlimit(RLIMIT_FSIZE, &old);
    if (full) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(h.ReadFile(name), JoinCrLfLines(lines));
      EXPECT_EQ(h.ReadFile("user.dat"), account);
      EXPECT_EQ(h.ReadFile("bank.log"), journal);
      EXPECT_NE(h.Sent().find("The bank could not record that, so nothing was changed."), std::string::npos);
      // ... and the next start finds nothing to hand the BBS.
      EXPECT_TRUE(RecoverHandOvers({"user.dat", "safe.dat", "bank.log", h.dir}, "1", "2026-12-23T11:00:00+00:00")
                      .notes.empty());
      EXPECT_EQ(h.ReadFile(name), JoinCrLfLines(lines));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 5, 0, today, ""));
      EXPECT_NE(h.ReadFile("bank.log").find(" temp=- end="), std::string::npos) << h.ReadFile("bank.log");
      EXPECT_NE(h.ReadFile(name), JoinCrLfLines(lines));
    }
    for (const auto& entry : std::filesystem::directory_iterator(h.dir))
      EXPECT_EQ(entry.path().filename().string().find(".NNNN"), std::string::npos) << entry.path();
  }
}

// A user.dat cut short in the caller's own record: a new empty account over
// the torn tail would have cost him his savings and his loan.
TEST_F(JournalVisit, ATornUserDatStopsTheDoorAndNamesItsLength) {
  const std::string torn = StoredAccount("Jane Roe", 0, 40, today, "") + StoredAccount("John Doe", 5, 30, today, "").substr(0, 81);
  h.WriteFile("user.dat", torn);
  EXPECT_EQ(Visit({"q"}), 1);
  EXPECT_EQ(h.ReadFile("user.dat"), torn);
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find("Lintel: ERROR #  62  in Line 510 "), std::string::npos);
  ASSERT_FALSE(h.systemLog.empty());
  EXPECT_NE(h.systemLog.back().find("user.dat: is 169 bytes long, not a whole number of 88-byte records; nothing was "
                                    "written to it: run hourhoard-admin check"),
            std::string::npos)
      << h.systemLog.back();
  EXPECT_EQ(h.ReadFile("bank.log"), "");
}

// Another node changes the caller's balance while he is at the safe: the
// safe's line carries the balance as it stands when it is written, so a
// replay of the journal keeps the other node's change.
TEST_F(JournalVisit, ASafeLineCarriesTheBalancesOfItsMoment) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, today, ""));
  h.WriteFile("safe.dat", StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5));
  h.Run([this](DoorContext& door) {
    bank.accountRecordNumber = 1;
    bank.account = DecodeAccountRecord(StoredAccount("John Doe", 0, 0, today, ""));
    // The other node's deposit of 10, after this node last read the record.
    h.WriteFile("user.dat", StoredAccount("John Doe", 0, 10, today, ""));
    UpdateSafeRecord(door, [](SafeRecord& record, bool) { return record.jackpot += 5, true; },
                     [&](const SafeRecord& written) {
                       return SafeJournalEntry(door, bank, journal_event::kSafeTry, 5, 0, written);
                     });
  });
  EXPECT_EQ(h.ReadFile("LINTEL.ERR"), "");
  std::vector<std::string> lines = JournalLinesWithoutTime(h.ReadFile("bank.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "1 John Doe safe-try 5 10 0 0 1 jackpot=10");
}

// A door killed after its drop file was renamed: the next start, before
// anything else, completes the caller's record, journals it and tells the
// system log.
TEST_F(JournalVisit, TheNextStartCompletesAHandOverAKilledDoorLeftOpen) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 0, 0, today, ""));
  // Node 2's drop file holds what its door staged: the rename happened.
  std::filesystem::create_directory(h.dir + "/node2");
  h.WriteFile("node2/DOOR.SYS", "as staged\r\n");
  h.WriteFile("bank.log", JournalHeader() +
                              "2026-12-23T09:00:00+00:00\t2\tJohn Doe\thand-over\t10\t10\t0\t10\t1\tid=9.9.9 "
                              "change=deposit savings-before=0 loan-before=0 time-adjust-before=0 drop=" +
                              h.dir + "/node2/DOOR.SYS staged=" + ContentDigest("as staged\r\n") + " temp=" + h.dir +
                              "/node2/.DOOR.SYS.gone00 end=9.9.9\n");
  EXPECT_EQ(Visit({"q"}), 0);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 0, 10, today, ""));
  std::vector<std::string> lines = JournalLinesWithoutTime(h.ReadFile("bank.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "2 John Doe deposit 10 10 0 10 1 handover=ID recovered-by=1");
  bool logged = false;
  for (const std::string& line : h.systemLog)
    logged = logged || line.find("line 2: deposit 10 of John Doe (record 1, node 2): completed, the BBS read it") !=
                           std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
