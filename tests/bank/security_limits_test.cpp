/*
 * Checks how the text of a limits file turns into the deposit and loan limits of one security
 * level. The lookup tests hand in the file's text, not a path, and read back a status: matched,
 * defaults, or badRecord with a line and a problem. Two further tests go beneath that lookup, to
 * the record list with its line numbers and to the item reader, whose position moves on with each
 * read.
 */
#include "bank/security_limits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of SecurityLimits; inside the unnamed namespace below it would not be found.
void PrintTo(const SecurityLimits& limits, std::ostream* out) {
  *out << '"' << limits.levelName << "\" " << limits.maxDeposit << ' ' << limits.maxLoan;
}

namespace {

struct LookupCase {
  const char* file;
  const char* level;
  SecurityLookupStatus status;
  SecurityLimits limits;
};

TEST(FindSecurityLimits, PicksTheFirstExactMatchOrTheDefaults) {
  const SecurityLimits defaults{"UNKNOWN", 60, 30};
  // The literal with \x1a is split before B because a hex escape takes in the hex digits that
  // follow it, and B is one. The row with 1E9 shows that an oversized limit does no harm in
  // another level's record.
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
      {"A,1E9,1\r\nB,1,2\r\n", "B", SecurityLookupStatus::matched, {"B", 1, 2}},
      {"A,0,32767\r\n", "A", SecurityLookupStatus::matched, {"A", 0, 32767}},
      // Missing or empty files fall back to the defaults, and so does an
      // incomplete record of another level.
      {"", "A", SecurityLookupStatus::defaults, defaults},
      {"\r\n\r\n   ", "A", SecurityLookupStatus::defaults, defaults},
      {"B,1", "A", SecurityLookupStatus::defaults, defaults},
      {"A,1,2\r\n\x1a" "B,3,4\r\n", "B", SecurityLookupStatus::defaults, defaults},
  };
  for (const LookupCase& c : cases) {
    SecurityLookup found = FindSecurityLimits(c.file, c.level);
    EXPECT_EQ(found.status, c.status) << c.file;
    EXPECT_EQ(found.limits, c.limits) << c.file;
  }
}

// What the sysop wrote wrong in the caller's own record stops the door with
// the line and the field, instead of limits read as 0 or as a negative.
TEST(FindSecurityLimits, RefusesTheLevelsRecordWhenALimitIsNoUsableNumber) {
  struct BadCase {
    const char* file;
    const char* level;
    int line;
    const char* problem;
  } cases[] = {
      {"\"\",-5,30\r\n", "", 1, "the savings limit of level \"\" is -5, below 0"},
      {"\"\",abc,60\r\n", "", 1, "the savings limit of level \"\" reads \"abc\", which is no number"},
      {"  SYSOP  ,12abc,x\r\n", "SYSOP", 1, "the savings limit of level \"SYSOP\" reads \"12abc\", which is no number"},
      {"A,,5\r\n", "A", 1, "the savings limit of level \"A\" reads \"\", which is no number"},
      {"A,99999,1\r\n", "A", 1, "the savings limit of level \"A\" is 99999, above 32767"},
      {"A,1,-40000\r\n", "A", 1, "the loan limit of level \"A\" is -40000, below 0"},
      {"A,1,2\r\n\r\nB,3,-1\r\n", "B", 3, "the loan limit of level \"B\" is -1, below 0"},
      // A record without its loan field takes the next level as its loan.
      {"\"\",90\r\n\"NORMAL\",120,60\r\n", "", 1, "the loan limit of level \"\" reads \"NORMAL\", which is no number"},
      {"X,1,2\r\n\"\",90\r\n", "", 2, "the record for level \"\" ends without its loan limit"},
      {"A", "A", 1, "the record for level \"A\" ends without its savings and loan limits"},
      {"A,1,\r\n", "A", 1, "the record for level \"A\" ends without its loan limit"},
  };
  for (const BadCase& c : cases) {
    SecurityLookup found = FindSecurityLimits(c.file, c.level);
    EXPECT_EQ(found.status, SecurityLookupStatus::badRecord) << c.file;
    EXPECT_EQ(found.line, c.line) << c.file;
    EXPECT_EQ(found.problem, c.problem) << c.file;
  }
}

TEST(ReadSecurityRecords, GivesEachRecordsLineForTheCheck) {
  // A lone CR, a lone LF and a CR LF pair each count as one line end, so the blank line is 3 and
  // the second NORMAL is on 4.
  std::vector<SecurityRecord> records = ReadSecurityRecords("NORMAL,1,2\rSYSOP,3,4\n\r\nNORMAL,5,6\r\n\"\",7");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[2].line, 4);
  EXPECT_EQ(records[2].level, "NORMAL");
  EXPECT_EQ(records[3].line, 5);
  // The level counts as an item too, so two items mean that the loan is missing.
  EXPECT_EQ(records[3].items, 2u);
  EXPECT_EQ(SecurityRecordProblem(records[2]), "");
}

TEST(FindSecurityLimits, SurvivesBinaryGarbage) {
  std::string garbage;
  // 7919 is odd, so its multiples run through all 256 byte values in every 256 steps, 16 times
  // over. The largest product, 4095 * 7919 = 32428305, fits an int.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
  garbage += "\"unterminated";
  SecurityLookup found = FindSecurityLimits(garbage, "SYSOP");
  EXPECT_EQ(found.status, SecurityLookupStatus::defaults);
}

TEST(ItemReader, ReadsItemsInSequence) {
  // The junk between the closing quote and the next comma is skipped. The line end after 3 closes
  // that item, so the comma on the next line yields an empty one.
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
  // What is left is a line end, which makes no further item.
  EXPECT_TRUE(ItemsEnded(reader));
  EXPECT_FALSE(ReadTextItem(reader, item));
}

}  // namespace
