/*
 * Checks how a safe's record is turned into bytes and back, and how it is changed in its file. The
 * format tests compare EncodeSafeRecord and DecodeSafeRecord with bytes built separately by
 * StoredSafe. The file tests write safe.dat, run UpdateSafe with a callback that edits the record
 * in place and returns whether to store it, then compare the raw bytes left behind.
 */
#include "books/safe_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "books/bank_files_fixture.h"

namespace {

using SafeFileTest = BankFilesTest;

TEST(SafeRecordFormat, EncodesAndDecodesByteForByte) {
  SafeRecord record;
  record.combination = {4, 0, 7};
  record.winnerName = Padded("JOHN DOE", 80);
  record.winDate = "05-06-2024";
  record.jackpot = 15;
  std::string bytes = StoredSafe(4, 0, 7, "JOHN DOE", "05-06-2024", 15);
  ASSERT_EQ(bytes.size(), kSafeRecordSize);
  EXPECT_EQ(EncodeSafeRecord(record), bytes);
  EXPECT_EQ(DecodeSafeRecord(bytes + "trailing bytes are ignored"), record);
  // The combination is stored as floats, low byte first: 4.0f is 0x40800000, so its bytes read 00
  // 00 80 40. The explicit length 4 keeps the leading zero bytes, which would otherwise end the
  // string.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x80\x40", 4));  // 4.0f
}

TEST(SafeRecordFormat, ANewSafeBelongsToNobodyAndHoldsFiveMinutes) {
  SafeRecord fresh = NewSafeRecord();
  EXPECT_EQ(EncodeSafeRecord(fresh), StoredSafe(0, 0, 0, "NOBODY", "00-00-0000", 5));
}

TEST_F(SafeFileTest, AnEmptyFileIsANewSafeAndAShortOneIsLeftAsItIs) {
  Write("safe.dat", "");
  bool sawExists = true;
  RecordChange<SafeRecord> result = UpdateSafe(PathOf("safe.dat"), [&](SafeRecord& r, bool exists) {
    sawExists = exists;
    r.combination = {1, 2, 3};
    return true;
  });
  ASSERT_EQ(result.outcome, ChangeOutcome::written);
  EXPECT_FALSE(sawExists);
  EXPECT_TRUE(result.created);
  EXPECT_EQ(Read("safe.dat"), StoredSafe(1, 2, 3, "NOBODY", "00-00-0000", 5));
  // Part of a record: a crash or a full disk cut it; the jackpot may be in it.
  Write("safe.dat", std::string(105, 'x'));
  result = UpdateSafe(PathOf("safe.dat"), [](SafeRecord&, bool) { return true; });
  EXPECT_FALSE(Succeeded(result.outcome));
  EXPECT_EQ(result.outcome, ChangeOutcome::torn);
  EXPECT_EQ(result.fileLength, 105);
  EXPECT_EQ(Read("safe.dat"), std::string(105, 'x'));
}

TEST_F(SafeFileTest, UpdateSeesTheRecordAsStoredAndKeepsLaterBytes) {
  Write("safe.dat", StoredSafe(4, 0, 7, "WINNER", "01-02-2003", 10) + "tail");
  RecordChange<SafeRecord> result = UpdateSafe(PathOf("safe.dat"), [](SafeRecord& r, bool exists) {
    EXPECT_TRUE(exists);
    r.jackpot += kSafeJackpotStep;
    return true;
  });
  EXPECT_FALSE(result.created);
  EXPECT_EQ(Read("safe.dat"), StoredSafe(4, 0, 7, "WINNER", "01-02-2003", 15) + "tail");
  UpdateSafe(PathOf("safe.dat"), [](SafeRecord& r, bool) { r.jackpot = 0; return false; });
  // The jackpot is the record's last four bytes, at offset 102 of 106. It is still 15 because a
  // callback that returns false has its edit dropped.
  EXPECT_EQ(Read("safe.dat").substr(102, 4), SingleBytes(15));
}

TEST_F(SafeFileTest, GarbageDecodesWithoutHarm) {
  std::string garbage(106, '\xff');
  SafeRecord record = DecodeSafeRecord(garbage);
  // Four 0xFF bytes are a NaN, which does not equal itself, so the round trip below is compared as
  // bytes.
  EXPECT_TRUE(std::isnan(record.jackpot));
  EXPECT_EQ(record.winnerName.size(), kSafeWinnerWidth);
  EXPECT_EQ(EncodeSafeRecord(record), garbage);
}

// Every failed visit of every node adds its step to the jackpot.
TEST_F(SafeFileTest, ConcurrentJackpotStepsAreNeverLost) {
  Write("safe.dat", StoredSafe(1, 2, 3, "NOBODY", "00-00-0000", 5));
  constexpr int kNodes = 6;
  constexpr int kSteps = 200;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool good = true;
      for (int i = 0; i < kSteps; ++i)
        good = UpdateSafe(PathOf("safe.dat"), [](SafeRecord& r, bool) {
                 r.jackpot += kSafeJackpotStep;
                 return true;
               }).outcome == ChangeOutcome::written && good;
      // _exit leaves the child without running the exit handlers or flushing the output buffers
      // that fork copied from the parent.
      _exit(good ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 5 + 5 * 6 * 200 is 6005, which a float holds exactly; one lost step would leave 6000.
  EXPECT_EQ(Read("safe.dat"), StoredSafe(1, 2, 3, "NOBODY", "00-00-0000", 5 + 5.0f * kNodes * kSteps));
}

}  // namespace
