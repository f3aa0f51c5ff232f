// The admin tool's commands on accounts and on the safe, and its errors.
#include <filesystem>

#include "admin_fixture.h"
#include "books/journal.h"

namespace {

// Drives the admin tool in-process through its account, safe, error and help paths, and compares
// printed text, exit codes and file bytes with exact expectations. Four accounts are stored before
// each test, so the record numbers and balances expected below follow from their order in SetUp.
// Each Admin call replaces out and err, so a test has to look at them before its next call. File
// changes add up within a test: journal line counts include the header line and whatever the
// earlier commands appended.
class AdminTool : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // StoredAccount takes the loan before the savings, so John Doe has savings 10 and loan 0. The
    // records cover a plain name, a control byte with a fractional balance, a name that fills all
    // 60 bytes, and CP437 text with a comma and quotes. The second name's literal is split after
    // \x01 because B, a and d are hex digits and would be read into the escape.
    Write("user.dat", StoredAccount("John Doe", 0, 10, "01-02-2026", "") +
                          StoredAccount("Ann\x01" "Bad", 5, 2.5f, "01-02-2026", "") +
                          StoredAccount(std::string(60, 'L'), 30, 0, "01-02-2026", "12-22-2026") +
                          StoredAccount("M\x81ller, \"Q\"", 1, 40, "", ""));
  }
};

TEST_F(AdminTool, AccountsListsEveryAccountInEachFormat) {
  ASSERT_EQ(Admin({"accounts"}), 0) << err;
  std::vector<std::string> table = LfLines(out);
  ASSERT_EQ(table.size(), 5u);
  // The name column is 60 characters wide, so "name" is followed by 56 spaces. The escaped
  // Ann\x01Bad counts as the 10 characters printed, leaving 50.
  EXPECT_EQ(table[0], "record  name" + std::string(56, ' ') + "  savings     loan");
  EXPECT_EQ(table[1], "     1  John Doe" + std::string(52, ' ') + "       10        0");
  EXPECT_EQ(table[2], "     2  Ann\\x01Bad" + std::string(50, ' ') + "      2.5        5");
  EXPECT_EQ(table[3], "     3  " + std::string(60, 'L') + "        0       30");
  // Padding counts characters, not bytes: the name is 11 characters, hence 49 spaces, although ü
  // takes two bytes in UTF-8.
  EXPECT_EQ(table[4], "     4  Müller, \"Q\"" + std::string(49, ' ') + "       40        1");

  // Sorting by savings puts the largest first: 40, 10, 2.5, 0. The CSV quotes a name that holds a
  // comma or quote and doubles the quotes inside it.
  ASSERT_EQ(Admin({"accounts", "--sort", "savings", "--csv"}), 0);
  EXPECT_EQ(out, "record,name,savings,loan\n"
                 "4,\"Müller, \"\"Q\"\"\",40,1\n"
                 "1,John Doe,10,0\n"
                 "2,Ann\\x01Bad,2.5,5\n"
                 "3," + std::string(60, 'L') + ",0,30\n");
  ASSERT_EQ(Admin({"accounts", "--sort", "name", "--json"}), 0);
  EXPECT_EQ(out, "[\n"
                 "  {\"record\": 2, \"name\": \"Ann\\u0001Bad\", \"savings\": 2.5, \"loan\": 5},\n"
                 "  {\"record\": 1, \"name\": \"John Doe\", \"savings\": 10, \"loan\": 0},\n"
                 "  {\"record\": 3, \"name\": \"" + std::string(60, 'L') + "\", \"savings\": 0, \"loan\": 30},\n"
                 "  {\"record\": 4, \"name\": \"Müller, \\\"Q\\\"\", \"savings\": 40, \"loan\": 1}\n"
                 "]\n");
}

TEST_F(AdminTool, ShowFindsALongNameByItsFirstSixtyCharactersWithItsJournalLines) {
  JournalEntry mine;
  mine.time = "2026-12-22T09:00:00+00:00";
  mine.node = "2";
  mine.name = std::string(60, 'L');
  mine.event = journal_event::kBorrow;
  mine.amount = 30;
  mine.loan = 30;
  mine.timeAdjust = -30;
  mine.record = 3;
  // The second entry differs in name and record alone, so the exact comparison of out fails if
  // show lets another account's lines through.
  JournalEntry other = mine;
  other.name = "John Doe";
  other.record = 1;
  ASSERT_EQ(AppendJournal(PathOf("bank.log"), mine), 0);
  ASSERT_EQ(AppendJournal(PathOf("bank.log"), other), 0);
  // 75 letters are typed but the record holds 60, so the lookup has to cut the typed name to the
  // stored length before comparing.
  ASSERT_EQ(Admin({"show", std::string(75, 'L')}), 0) << err;
  EXPECT_EQ(out, "record 3: " + std::string(60, 'L') + "\n"
                 "  savings    0\n"
                 "  loan       30\n"
                 "  opened     01-02-2026\n"
                 "  last safe  12-22-2026\n"
                 "journal " + PathOf("bank.log") + ":\n"
                 "  2026-12-22T09:00:00+00:00  node 2  borrow  amount 30  savings 0  loan 30  timeAdjust -30\n");
}

