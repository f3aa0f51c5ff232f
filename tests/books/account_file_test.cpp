/*
 * Checks how accounts are stored: first the 88-byte record format on its own, then finding,
 * adding, reading and updating records in a real file in a scratch directory. Records are numbered
 * from 1, and each call reports its result as a ChangeOutcome. The harder cases are a file with a
 * partial last record, a file with no number left, and several processes changing one file at
 * once.
 */
#include "books/account_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include "books/bank_files_fixture.h"

namespace {

using AccountFileTest = BankFilesTest;

TEST(AccountRecordFormat, EncodesAndDecodesByteForByte) {
  AccountRecord record;
  record.accountName = StoredAccountName("JOHN DOE");
  record.loanBalance = 20;
  record.savingsBalance = 0.5f;
  record.openedDate = "03-14-1994";
  record.lastSafeDate = "12-31-1999";
  // Built by the fixture field by field, not by the encoder, so a mistake made alike in encoding
  // and decoding would still show. The sizes are 60 + 4 + 4 + 10 + 10 = 88.
  std::string bytes = StoredAccount("JOHN DOE", 20, 0.5f, "03-14-1994", "12-31-1999");
  ASSERT_EQ(bytes.size(), kAccountRecordSize);
  EXPECT_EQ(EncodeAccountRecord(record), bytes);
  EXPECT_EQ(DecodeAccountRecord(bytes), record);
  // Bytes 60..63 hold 20.0f little-endian.
  EXPECT_EQ(bytes.substr(60, 4), std::string("\x00\x00\xa0\x41", 4));
}

TEST(AccountRecordFormat, ShortRecordsReadMissingBytesAsZero) {
  // The fields before lastSafeDate take 78 bytes, so 83 leaves five of its ten characters and the
  // rest must decode as zero bytes.
  std::string bytes = StoredAccount("A", 1, 2, "01-01-2000", "02-02-2000").substr(0, 83);
  AccountRecord record = DecodeAccountRecord(bytes);
  EXPECT_EQ(record.lastSafeDate, std::string("02-02", 5) + std::string(5, '\0'));
  EXPECT_EQ(DecodeAccountRecord("").savingsBalance, 0);
}

TEST_F(AccountFileTest, NewCallerOnAMissingFileBecomesRecordOne) {
  RecordChange<AccountRecord> first = FindOrAddAccount(PathOf("user.dat"), "JOHN DOE", "05-06-2024");
  ASSERT_EQ(first.outcome, ChangeOutcome::written);
  EXPECT_EQ(first.recordNumber, 1);
  EXPECT_TRUE(first.created);
  EXPECT_EQ(Read("user.dat"), StoredAccount("JOHN DOE", 0, 0, "05-06-2024", ""));

  // A different date on the second call must not matter: the opening date is written only when the
  // record is created.
  RecordChange<AccountRecord> again = FindOrAddAccount(PathOf("user.dat"), "JOHN DOE", "05-07-2024");
  EXPECT_EQ(again.recordNumber, 1);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(Read("user.dat").size(), kAccountRecordSize);
}

TEST_F(AccountFileTest, NamesAreMatchedExactlyAndNewCallersAppended) {
  Write("user.dat", StoredAccount("JOHN DOE", 1, 2, "01-01-2000", "") +
                        StoredAccount("Mary Major", 3, 4, "01-01-2000", "") +
                        StoredAccount("Bob", 0, 0, "01-01-2000", ""));
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "Mary Major", "x").recordNumber, 2);
  // Differs from record 1 in case alone and so counts as a new caller, appended as record 4.
  RecordChange<AccountRecord> john = FindOrAddAccount(PathOf("user.dat"), "John Doe", "06-01-2024");
  EXPECT_EQ(john.recordNumber, 4);
  // Three records of 88 bytes come first, so the new one starts at byte 264.
  EXPECT_EQ(Read("user.dat").substr(264), StoredAccount("John Doe", 0, 0, "06-01-2024", ""));
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "JOHN DOE", "x").recordNumber, 1);
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "Bob", "x").record.savingsBalance, 0);
}

// Only 60 characters are stored. If the search compared all 75, the second call would find no
// match and append a duplicate.
TEST_F(AccountFileTest, LongNamesAreFoundAgainByTheirFirstSixtyCharacters) {
  std::string longName(75, 'X');
  longName[10] = ' ';
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), longName, "d").recordNumber, 1);
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), longName, "d").recordNumber, 1);
  EXPECT_EQ(Read("user.dat").size(), kAccountRecordSize);
  EXPECT_EQ(Read("user.dat").substr(0, 60), longName.substr(0, 60));
}

