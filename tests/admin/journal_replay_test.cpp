// replay against the door's own books, and against journals that are not.
#include <filesystem>

#include "admin_fixture.h"
#include "support/shell_command.h"
#include "bank/bank_visit_fixture.h"
#include "books/journal.h"

namespace {

namespace fs = std::filesystem;

// A visit of every operation through the door in-process, then the tool.
class DoorBooks : public BankVisitTest {
 protected:
  // Puts -C with the door's directory ahead of the arguments, so tests can name files relative to
  // it. The error text is not kept; a test that needs it calls RunAdmin itself.
  int Admin(const std::vector<std::string>& args) {
    AdminRun run;
    std::vector<std::string> all = {"-C", h.dir};
    all.insert(all.end(), args.begin(), args.end());
    int code = RunAdmin(run, all);
    out = run.out;
    return code;
  }
  std::string out;
};

TEST_F(DoorBooks, TheJournalAccountsAndReplayAgreeWithUserDat) {
  h.WriteFile("user.dat", StoredAccount("Jane Roe", 0, 4, today, ""));  // from before the journal
  // The first four operations leave savings 10 - 3 = 7 and loan 5 - 2 = 3. The remaining keys
  // visit the safe, which is why John Doe's record ends with today's date twice.
  EXPECT_EQ(Visit({"1", "10\r", "2", "3\r", "3", "5\r", "4", "2\r", "5", "1", "1", "1", "\r", "2", "2", "2", "\r", "3",
                   "3", "3", "\r", "q"}),
            0);
  const std::string userDat = h.ReadFile("user.dat");
  ASSERT_EQ(userDat, StoredAccount("Jane Roe", 0, 4, today, "") + StoredAccount("John Doe", 3, 7, today, today));
  ASSERT_EQ(Admin({"accounts", "--csv"}), 0);
  EXPECT_EQ(out, "record,name,savings,loan\n1,Jane Roe,4,0\n2,John Doe,7,3\n");
  ASSERT_EQ(Admin({"replay", h.dir + "/bank.log"}), 0) << out;
  // An account without journal lines is counted but is no disagreement, so the exit code stays 0.
  // Jane Roe is that account, as her record was written straight to the file.
  EXPECT_EQ(out, "13 lines, 1 account in the journal, 0 disagree with user.dat; 1 account of user.dat has no journal "
                 "lines\n");

  // A balance changed behind the door's back shows, and --write mends it in a copy.
  std::string tampered = userDat;
  // Record 2 starts at 88, and its savings follow the 60-byte name and the 4-byte loan, hence 64.
  tampered.replace(88 + 64, 4, SingleBytes(70));
  h.WriteFile("user.dat", tampered);
  // The exit code tells that the books disagreed, even though a corrected copy was written.
  ASSERT_EQ(Admin({"replay", h.dir + "/bank.log", "--write"}), 1);
  EXPECT_NE(out.find("disagrees: record 2 (John Doe): user.dat has savings 70, loan 3, the journal savings 7, loan 3"),
            std::string::npos)
      << out;
  EXPECT_EQ(h.ReadFile("user.dat"), tampered);
  // The copy equals the file from before the change byte for byte, so replay corrects the balance
  // and takes the dates and the account without journal lines from user.dat.
  EXPECT_EQ(h.ReadFile("user.dat.replayed"), userDat);
}

// A rotated journal replays piece by piece as it does whole: given as
// pieces, oldest first, and by the README's recipe with one, two or three
// pieces (the oldest compressed).
TEST_F(DoorBooks, ARotatedJournalReplaysInPiecesAsItDoesWhole) {
  ASSERT_EQ(Visit({"1", "10\r", "2", "3\r", "3", "5\r", "4", "2\r", "q"}), 0);
  ASSERT_EQ(Admin({"replay", "bank.log"}), 0) << out;
  // The report on the unsplit journal is what each way of replaying the pieces must reproduce
  // exactly, line count included.
  const std::string whole = out;
  const std::vector<std::string> lines = LfLines(h.ReadFile("bank.log"));
  ASSERT_GE(lines.size(), 6u);
  // Joins the lines from up to but not including to, and puts back the line ends that LfLines
  // removed.
  auto piece = [&](size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) text += lines[i] + "\n";
    return text;
  };
  // The shell recipes need the built program; the in-process call cannot stand in a pipe.
  const std::string admin = ShellQuoted(HOURHOARD_ADMIN_BINARY);
  // The version sort in reverse lists bank.log.2.gz, bank.log.1, bank.log, which is oldest first.
  // With -f, zcat passes files that are not compressed through unchanged.
  const std::string pieces = "cd " + ShellQuoted(h.dir) + " && zcat -f $(ls -1vr bank.log*)";
  for (size_t count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    // The recipe's bank.log* would pick up pieces left by the previous round and replay their
    // lines twice. The file bank.log itself is written anew each round.
    for (const char* name : {"bank.log.1", "bank.log.2", "bank.log.2.gz", "all.log"}) fs::remove(fs::path(h.dir) / name);
    std::vector<size_t> cuts = count == 1 ? std::vector<size_t>{0} : count == 2 ? std::vector<size_t>{0, 2}
                                                                                 : std::vector<size_t>{0, 2, 4};
    // The end of the journal closes the last piece. With three pieces the ranges are 0 to 2, 2 to
    // 4 and 4 to the end, so the header line is in the oldest piece alone.
    cuts.push_back(lines.size());
    std::vector<std::string> args = {"replay"};
    for (size_t i = 0; i < count; ++i) {
      // The highest number is the oldest: for three pieces the names run bank.log.2, bank.log.1,
      // bank.log, and the arguments are added in that same order.
      std::string name = i + 1 == count ? "bank.log" : "bank.log." + std::to_string(count - 1 - i);
      h.WriteFile(name, piece(cuts[i], cuts[i + 1]));
      args.push_back(name);
    }
    ASSERT_EQ(Admin(args), 0) << out;
    EXPECT_EQ(out, whole);
    std::string said;
    // Compressed after the in-process replay, which was given the plain name; gzip replaces
    // bank.log.2 with bank.log.2.gz.
    if (count == 3) {
      ASSERT_EQ(RunShellCommand("gzip " + ShellQuoted(h.dir + "/bank.log.2"), said), 0);
    }
    ASSERT_EQ(RunShellCommand(pieces + " >all.log && " + admin + " replay all.log", said), 0) << said;
    EXPECT_EQ(said, whole);
    // The name - makes replay read the journal from its standard input.
    ASSERT_EQ(RunShellCommand(pieces + " | " + admin + " replay -", said), 0) << said;
    EXPECT_EQ(said, whole);
  }
}

