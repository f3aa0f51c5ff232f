// Settling a hand-over a killed door left open: by what the drop file and
// its temporary hold, never by what a journal line merely names; the same
// outcome when it is settled a second time (a kill during recovery); and a
// change another node's line shows in the record is not added again.
#include "books/hand_over_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "books/bank_files_fixture.h"
#include "books/journal.h"
#include "platform/dos_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kStaged = "the drop file as staged\r\n";
const std::string kOldDropFile = "the drop file as the BBS wrote it\r\n";

class HandOverRecovery : public BankFilesTest {
 protected:
  void SetUp() override {
    BankFilesTest::SetUp();
    fs::create_directory(dir / "node1");
    Write("node1/DOOR.SYS", kOldDropFile);
  }

  // Words naming node 1's drop file, what was staged for it and its temporary.
  std::string Files(const std::string& temp, const std::string& drop = "") const {
    return DetailWord("drop", drop.empty() ? PathOf("node1/DOOR.SYS") : drop) + " staged=" + ContentDigest(kStaged) +
           " " + DetailWord("temp", temp);
  }

  // The intent of node 2's deposit of 10 (savings 20 -> 30) with `files`.
  static JournalEntry Intent(const std::string& files, const std::string& id = "77.1.1", float before = 20) {
    JournalEntry entry;
    entry.time = "2026-12-23T10:00:00+00:00";
    entry.node = "2";
    entry.name = "John Doe";
    entry.event = journal_event::kHandOver;
    entry.amount = 10;
    entry.savings = before + 10;
    entry.timeAdjust = 10;
    entry.record = 1;
    entry.detail = "id=" + id + " change=deposit savings-before=" + JournalNumber(before) +
                   " loan-before=0 time-adjust-before=0" + (files.empty() ? "" : " " + files) + " end=" + id;
    return entry;
  }

  Recovery Recover() {
    return RecoverHandOvers({PathOf("user.dat"), PathOf("safe.dat"), PathOf("bank.log"), dir.string()}, "3",
                            "2026-12-23T11:00:00+00:00");
  }

  Recovery Look() { return OpenHandOvers({PathOf("user.dat"), PathOf("safe.dat"), PathOf("bank.log"), dir.string()}); }

  std::string LastLine() {
    std::string journal = Read("bank.log");
    size_t end = journal.rfind('\n', journal.size() - 2);
    return journal.substr(end + 1);
  }
};

TEST_F(HandOverRecovery, ATemporaryStillThereMeansTheBbsNeverSawItAndTheChangeIsUndone) {
  std::string temp = PathOf("node1/.DOOR.SYS.abc123");
  Write("node1/.DOOR.SYS.abc123", kStaged);
  Write("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  Write("bank.log", JournalHeader() + EncodeJournalLine(Intent(Files(temp))));
  for (int round = 0; round < 2; ++round) {
    Recovery recovery = Recover();
    EXPECT_EQ(recovery.error, 0);
    EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 20, "", ""));
    EXPECT_EQ(Read("node1/DOOR.SYS"), kOldDropFile);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_NE(LastLine().find("\t2\tJohn Doe\thand-over-undone\t10\t20\t0\t0\t1\thandover=77.1.1 recovered-by=3\n"),
              std::string::npos)
        << LastLine();
    EXPECT_EQ(recovery.notes.size(), round == 0 ? 1u : 0u);
  }
}

TEST_F(HandOverRecovery, TheDropFileHoldingWhatWasStagedMeansTheBbsReadItAndTheRecordIsCompletedOnce) {
  Write("node1/DOOR.SYS", kStaged);
  Write("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  std::string intent = JournalHeader() + EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.renamd"))));
  Write("bank.log", intent);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Recover().error, 0);
    EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 30, "", ""));
    EXPECT_NE(LastLine().find("\tdeposit\t10\t30\t0\t10\t1\thandover=77.1.1 recovered-by=3\n"), std::string::npos)
        << LastLine();
  }
  // A record the killed door had written already is not counted twice.
  Write("bank.log", intent);
  EXPECT_EQ(Recover().error, 0);
  EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 30, "", ""));
}