TEST_F(AdminTool, SetChangesOneAccountAndJournalsItAsAnAdminChange) {
  ASSERT_EQ(Admin({"set", "John Doe", "--savings", "25"}), 0) << err;
  EXPECT_EQ(out, "record 1 John Doe: savings 10 -> 25, loan 0 -> 0\n");
  // A record is 88 bytes, so this compares the whole first account: the loan and both dates must
  // survive a change of savings.
  EXPECT_EQ(Read("user.dat").substr(0, 88), StoredAccount("John Doe", 0, 25, "01-02-2026", ""));
  std::vector<std::string> journal = LfLines(Read("bank.log"));
  // The first line is the journal's header, the second is the change.
  ASSERT_EQ(journal.size(), 2u);
  JournalLine line = ParseJournalLine(journal[1]);
  EXPECT_EQ(line.kind, JournalLineKind::entry);
  EXPECT_EQ(line.entry.node, "admin");
  EXPECT_EQ(line.entry.event, "admin-set");
  EXPECT_EQ(line.entry.savings, 25);
  EXPECT_FALSE(line.entry.timeAdjust);
  // The entry carries the new balances in its fields and the old ones in its detail, so a change
  // can be traced back by hand.
  EXPECT_EQ(line.entry.detail, "was-savings=10 was-loan=0");
  // The options work in either order, and 0 is a valid balance: the lower end of the range, not a
  // missing value.
  ASSERT_EQ(Admin({"set", "John Doe", "--loan", "7", "--savings", "0"}), 0) << err;
  EXPECT_EQ(Read("user.dat").substr(0, 88), StoredAccount("John Doe", 7, 0, "01-02-2026", ""));
}

// The tool prints stored CP437 names as UTF-8, and takes them back the way
// the sysop types them: in UTF-8, or as the CP437 bytes themselves.
TEST_F(AdminTool, NamesAreTakenAsTheSysopTypesThem) {
  // In CP437 the byte 0x82 is é and 0x81 is ü.
  const std::string stored = "Jos\x82 M\x81ller";
  Write("user.dat", StoredAccount("John Doe", 0, 10, "01-02-2026", "") + StoredAccount(stored, 0, 5, "01-02-2026", ""));
  for (const std::string& typed : {std::string("José Müller"), stored}) {
    ASSERT_EQ(Admin({"show", typed}), 0) << err;
    EXPECT_EQ(out.substr(0, out.find('\n')), "record 2: José Müller");
  }
  // Typed in UTF-8, yet the record must keep its CP437 bytes; writing the typed form back would
  // make it a different name to the door.
  ASSERT_EQ(Admin({"set", "José Müller", "--savings", "9"}), 0) << err;
  EXPECT_EQ(out, "record 2 José Müller: savings 5 -> 9, loan 0 -> 0\n");
  EXPECT_EQ(Read("user.dat").substr(88, 88), StoredAccount(stored, 0, 9, "01-02-2026", ""));
  // Show must find the line that set has just journaled, so both have to agree on the form of the
  // name in the journal.
  ASSERT_EQ(Admin({"show", "José Müller"}), 0) << err;
  EXPECT_NE(out.find("admin-set"), std::string::npos) << out;
  EXPECT_EQ(Admin({"show", "Zoë"}), 2);
  EXPECT_NE(err.find("show: no account named Zoë"), std::string::npos) << err;
}