// The torn tail may be the last caller's account: a new one written over it
// would lose his savings, so the file is left for the sysop to check.
TEST_F(AccountFileTest, ATornFileTakesNoNewCallerAndIsLeftAsItIs) {
  std::string old = StoredAccount("OLD", 7, 7, "01-01-2000", "02-02-2000");
  Write("user.dat", old + old.substr(0, 81));
  // OLD has a complete record 1 and is refused all the same: the file's length is judged before
  // any name is served.
  for (const char* name : {"OLD2", "OLD"}) {
    RecordChange<AccountRecord> added = FindOrAddAccount(PathOf("user.dat"), name, "06-01-2024");
    EXPECT_EQ(added.outcome, ChangeOutcome::torn);
    EXPECT_EQ(added.fileLength, 88 + 81);
  }
  // Record 2 is the partial one, and the change function's true must not get it written.
  EXPECT_EQ(UpdateAccount(PathOf("user.dat"), 2, [](AccountRecord&) { return true; }).outcome, ChangeOutcome::torn);
  EXPECT_EQ(Read("user.dat"), old + old.substr(0, 81));
}

TEST_F(AccountFileTest, AFullFileTakesNoNewCallerButStillFindsItsOwn) {
  std::string file;
  // About 2.9 million bytes; reserving them avoids repeated copying while the records are
  // appended.
  file.reserve(kMaxAccountRecords * kAccountRecordSize);
  for (int i = 1; i <= kMaxAccountRecords; ++i) file += StoredAccount("CALLER " + std::to_string(i), 0, 0, "", "");
  Write("user.dat", file);
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "CALLER 32767", "d").recordNumber, 32767);
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "CALLER 9000", "d").recordNumber, 9000);
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "NEWCOMER", "d").outcome, ChangeOutcome::full);
  EXPECT_EQ(Read("user.dat").size(), file.size());

  // With one record fewer there is exactly one place left, and the newcomer gets the highest
  // number, 32767.
  Write("user.dat", file.substr(0, file.size() - kAccountRecordSize));
  EXPECT_EQ(FindOrAddAccount(PathOf("user.dat"), "NEWCOMER", "d").recordNumber, 32767);
}

TEST_F(AccountFileTest, UpdateChangesOnlyItsRecordAndWritesOnlyWhenAsked) {
  Write("user.dat", StoredAccount("A", 0, 10, "", "") + StoredAccount("B", 0, 20, "", ""));
  RecordChange<AccountRecord> read = ReadAccount(PathOf("user.dat"), 2);
  ASSERT_EQ(read.outcome, ChangeOutcome::unchanged);
  EXPECT_EQ(read.record.savingsBalance, 20);

  // The function edits a copy of the record, and its return value decides whether that copy is
  // written back. The next call sets 99 but returns false, so record 1 keeps its 10.
  UpdateAccount(PathOf("user.dat"), 2, [](AccountRecord& r) { r.savingsBalance += 5; return true; });
  UpdateAccount(PathOf("user.dat"), 1, [](AccountRecord& r) { r.savingsBalance = 99; return false; });
  EXPECT_EQ(Read("user.dat"), StoredAccount("A", 0, 10, "", "") + StoredAccount("B", 0, 25, "", ""));
  EXPECT_EQ(ReadAccount(PathOf("user.dat"), 0).outcome, ChangeOutcome::failed);
}

TEST_F(AccountFileTest, AnUnopenableFileIsReportedAsFailed) {
  RecordChange<AccountRecord> result = FindOrAddAccount(PathOf("no/such/dir/user.dat"), "A", "d");
  EXPECT_EQ(result.outcome, ChangeOutcome::failed);
  EXPECT_NE(result.error, 0);
}

// Several processes adding callers and changing one balance at once lose nothing.
TEST_F(AccountFileTest, ConcurrentNodesLoseNoCallerAndNoBalanceChange) {
  // Created before the fork so that the shared account is certain to be record 1, the number each
  // child updates.
  FindOrAddAccount(PathOf("user.dat"), "SHARED", "d");
  constexpr int kNodes = 6;
  constexpr int kChanges = 200;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool good = FindOrAddAccount(PathOf("user.dat"), "NODE " + std::to_string(node), "d").created;
      // The update stands to the left of the &&, so it runs on each pass even after an earlier
      // failure, and one failure still makes the final result false.
      for (int i = 0; i < kChanges; ++i)
        good = UpdateAccount(PathOf("user.dat"), 1, [](AccountRecord& r) {
                 // Reading, adding and writing must be one step under the file's lock. Otherwise
                 // two nodes could both read 7 and both write 8, losing a minute.
                 r.savingsBalance += 1;
                 return true;
               }).outcome == ChangeOutcome::written && good;
      // Leaves at once, without returning into the test framework, whose TearDown would delete the
      // directory the other processes are using.
      _exit(good ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 6 nodes times 200 changes make 1200, which a float holds exactly.
  EXPECT_EQ(ReadAccount(PathOf("user.dat"), 1).record.savingsBalance, kNodes * kChanges);
  // Seven records: a lost caller would make the file shorter, a duplicate longer.
  EXPECT_EQ(Read("user.dat").size(), (kNodes + 1) * kAccountRecordSize);
  for (int node = 0; node < kNodes; ++node)
    EXPECT_FALSE(FindOrAddAccount(PathOf("user.dat"), "NODE " + std::to_string(node), "d").created);
}

}  // namespace