// --write names why it could not write.
TEST_F(DoorBooks, AReplayedCopyThatCannotBeWrittenSaysWhy) {
  ASSERT_EQ(Visit({"1", "10\r", "q"}), 0);
  fs::create_directory(fs::path(h.dir) / "user.dat.replayed");
  // With something inside it, the directory can neither be replaced by a file nor removed as an
  // empty one, so writing the copy has to fail.
  fs::create_directory(fs::path(h.dir) / "user.dat.replayed" / "in the way");
  AdminRun run;
  EXPECT_EQ(RunAdmin(run, {"-C", h.dir, "replay", "bank.log", "--write"}), 2);
  EXPECT_NE(run.err.find("cannot write " + h.dir + "/user.dat.replayed: "), std::string::npos) << run.err;
  // A line end right after the file name would mean that the message stops before giving its
  // reason.
  EXPECT_EQ(run.err.find("user.dat.replayed\n"), std::string::npos) << run.err;
}

// Works on hand-written journals and user.dat files, so a test can build states that a visit
// through the door would not leave behind.
class Replay : public AdminTest {
 protected:
  // Encodes one journal line with its line end. Savings and loan are the balances after the event,
  // so Line("deposit", 10, 10, 0) is a deposit of 10 into an empty account. Savings come first
  // here, while StoredAccount takes the loan first. The fixed time is where the date 12-23-2026 of
  // added accounts comes from.
  static std::string Line(const std::string& event, float amount, float savings, float loan, int record = 1,
                          const std::string& name = "John Doe") {
    JournalEntry entry;
    entry.time = "2026-12-23T10:00:00+00:00";
    entry.node = "1";
    entry.name = name;
    entry.event = event;
    entry.amount = amount;
    entry.savings = savings;
    entry.loan = loan;
    entry.timeAdjust = 0;
    entry.record = record;
    return EncodeJournalLine(entry);
  }
};