TEST_F(AdminTool, SafeShowsItsStateButNeverItsCombination) {
  Write("safe.dat", StoredSafe(4, 0, 7, "Jane Roe", "12-22-2026", 15));
  ASSERT_EQ(Admin({"safe"}), 0) << err;
  EXPECT_EQ(out, "jackpot      15 minutes\nlast winner  Jane Roe on 12-22-2026\ncombination  set\n");
  // The full comparison shows that a new jackpot leaves the combination, the winner and the date
  // as they were.
  ASSERT_EQ(Admin({"safe", "--jackpot", "30"}), 0) << err;
  EXPECT_EQ(Read("safe.dat"), StoredSafe(4, 0, 7, "Jane Roe", "12-22-2026", 30));
  ASSERT_EQ(Admin({"safe", "--new-combination"}), 0) << err;
  // The combination takes the first 12 bytes, three digits of four bytes each. They are left out
  // here, and the rest must be unchanged.
  EXPECT_EQ(Read("safe.dat").substr(12), StoredSafe(4, 0, 7, "Jane Roe", "12-22-2026", 30).substr(12));
  std::vector<std::string> journal = LfLines(Read("bank.log"));
  // A header and two changes: the plain safe command before them only reads and adds no line.
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(ParseJournalLine(journal[1]).entry.event, "admin-jackpot");
  EXPECT_EQ(ParseJournalLine(journal[1]).entry.detail, "jackpot=30");
  EXPECT_EQ(ParseJournalLine(journal[2]).entry.event, "admin-combination");
  // The detail says that the combination is new but not what it is, since the journal is readable
  // text.
  EXPECT_EQ(ParseJournalLine(journal[2]).entry.detail, "jackpot=30 combination=new");
  // One minute is printed in the singular, both in the message about the change and in the state
  // that follows it.
  ASSERT_EQ(Admin({"safe", "--jackpot", "1"}), 0) << err;
  EXPECT_EQ(out.substr(0, out.find('\n')), "the safe now holds 1 minute");
  EXPECT_NE(out.find("\njackpot      1 minute\n"), std::string::npos) << out;

  std::filesystem::remove(PathOf("safe.dat"));
  // A missing safe is a normal state and exits with 0. Looking at it must not create the file.
  ASSERT_EQ(Admin({"safe"}), 0);
  EXPECT_EQ(out, "no safe yet (there is no safe.dat): the next visitor opens a new one with 5 minutes\n");
  EXPECT_FALSE(std::filesystem::exists(PathOf("safe.dat")));
}

TEST_F(AdminTool, BadRequestsAreToldClearlyAndChangeNoFile) {
  const std::string userDat = Read("user.dat");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"frobnicate"}, "unknown command: frobnicate"},
      {{"--verbose", "accounts"}, "unknown option: --verbose"},
      {{"accounts", "--sort", "age"}, "unknown sort key: age"},
      {{"show", "Nobody Here"}, "show: no account named Nobody Here"},
      {{"show"}, "show: give one NAME"},
      {{"set", "Nobody Here", "--savings", "1"}, "set: no account named Nobody Here"},
      {{"set", "John Doe"}, "set: give --savings N, --loan N or both"},
      {{"set", "John Doe", "--savings", "-1"}, "--savings needs a whole number of minutes from 0 to 32767"},
      {{"set", "John Doe", "--loan", "40000"}, "--loan needs a whole number"},
      {{"set", "John Doe", "--savings", "1.5"}, "--savings needs a whole number"},
      {{"set", "John Doe", "--savings"}, "--savings needs a whole number"},
      {{"safe", "--jackpot", "lots"}, "--jackpot needs a whole number"},
      {{"check", "--fix"}, "check: unknown argument: --fix"},
      {{"replay"}, "replay: give the JOURNAL"},
      {{"replay", PathOf("no-such.log")}, "cannot read " + PathOf("no-such.log") + ": No such file or directory"},
  };
  // Exit code 2 means the request could not be carried out, as opposed to 1, which check and
  // replay return for findings. Each expected error is a fragment of the message.
  for (const Case& c : cases) {
    EXPECT_EQ(Admin(c.args), 2) << c.args[0];
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  // Admin would put its own -C first, so this case calls RunAdmin directly with a directory that
  // does not exist.
  AdminRun run;
  EXPECT_EQ(RunAdmin(run, {"-C", PathOf("missing"), "accounts"}), 2);
  EXPECT_EQ(run.err, "hourhoard-admin: cannot use the directory " + PathOf("missing") + ": No such file or directory\n");
  EXPECT_EQ(Read("user.dat"), userDat);
  // SetUp writes user.dat alone, so either file existing here would mean that a refused set or
  // safe command had already written something.
  EXPECT_FALSE(std::filesystem::exists(PathOf("bank.log")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("safe.dat")));
}

TEST_F(AdminTool, AnUnreadableFileIsNamedWithItsReason) {
  std::filesystem::remove(PathOf("user.dat"));
  // A directory in the file's place makes reading fail for root too, whom file permissions would
  // not stop.
  std::filesystem::create_directory(PathOf("user.dat"));
  EXPECT_EQ(Admin({"accounts"}), 2);
  EXPECT_EQ(err.find("hourhoard-admin: cannot read " + PathOf("user.dat") + ": "), 0u) << err;
}

TEST_F(AdminTool, TheToolAndEveryCommandHaveHelp) {
  for (const char* command : {"accounts", "show", "set", "safe", "check", "replay"}) {
    EXPECT_EQ(Admin({command, "--help"}), 0);
    // Position 0 means that the usage line opens the output, with nothing printed ahead of it.
    EXPECT_EQ(out.find(std::string("usage: hourhoard-admin [-C DIR] ") + command), 0u) << out;
  }
  EXPECT_EQ(Admin({"--help"}), 0);
  EXPECT_EQ(out.find("usage: hourhoard-admin [-C DIR] COMMAND"), 0u);
}

}  // namespace
