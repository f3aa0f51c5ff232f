/*
 * Runs the security-limits lookup and the item reader on text held in memory, so no files are
 * needed. The lookup cases pair file content and a level with the expected status and limits. The
 * reader test walks one short text from item to item, where each read starts at the place the one
 * before it left off.
 */
#include "bank/security_limits.h"

#include <gtest/gtest.h>

#include <ostream>

// googletest finds this printer by argument-dependent lookup, so it has to stay outside the
// unnamed namespace below. A failed comparison then reads "SYSOP" 500 200 instead of raw bytes.
void PrintTo(const SecurityLimits& limits, std::ostream* out) {
  *out << '"' << limits.levelName << "\" " << limits.maxDeposit << ' ' << limits.maxLoan;
}

namespace {

struct LookupCase {
  const char* file;
  const char* level;
  SecurityLookupStatus status;
  // Compared for every status: 99999 is reported as outOfRange and still yields a deposit limit of
  // 32767.
  SecurityLimits limits;
};

TEST(FindSecurityLimits, PicksTheFirstExactMatchOrTheDefaults) {
  const SecurityLimits defaults{"UNKNOWN", 60, 30};
  // The literal with \x1a is split before B because a hex escape takes in all hex digits that
  // follow it.
  const LookupCase cases[] = {
      {"NORMAL,120,60\r\nSYSOP,500,200\r\n", "SYSOP", SecurityLookupStatus::matched, {"SYSOP", 500, 200}},
      {"NORMAL,120,60\r\nSYSOP,500,200\r\n", "NORMAL", SecurityLookupStatus::matched, {"NORMAL", 120, 60}},
      {"NORMAL,120,60\r\nSYSOP,500,200\r\n", "sysop", SecurityLookupStatus::defaults, defaults},
      {"NORMAL,120,60\r\n", "", SecurityLookupStatus::defaults, defaults},
      {"NORMAL,120,60\r\n,10,5\r\n", "", SecurityLookupStatus::matched, {"", 10, 5}},
      {"A,1,2\nA,3,4\n", "A", SecurityLookupStatus::matched, {"A", 1, 2}},
      // The last record counts even without a line end.
      {"A,1,2\rB,3,4", "B", SecurityLookupStatus::matched, {"B", 3, 4}},
      // Halves go to the even neighbour.
      {"A,59.5,60.5\r\n", "A", SecurityLookupStatus::matched, {"A", 60, 60}},
      // Quoted levels hold commas; blanks before an item are skipped.
      {"\"LEVEL, TWO\" ,  90 ,  45\r\n", "LEVEL, TWO", SecurityLookupStatus::matched, {"LEVEL, TWO", 90, 45}},
      // Items run on across line breaks.
      {"A,\r\n100\r\n50\r\n", "A", SecurityLookupStatus::matched, {"A", 100, 50}},
      {"  SYSOP  ,12abc,x\r\n", "SYSOP", SecurityLookupStatus::matched, {"SYSOP", 12, 0}},
      {"A,99999,1\r\n", "A", SecurityLookupStatus::outOfRange, {"A", 32767, 1}},
      {"A,1E9,1\r\nB,1,2\r\n", "B", SecurityLookupStatus::matched, {"B", 1, 2}},
      // Missing, empty or incomplete files fall back to the defaults.
      {"", "A", SecurityLookupStatus::defaults, defaults},
      {"\r\n\r\n   ", "A", SecurityLookupStatus::defaults, defaults},
      {"A,1", "A", SecurityLookupStatus::defaults, defaults},
      {"A,1,\r\n", "A", SecurityLookupStatus::defaults, defaults},
      {"A,1,2\r\n\x1a" "B,3,4\r\n", "B", SecurityLookupStatus::defaults, defaults},
  };
  for (const LookupCase& c : cases) {
    SecurityLookup found = FindSecurityLimits(c.file, c.level);
    EXPECT_EQ(found.status, c.status) << c.file;
    EXPECT_EQ(found.limits, c.limits) << c.file;
  }
}

TEST(FindSecurityLimits, SurvivesBinaryGarbage) {
  std::string garbage;
  // 7919 is odd, so 256 steps pass through all 256 byte values, and 4096 steps give each of them
  // 16 times, NUL, quotes and line ends included.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
  garbage += "\"unterminated";
  SecurityLookup found = FindSecurityLimits(garbage, "SYSOP");
  EXPECT_EQ(found.status, SecurityLookupStatus::defaults);
}

TEST(ItemReader, ReadsItemsInSequence) {
  // The junk between a closing quote and the next comma is dropped, so the third read starts at 3.
  ItemReader reader{" one ,\"two, too\"junk,3\r\n,\r\n"};
  std::string item;
  double value = 0;
  ASSERT_TRUE(ReadTextItem(reader, item));
  EXPECT_EQ(item, "one");
  ASSERT_TRUE(ReadTextItem(reader, item));
  EXPECT_EQ(item, "two, too");
  ASSERT_TRUE(ReadNumberItem(reader, value));
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(ItemsEnded(reader));
  ASSERT_TRUE(ReadTextItem(reader, item));
  EXPECT_EQ(item, "");
  // The comma closes the empty item, and the line end after it does not count as one more.
  EXPECT_TRUE(ItemsEnded(reader));
  EXPECT_FALSE(ReadTextItem(reader, item));
}

}  // namespace
