// The real door under a BBS that reads back only DOOR.SYS line 42, the
// caller's minute bank (configuration line 13 `minute-bank`), on the
// DOOR.SYS a live Synchronet wrote: LF line ends, minute bank 30, 60
// minutes left. The bank's minutes move through line 42, and line 19 by
// the same amounts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "books/account_file.h"
#include "books/safe_file.h"
#include "platform/dos_files.h"
#include "support/crlf_lines.h"
#include "support/demo_screens.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/test_node.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;

std::string Fixture() { return ReadWholeFile(fs::path(HOURHOARD_SOURCE_DIR) / "tests/e2e/synchronet/DOOR.SYS"); }

// The fixture as Synchronet writes it for node1/ or node2/: line 4 is the node.
std::string NodeFixture(const std::string& node) {
  std::string text = Fixture();
  size_t line4 = 0;
  for (int i = 0; i < 3; ++i) line4 = text.find('\n', line4) + 1;
  return text.replace(line4, 1, node.substr(4));
}

// The lines of a file whatever its line ends (the BBS writes LF, the door CR LF).
std::vector<std::string> AnyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class MinuteBankCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-minute-bank");
    CopyDemoScreens(dir);
    WriteConfig("bank.cfg", "DOOR.SYS");
    Write("DOOR.SYS", Fixture());
    Write("security.dat", "\"\",90,45\r\n");
    startMinute = LocalMinuteOfDay();
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  void WriteConfig(const std::string& name, const std::string& dropFile) {
    Write(name, JoinCrLfLines({dropFile, "Synchronet", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10",
                               "minute-bank"}));
  }

  DoorProcessOptions Options(const std::string& config = "bank.cfg") const {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {config, "/FD"};
    options.workDir = dir.string();
    options.env["HOURHOARD_CHARSET"] = "cp437";
    return options;
  }

  static void Answer(DoorProcess& door, const std::string& awaited, const std::string& reply) {
    ASSERT_TRUE(door.ReadUntil(awaited, kPatienceMs)) << "waiting for " << awaited << " in " << door.received;
    door.received.clear();
    door.Send(reply);
  }

  static void ToTheMenu(DoorProcess& door, std::string* summary = nullptr) {
    Answer(door, "\x1b[6n", "\x1b[1;1R");
    Answer(door, "to Continue", "\r");  // title
    ASSERT_TRUE(door.ReadUntil("to Continue", kPatienceMs)) << door.received;
    if (summary != nullptr) *summary = door.received;
    Answer(door, "to Continue", "\r");
    ASSERT_TRUE(door.ReadUntil("Current Loan:", kPatienceMs)) << door.received;
  }

  static void Transact(DoorProcess& door, const char* key, const char* question, const std::string& amount) {
    Answer(door, "Current Loan:", key);
    Answer(door, question, amount + "\r");
    ASSERT_TRUE(door.ReadUntil("Thank You for your business!", kPatienceMs)) << door.received;
  }

  static void Quit(DoorProcess& door) {
    Answer(door, "Current Loan:", "Q");
    EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
  }

  // Line 42 holds `minuteBank` (empty when the minute bank is back at the 30
  // the BBS gave: nothing moved), line 19 `minutesLeft` less the minute marks
  // the call crossed, every other line as the door always writes it back:
  // as the BBS wrote it, but for the date of line 17 in the door's form and
  // the blanks of line 23 (no flags) trimmed.
  void ExpectDoorSys(const std::string& node, int minuteBank, int minutesLeft) const {
    std::vector<std::string> lines = AnyLines(ReadWholeFile(dir / node / "DOOR.SYS"));
    std::vector<std::string> given = AnyLines(Fixture());
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[41], minuteBank == 30 ? "" : std::to_string(minuteBank));
    int left = std::stoi(lines[18]);
    EXPECT_LE(left, minutesLeft);
    EXPECT_GE(left, minutesLeft - (LocalMinuteOfDay() - startMinute + 1440) % 1440);
    EXPECT_EQ(lines[16], "12-25-26");
    EXPECT_EQ(lines[22], "");
    for (size_t changed : {16, 18, 22, 41}) lines[changed] = given[changed];
    EXPECT_EQ(lines, given);
  }

  AccountRecord Account() const { return DecodeAccountRecord(ReadWholeFile(dir / "user.dat")); }

  fs::path dir;
  int startMinute = 0;
};