// Lines a hostile user could append to bank.log, or bad luck could leave:
// none of them moves a minute or touches a file it names.
TEST_F(HandOverRecovery, AForgedOrDamagedLineLeavesEveryFileAndBalanceAsItWas) {
  fs::create_directory(dir / "elsewhere");
  Write("elsewhere/victim", "someone's file");
  Write("elsewhere/.DOOR.SYS.abc123", kStaged);
  Write("node1/.DOOR.SYS.lookal", "not what was staged");
  fs::create_symlink(PathOf("user.dat"), PathOf("node1/.DOOR.SYS.link00"));
  std::string torn = EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.abc123"))));
  torn = torn.substr(0, torn.size() - 6) + "\n";  // "end=77.1.1" cut inside
  struct Case {
    const char* what;
    std::string line;
    const char* said;  // in check's note
  };
  const std::vector<Case> cases = {
      {"a temporary outside the drop file's directory", EncodeJournalLine(Intent(Files(PathOf("elsewhere/.DOOR.SYS.abc123")))),
       "forged or damaged"},
      {"a file outside the directory", EncodeJournalLine(Intent(Files(PathOf("elsewhere/victim")))), "forged or damaged"},
      {"a relative path", EncodeJournalLine(Intent(Files("../elsewhere/victim"))), "forged or damaged"},
      {"a relative path to the bank's own file", EncodeJournalLine(Intent(Files("user.dat"))), "forged or damaged"},
      {"the bank's user.dat", EncodeJournalLine(Intent(Files(PathOf("user.dat")))), "forged or damaged"},
      {"the journal", EncodeJournalLine(Intent(Files(PathOf("bank.log")))), "forged or damaged"},
      {"the drop file itself", EncodeJournalLine(Intent(Files(PathOf("node1/DOOR.SYS")))), "forged or damaged"},
      {"user.dat as the drop file, with its digest",
       EncodeJournalLine(Intent(DetailWord("drop", PathOf("user.dat")) + " staged=" +
                                ContentDigest(StoredAccount("John Doe", 0, 20, "", "")) + " temp=-")),
       "forged or damaged"},
      {"a link by the door's pattern", EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.link00")))),
       "forged or damaged"},
      {"a temporary holding something else", EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.lookal")))),
       "forged or damaged"},
      {"an older door's line naming user.dat",
       "2026-12-23T10:00:00+00:00\t2\tJohn Doe\thand-over\t10\t32767\t0\t10\t1\tid=8.8.8 change=deposit "
       "savings-before=20 loan-before=0 temp=" + PathOf("user.dat") + "\n",
       "forged or damaged"},
      {"a torn line", torn, "forged or damaged"},
      {"a missing temporary", EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.gone00")))), "cannot tell"},
      {"no temporary at all, as an older door wrote it",
       "2026-12-23T10:00:00+00:00\t2\tJohn Doe\thand-over\t32747\t32767\t0\t10\t1\tid=8.8.8 change=deposit "
       "savings-before=20 loan-before=0 time-adjust-before=0\n",
       "cannot tell"},
  };
  const std::string account = StoredAccount("John Doe", 0, 20, "", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("user.dat", account);
    std::string journal = JournalHeader() + c.line;
    Write("bank.log", journal);
    Recovery looked = Look();
    ASSERT_EQ(looked.notes.size(), 1u);
    EXPECT_NE(looked.notes[0].find(c.said), std::string::npos) << looked.notes[0];
    for (int round = 0; round < 2; ++round) {
      Recovery recovery = Recover();
      EXPECT_EQ(recovery.error, 0);
      ASSERT_EQ(recovery.notes.size(), 1u);
      EXPECT_NE(recovery.notes[0].find("left open"), std::string::npos) << recovery.notes[0];
      EXPECT_EQ(recovery.leftOpen, 1u);
    }
    EXPECT_EQ(Read("user.dat"), account);
    EXPECT_EQ(Read("bank.log"), journal);
    EXPECT_EQ(Read("node1/DOOR.SYS"), kOldDropFile);
    EXPECT_EQ(Read("elsewhere/victim"), "someone's file");
    EXPECT_EQ(Read("elsewhere/.DOOR.SYS.abc123"), kStaged);
    EXPECT_EQ(Read("node1/.DOOR.SYS.lookal"), "not what was staged");
    EXPECT_TRUE(fs::is_symlink(dir / "node1/.DOOR.SYS.link00"));
  }
}

// A line cut off at the end of the journal by a power cut is never read as an intent.
TEST_F(HandOverRecovery, AnIntentWithoutItsLineEndIsNeverActedOn) {
  Write("node1/.DOOR.SYS.abc123", kStaged);
  Write("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  std::string line = EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.abc123"))));
  Write("bank.log", JournalHeader() + line.substr(0, line.size() - 1));
  EXPECT_TRUE(Recover().notes.empty());
  EXPECT_TRUE(fs::exists(dir / "node1/.DOOR.SYS.abc123"));
  EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 20, "", ""));
}