TEST_F(Replay, BadLinesAreReportedAndPassedOverAndALostLineShows) {
  Write("user.dat", StoredAccount("John Doe", 0, 15, "", ""));
  const std::string journal = JournalHeader() + Line("new-account", 0, 0, 0) + Line("deposit", 10, 10, 0) +
                              "some foreign line\n" + std::string("\0\xff\x1b[2J\n", 7) +
                              Line("lottery", 1000, 1000, 0) +
                              // a deposit of 5 is missing here
                              Line("deposit", 5, 20, 0).substr(0, 0) + Line("withdraw", 5, 15, 0) +
                              Line("deposit", 7, 22, 0).substr(0, 30);
  Write("bank.log", journal);
  EXPECT_EQ(Admin({"replay", PathOf("bank.log")}), 1);
  EXPECT_EQ(out,
            "journal line 4: not a journal line, passed over\n"
            "journal line 5: not a journal line, passed over\n"
            "journal line 6: unknown event lottery, passed over\n"
            "journal line 8: torn (no line end), passed over\n"
            "journal line 7: withdraw 5 of record 1 (John Doe) leaves savings 15, loan 0, but line 3 left savings 10, "
            "loan 0\n"
            "8 lines, 1 account in the journal, 0 disagree with user.dat\n");
  EXPECT_EQ(Read("bank.log"), journal);
  EXPECT_FALSE(fs::exists(PathOf("user.dat.replayed")));
}

TEST_F(Replay, WriteAddsAccountsTheFileLacksAndLeavesRenamedOnesAlone) {
  Write("user.dat", StoredAccount("John Doe", 0, 1, "01-01-2026", "") + StoredAccount("Someone Else", 0, 0, "", ""));
  // Record 1 has another balance than user.dat, record 2 another name, record 3 comes right after
  // the file's end, and record 9 lies beyond a gap.
  Write("bank.log", JournalHeader() + Line("admin-set", 0, 9, 0) + Line("new-account", 0, 0, 0, 2, "Ann") +
                        Line("new-account", 0, 0, 0, 3, "Bo") + Line("borrow", 4, 0, 4, 3, "Bo") +
                        Line("new-account", 0, 0, 0, 9, "Far Away"));
  EXPECT_EQ(Admin({"replay", PathOf("bank.log"), "--write"}), 1);
  // John Doe gets his 9 and keeps his date. Bo is added as record 3 with the journal's date.
  // Record 2 is not overwritten, since the file says it belongs to someone else.
  EXPECT_EQ(Read("user.dat.replayed"), StoredAccount("John Doe", 0, 9, "01-01-2026", "") +
                                           StoredAccount("Someone Else", 0, 0, "", "") +
                                           StoredAccount("Bo", 4, 0, "12-23-2026", ""));
  EXPECT_NE(out.find("  record 2 (Ann): left as it is, user.dat names it Someone Else\n"), std::string::npos) << out;
  // Adding record 9 would need records 4 to 8 in between, of which the journal knows nothing. The
  // end is given as 3 because Bo has been added by then.
  EXPECT_NE(out.find("  record 9 (Far Away): left out, user.dat ends at record 3\n"), std::string::npos) << out;
}

