// The index of open intents: what it vouches for, what it reads again from
// the journal, and the journal renamed away under it.
#include "books/open_intents.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "books/journal.h"
#include "books/bank_files_fixture.h"

namespace {

class OpenIntentsTest : public BankFilesTest {
 protected:
  JournalEntry Line(const std::string& event, const std::string& detail) {
    JournalEntry entry;
    entry.time = "2026-12-23T10:00:00+00:00";
    entry.node = "2";
    entry.name = "John Doe";
    entry.event = event;
    entry.amount = 10;
    entry.savings = 30;
    entry.record = 1;
    entry.detail = detail;
    return entry;
  }
  JournalEntry Intent(const std::string& id) { return Line(journal_event::kHandOver, "id=" + id + " change=deposit"); }
  JournalEntry Closing(const std::string& id) { return Line(journal_event::kDeposit, "handover=" + id); }

  std::string Journal() const { return PathOf("bank.log"); }
  std::vector<std::string> OpenIds(const OpenIntentsFound& found) {
    std::vector<std::string> ids;
    for (const IndexedIntent& intent : found.intents)
      if (!intent.undone) ids.push_back(DetailValue(ParseJournalLine(intent.text).entry.detail, "id"));
    return ids;
  }
};

TEST_F(OpenIntentsTest, InStepTheIndexAloneAnswersAndEachLineKeepsItInStep) {
  EXPECT_TRUE(FindOpenIntents(Journal()).intents.empty());  // no journal yet: an empty index
  ASSERT_EQ(AppendJournal(Journal(), Intent("a")), 0);
  ASSERT_EQ(AppendJournal(Journal(), Intent("b")), 0);
  ASSERT_EQ(AppendJournal(Journal(), Closing("a")), 0);
  OpenIntentsFound found = FindOpenIntents(Journal());
  EXPECT_EQ(found.fullScanWhy, "");
  EXPECT_EQ(OpenIds(found), std::vector<std::string>{"b"});
  ASSERT_EQ(found.intents.size(), 1u);
  EXPECT_EQ(found.intents[0].line, 3u);  // after the header and intent a
  std::string bytes = Read("bank.log");
  EXPECT_EQ(bytes.substr(static_cast<size_t>(found.intents[0].offset), found.intents[0].text.size()),
            found.intents[0].text);
}

// Lines the index never took in, a damaged index and a missing one: the
// journal is read again (wholly for the last two, with the reason), never
// "nothing open".
TEST_F(OpenIntentsTest, WhatTheIndexCannotVouchForIsReadFromTheJournal) {
  EXPECT_TRUE(FindOpenIntents(Journal()).intents.empty());
  ASSERT_EQ(AppendJournal(Journal(), Intent("a")), 0);
  std::string index = Read(".bank.log.open");
  ASSERT_EQ(AppendJournal(Journal(), Intent("b")), 0);
  struct Case {
    const char* what;
    std::string index;
    bool whole;
  };
  std::string damaged = index;
  damaged[damaged.size() / 2] ^= 1;
  for (const Case& c : {Case{"behind", index, false}, Case{"damaged", damaged, true},
                        Case{"cut short", index.substr(0, index.size() - 3), true}, Case{"missing", "", true},
                        Case{"trailing bytes", index + "open\t9", true}}) {
    SCOPED_TRACE(c.what);
    if (c.index.empty()) std::filesystem::remove(dir / ".bank.log.open");
    else Write(".bank.log.open", c.index);
    OpenIntentsFound found = FindOpenIntents(Journal());
    EXPECT_EQ(found.error, 0);
    EXPECT_EQ(OpenIds(found), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(!found.fullScanWhy.empty(), c.whole) << found.fullScanWhy;
    EXPECT_EQ(FindOpenIntents(Journal()).fullScanWhy, "");  // written anew
  }
}

// logrotate renames the journal; the next line begins a new one. The
// intent still open in the old one stays open; lines of the new journal
// close what they close.
TEST_F(OpenIntentsTest, AnIntentOpenWhenTheJournalIsRenamedAwayStaysOpen) {
  EXPECT_TRUE(FindOpenIntents(Journal()).intents.empty());
  ASSERT_EQ(AppendJournal(Journal(), Intent("a")), 0);
  ASSERT_EQ(AppendJournal(Journal(), Intent("b")), 0);
  std::filesystem::rename(dir / "bank.log", dir / "bank.log.1");
  EXPECT_EQ(OpenIds(FindOpenIntents(Journal())), (std::vector<std::string>{"a", "b"}));  // no journal yet
  ASSERT_EQ(AppendJournal(Journal(), Closing("a")), 0);
  OpenIntentsFound found = FindOpenIntents(Journal());
  EXPECT_EQ(found.fullScanWhy, "");
  EXPECT_EQ(OpenIds(found), std::vector<std::string>{"b"});
  ASSERT_EQ(found.intents.size(), 1u);
  EXPECT_EQ(found.intents[0].offset, -1);  // in the journal renamed away
  // The index lost: the new journal alone is read, and says why.
  std::filesystem::remove(dir / ".bank.log.open");
  EXPECT_NE(FindOpenIntents(Journal()).fullScanWhy, "");
}

}  // namespace