// Node 2's door was killed after the rename; node 4 then deposited 5 more
// for the same caller. Node 4's intent says what it found in the record,
// and so whether node 2's door had written it before it died.
TEST_F(HandOverRecovery, AChangeAnotherNodesLineFoundInTheRecordIsNotCountedAgain) {
  Write("node1/DOOR.SYS", kStaged);
  struct Case {
    const char* what;
    float nodeFourFound;  // the savings node 4's intent saw
    float record;         // as node 4 left it
    float settled;        // once node 2's change is settled
  };
  for (const Case& c : {Case{"node 2 had written the record", 30, 35, 35},
                        Case{"node 2 had not written the record", 20, 25, 35}}) {
    SCOPED_TRACE(c.what);
    Write("user.dat", StoredAccount("John Doe", 0, c.record, "", ""));
    JournalEntry later = Intent("drop=none", "99.4.1", c.nodeFourFound);
    later.node = "4";
    later.amount = 5;
    later.savings = c.nodeFourFound + 5;
    JournalEntry closing = later;
    closing.event = journal_event::kDeposit;
    closing.detail = "handover=99.4.1";
    Write("bank.log", JournalHeader() + EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.renamd")))) +
                          EncodeJournalLine(later) + EncodeJournalLine(closing));
    for (int round = 0; round < 2; ++round) {
      Recovery recovery = Recover();
      EXPECT_EQ(recovery.error, 0);
      EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, c.settled, "", ""));
    }
    EXPECT_NE(LastLine().find("\tdeposit\t10\t35\t0\t10\t1\thandover=77.1.1 recovered-by=3\n"), std::string::npos)
        << LastLine();
  }
}

// The record holds neither what the intent found nor what it left, and no
// line says why: recovery does not guess.
TEST_F(HandOverRecovery, ARecordNoLineExplainsIsLeftAsItIs) {
  Write("node1/DOOR.SYS", kStaged);
  Write("user.dat", StoredAccount("John Doe", 0, 23, "", ""));
  std::string journal = JournalHeader() + EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.renamd"))));
  Write("bank.log", journal);
  Recovery recovery = Recover();
  ASSERT_EQ(recovery.notes.size(), 1u);
  EXPECT_NE(recovery.notes[0].find("left open"), std::string::npos) << recovery.notes[0];
  EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 23, "", ""));
  EXPECT_EQ(Read("bank.log"), journal);
}

// What recovery cannot tell, the sysop decides: once he has set the account
// by hand, the intent is closed and moves nothing more.
TEST_F(HandOverRecovery, AnIntentLeftOpenIsClosedByTheSysopsSetOfTheAccount) {
  Write("user.dat", StoredAccount("John Doe", 0, 25, "", ""));
  JournalEntry set = Intent("");
  set.event = journal_event::kAdminSet;
  set.node = "admin";
  set.savings = 25;
  set.timeAdjust.reset();
  set.detail = "was-savings=20 was-loan=0";
  Write("bank.log", JournalHeader() + EncodeJournalLine(Intent(Files(PathOf("node1/.DOOR.SYS.gone00")))) +
                        EncodeJournalLine(set));
  Recovery recovery = Recover();
  ASSERT_EQ(recovery.notes.size(), 1u);
  EXPECT_NE(recovery.notes[0].find("closed, the sysop set the account by hand at line 3"), std::string::npos)
      << recovery.notes[0];
  EXPECT_EQ(recovery.leftOpen, 0u);
  EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 25, "", ""));
  EXPECT_NE(LastLine().find("\thand-over-undone\t10\t25\t0\t-\t1\thandover=77.1.1 recovered-by=3 set-by-sysop=3\n"),
            std::string::npos)
      << LastLine();
  EXPECT_TRUE(Recover().notes.empty());
}

}  // namespace
