// Settling a hand-over a killed door left open: by whether its temporary is
// still there, and the same outcome when it is settled a second time (a
// kill during recovery).
#include "books/hand_over_recovery.h"

#include <gtest/gtest.h>

#include "books/bank_files_fixture.h"
#include "books/journal.h"

namespace {

class HandOverRecovery : public BankFilesTest {
 protected:
  // The intent of a deposit of 10 (savings 20 -> 30) whose temporary is `temp`.
  JournalEntry Intent(const std::string& temp) {
    JournalEntry entry;
    entry.time = "2026-12-23T10:00:00+00:00";
    entry.node = "2";
    entry.name = "John Doe";
    entry.event = journal_event::kHandOver;
    entry.amount = 10;
    entry.savings = 30;
    entry.timeAdjust = 10;
    entry.record = 1;
    entry.detail = "id=77.1.1 change=deposit savings-before=20 loan-before=0 time-adjust-before=0 " +
                   DetailWord("temp", temp);
    return entry;
  }

  Recovery Recover() {
    return RecoverHandOvers({PathOf("user.dat"), PathOf("safe.dat"), PathOf("bank.log")}, "3",
                            "2026-12-23T11:00:00+00:00");
  }

  std::string LastLine() {
    std::string journal = Read("bank.log");
    size_t end = journal.rfind('\n', journal.size() - 2);
    return journal.substr(end + 1);
  }
};

TEST_F(HandOverRecovery, ATemporaryStillThereMeansTheBbsNeverSawItAndTheChangeIsUndone) {
  std::string temp = PathOf("node 2/.DOOR.SYS.abc123");
  std::filesystem::create_directory(dir / "node 2");
  Write("node 2/.DOOR.SYS.abc123", "new drop file");
  Write("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  Write("bank.log", JournalHeader() + EncodeJournalLine(Intent(temp)));
  for (int round = 0; round < 2; ++round) {
    Recovery recovery = Recover();
    EXPECT_EQ(recovery.error, 0);
    EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 20, "", ""));
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_NE(LastLine().find("\t2\tJohn Doe\thand-over-undone\t10\t20\t0\t0\t1\thandover=77.1.1 recovered-by=3\n"),
              std::string::npos)
        << LastLine();
    EXPECT_EQ(recovery.notes.size(), round == 0 ? 1u : 0u);
  }
}

TEST_F(HandOverRecovery, ATemporaryGoneMeansTheBbsReadItAndTheRecordIsCompletedOnce) {
  Write("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  Write("bank.log", JournalHeader() + EncodeJournalLine(Intent(PathOf(".DOOR.SYS.renamed"))));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Recover().error, 0);
    EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 30, "", ""));
    EXPECT_NE(LastLine().find("\tdeposit\t10\t30\t0\t10\t1\thandover=77.1.1 recovered-by=3\n"), std::string::npos)
        << LastLine();
  }
  // A record the killed door had written already is not counted twice.
  Write("bank.log", JournalHeader() + EncodeJournalLine(Intent(PathOf(".DOOR.SYS.renamed"))));
  EXPECT_EQ(Recover().error, 0);
  EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 30, "", ""));
}

}  // namespace