// A torn user.dat made the door start a caller's account again at zero:
// the journal knew his name, and replay must not take the fresh start as true.
TEST_F(Replay, ANewAccountForANameTheJournalHoldsIsALostLineAndWriteRefuses) {
  // The file agrees with the last journal line, both at zero, so comparing final balances alone
  // would miss the lost 30.
  Write("user.dat", StoredAccount("John Doe", 0, 0, "", ""));
  Write("bank.log", JournalHeader() + Line("new-account", 0, 0, 0) + Line("deposit", 30, 30, 0) +
                        Line("new-account", 0, 0, 0));
  EXPECT_EQ(Admin({"replay", "bank.log", "--write"}), 1);
  EXPECT_NE(out.find("journal line 4: new-account record 1 (John Doe), but the journal holds that name as record 1 "
                     "with savings 30, loan 0 (line 3)\n"),
            std::string::npos)
      << out;
  // Writing here would make the fresh start at zero look confirmed, so replay refuses even though
  // --write was given.
  EXPECT_NE(out.find("not written: the journal disagrees with itself"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(PathOf("user.dat.replayed")));
}

// A door killed after writing the record of a borrow of 10 and before its
// closing line: node 2 deposits 5 into the record as the killed door left
// it, and the next start closes the hand-over after that deposit.
TEST_F(Replay, AHandOverClosedAfterAnotherNodesLineCountsOnce) {
  // Replaces the line end with the detail and a new line end. This works because Line leaves the
  // detail empty and it is the last field of a line.
  auto withDetail = [](const std::string& line, const std::string& detail) {
    return line.substr(0, line.size() - 1) + detail + "\n";
  };
  const std::string intent =
      withDetail(Line("hand-over", 10, 0, 10), "id=7.1.1 change=borrow savings-before=0 loan-before=0");
  const std::string start = JournalHeader() + Line("new-account", 0, 0, 0) + intent;
  struct Case {
    const char* what;
    std::string rest;
    const char* gap;  // "" when the journal follows
  } cases[] = {
      {"node 2's deposit holds the borrow, the closing line adds nothing",
       Line("deposit", 5, 5, 10) + withDetail(Line("borrow", 10, 5, 10), "handover=7.1.1 recovered-by=1"), ""},
      {"closed first, then node 2's deposit", withDetail(Line("borrow", 10, 0, 10), "handover=7.1.1") +
                                                  Line("deposit", 5, 5, 10), ""},
      {"recovery added the borrow after node 2's deposit without it",
       Line("deposit", 5, 5, 0) + withDetail(Line("borrow", 10, 5, 10), "handover=7.1.1 recovered-by=1"), ""},
      {"a closing line that adds nothing with no line since the intent",
       withDetail(Line("borrow", 10, 0, 0), "handover=7.1.1"),
       "journal line 4: borrow 10 of record 1 (John Doe) leaves savings 0, loan 0, but line 2 left savings 0, loan 0\n"},
      {"undone, yet node 2's deposit shows it",
       withDetail(Line("hand-over-undone", 10, 0, 0), "handover=7.1.1") + Line("deposit", 5, 5, 10),
       "journal line 5: deposit 5 of record 1 (John Doe) leaves savings 5, loan 10, but line 2 left savings 0, loan 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bank.log", start + c.rest);
    // There is no user.dat to compare with, so the exit code says nothing about the gaps and just
    // the output is examined.
    Admin({"replay", PathOf("bank.log")});
    // The words "but line" are part of the message about a gap, so their absence means that the
    // lines follow from each other.
    if (std::string(c.gap).empty()) EXPECT_EQ(out.find("but line"), std::string::npos) << out;
    else EXPECT_EQ(out.rfind(c.gap, 0), 0u) << out;
  }
}

TEST_F(Replay, AFileWithNoJournalLineIsRefused) {
  Write("user.dat", "");
  // An empty file, a bare header and foreign text all give replay nothing to compare, and
  // reporting 0 disagreements for them would read as good news.
  for (const std::string& notAJournal : {std::string(), JournalHeader(), std::string("PK\x03\x04 some archive\n")}) {
    Write("other.txt", notAJournal);
    EXPECT_EQ(Admin({"replay", "other.txt"}), 2);
    EXPECT_NE(err.find("other.txt holds no journal line"), std::string::npos) << err;
  }
}

// A journal of any bytes at all never crashes the replay and changes no file.
TEST_F(Replay, AnyBytesAtAllAreReportedAndLeftAlone) {
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  // Pieces of a well-formed line are mixed in so that many lines come close to valid and get past
  // the first checks of the parser.
  const std::string good = Line("deposit", 10, 10, 0);
  for (int round = 0; round < 200; ++round) {
    std::string journal;
    while (journal.size() < 400) {
      std::string piece = next() % 2 ? good : std::string(next() % 40, '\0');
      // Overwriting some of the bytes damages fields, separators and line ends alike, so lines
      // also run into each other.
      for (char& c : piece)
        if (next() % 8 == 0) c = static_cast<char>(next() >> 16);
      journal += piece;
    }
    Write("bank.log", journal);
    // The start of the journal serves as user.dat, 0 to 199 bytes long: at most two whole records
    // and a torn tail, with contents unrelated to accounts.
    Write("user.dat", journal.substr(0, next() % 200));
    int code = Admin({"replay", PathOf("bank.log")});
    // Code 2 is accepted just when the damage has left no usable journal line; any other failure
    // to run counts against the tool.
    EXPECT_TRUE(code == 0 || code == 1 || (code == 2 && err.find("holds no journal line") != std::string::npos)) << err;
    ASSERT_EQ(Read("bank.log"), journal);
    for (char c : out) ASSERT_FALSE(c != '\n' && static_cast<unsigned char>(c) < 0x20) << out;
  }
}

}  // namespace