TEST_F(MinuteBankCallTest, EveryMoveGoesThroughTheBbsMinuteBankAndTheTimeLeft) {
  DoorProcess door(Options());
  std::string summary;
  ToTheMenu(door, &summary);
  EXPECT_NE(summary.find("Your BBS minute bank: "), std::string::npos);
  EXPECT_NE(summary.find(" 30"), std::string::npos);

  // More than the minute bank holds: refused in the door's way, nothing changes.
  Answer(door, "Current Loan:", "1");
  ASSERT_TRUE(door.ReadUntil("How much time do you wish to deposit?", kPatienceMs)) << door.received;
  EXPECT_NE(door.received.find("Your BBS minute bank: "), std::string::npos);
  EXPECT_EQ(door.received.find("Time remaining for today:"), std::string::npos);
  Answer(door, "How much time do you wish to deposit?", "31\r");
  Answer(door, "Your BBS minute bank holds only 30 minutes.", "\r");
  EXPECT_EQ(ReadWholeFile(dir / "DOOR.SYS"), Fixture());
  EXPECT_EQ(Account().savingsBalance, 0.0f);

  Answer(door, "How much time do you wish to deposit?", "10\r");
  ASSERT_TRUE(door.ReadUntil("Thank You for your business!", kPatienceMs)) << door.received;
  ExpectDoorSys("", 20, 50);  // written through at once
  EXPECT_EQ(Account().savingsBalance, 10.0f);

  Transact(door, "2", "How much time do you wish to withdraw?", "10");
  ExpectDoorSys("", 30, 60);
  Transact(door, "3", "How much time do you wish to borrow?", "15");
  ExpectDoorSys("", 45, 75);
  Transact(door, "4", "How much time do you wish to pay back?", "15");
  ExpectDoorSys("", 30, 60);
  Transact(door, "1", "How much time do you wish to deposit?", "10");
  Quit(door);
  ExpectDoorSys("", 20, 50);  // and at the end
  EXPECT_EQ(Account().savingsBalance, 10.0f);
  EXPECT_EQ(Account().loanBalance, 0.0f);

  std::string journal = ReadWholeFile(dir / "bank.log");
  // The closing line of each hand-over, and its intent with the same words.
  EXPECT_NE(journal.find("\tdeposit\t10\t10\t0\t10\t1\tmode=minute-bank line42-before=30 line42-after=20 handover="),
            std::string::npos) << journal;
  EXPECT_NE(journal.find("\tborrow\t15\t0\t15\t-15\t1\tmode=minute-bank line42-before=30 line42-after=45 handover="),
            std::string::npos) << journal;
  EXPECT_NE(journal.find("\thand-over\t15\t0\t15\t-15\t1\tmode=minute-bank line42-before=30 line42-after=45 id="),
            std::string::npos) << journal;
  std::string command = std::string(HOURHOARD_ADMIN_BINARY) + " -C " + dir.string() + " show 'Alice Tester'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string shown;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) shown.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(shown.find("mode=minute-bank line42-before=45 line42-after=30"), std::string::npos) << shown;
}

TEST_F(MinuteBankCallTest, ADoorKilledRightAfterADepositHasHandedItToTheMinuteBank) {
  DoorProcess door(Options());
  ToTheMenu(door);
  Transact(door, "1", "How much time do you wish to deposit?", "10");
  door.Signal(SIGKILL);
  EXPECT_EQ(door.WaitExit(kPatienceMs), 128 + SIGKILL);
  ExpectDoorSys("", 20, 50);
  EXPECT_EQ(Account().savingsBalance, 10.0f);
}

TEST_F(MinuteBankCallTest, TheSafesJackpotGoesIntoTheMinuteBank) {
  SafeRecord safe = NewSafeRecord();
  safe.combination[0] = 4;
  safe.combination[1] = 0;
  safe.combination[2] = 7;
  safe.jackpot = 25;
  Write("safe.dat", EncodeSafeRecord(safe));
  DoorProcess door(Options());
  ToTheMenu(door);
  Answer(door, "Current Loan:", "5");
  Answer(door, "first digit.", "4");
  Answer(door, "second digit.", "0");
  Answer(door, "third digit.", "7");
  ASSERT_TRUE(door.ReadUntil("You gain  25 minutes", kPatienceMs)) << door.received;
  ExpectDoorSys("", 55, 85);
  Answer(door, "to Continue", "\r");
  Quit(door);
  ExpectDoorSys("", 55, 85);
}

// Line 42 is absolute: a second node of the same caller would overwrite what
// the first one hands back, so it moves nothing and leaves line 42 empty,
// which the BBS does not read back.
TEST_F(MinuteBankCallTest, TheSameCallerOnASecondNodeMovesNothingWhileTheFirstVisitIsOpen) {
  for (const char* node : {"node1", "node2"}) {
    fs::create_directory(dir / node);
    std::ofstream(dir / node / "DOOR.SYS", std::ios::binary) << NodeFixture(node);
    WriteConfig(std::string(node) + ".cfg", std::string(node) + "/DOOR.SYS");
  }
  DoorProcess first(Options("node1.cfg"));
  ToTheMenu(first);
  Transact(first, "1", "How much time do you wish to deposit?", "10");

  DoorProcess second(Options("node2.cfg"));
  Answer(second, "\x1b[6n", "\x1b[1;1R");
  Answer(second, "You are in the bank on another node right now.", "\r");
  EXPECT_EQ(second.WaitExit(kPatienceMs), 0);
  EXPECT_EQ(second.received.find("Current Loan:"), std::string::npos);
  std::vector<std::string> secondLines = AnyLines(ReadWholeFile(dir / "node2" / "DOOR.SYS"));
  ASSERT_EQ(secondLines.size(), 52u);
  EXPECT_EQ(secondLines[41], "");
  EXPECT_EQ(Account().savingsBalance, 10.0f);

  Quit(first);
  ExpectDoorSys("node1", 20, 50);

  // Once the first visit is over, the second node serves him; but its copy of
  // the minute bank is the 30 of his logon there, older than node 1's move:
  // a number given back from it would undo the deposit.
  std::ofstream(dir / "node2" / "DOOR.SYS", std::ios::binary | std::ios::trunc) << NodeFixture("node2");
  DoorProcess again(Options("node2.cfg"));
  ToTheMenu(again);
  Answer(again, "Current Loan:", "1");
  Answer(again, "How much time do you wish to deposit?", "5\r");
  Answer(again, "Node 1 changed your BBS minute bank since your logon: log off and on again.", "\r");
  Answer(again, "How much time do you wish to deposit?", "\r");
  Quit(again);
  std::vector<std::string> againLines = AnyLines(ReadWholeFile(dir / "node2" / "DOOR.SYS"));
  ASSERT_EQ(againLines.size(), 52u);
  EXPECT_EQ(againLines[41], "");
  EXPECT_LE(std::stoi(againLines[18]), 60);  // nothing banked: 60 less the minutes the call took
  EXPECT_GE(std::stoi(againLines[18]), 58);
  EXPECT_EQ(Account().savingsBalance, 10.0f);
}

}  // namespace
