// The real door as a BBS starts it: the caller on a socket pair, a node
// directory with bank.cfg, DOOR.SYS and security.dat, and the drop file the
// BBS finds when the door has ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "books/account_file.h"
#include "books/safe_file.h"
#include "platform/dos_files.h"
#include "support/crlf_lines.h"
#include "support/demo_screens.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;  // generous: the sanitizer build is slow to start

// A 52-line DOOR.SYS for a caller on COM1 with 45 minutes left, written in
// the form the door writes back, so that only line 19 may change.
std::vector<std::string> DoorSysLines() {
  return {
      "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Test Caller", "Springfield, USA", "555-0100",
      "555-0199", "NOPASSWORD", "10", "5", "12-22-26", "2700", "45", "GR", "23", "N", "1,2,3", "1",
      "12/31/99", "1", "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Demo Sysop",
      "Tester", "00:00", "Y", "N", "Y", "7", "0", "12/22/26", "10:00", "09:30", "9999", "0", "0", "0",
      "A caller made up for the test", "0", "0",
  };
}

// One transaction at the menu, answered with `amount`.
struct Transaction {
  const char* key;
  const char* question;
  const char* amount;
  int minutes;  // what the transaction does to the caller's time today
};
constexpr Transaction kDeposit10{"1", "How much time do you wish to deposit?", "10", -10};
constexpr Transaction kWithdraw8{"2", "How much time do you wish to withdraw?", "8", 8};
constexpr Transaction kBorrow15{"3", "How much time do you wish to borrow?", "15", 15};
constexpr Transaction kPayBack6{"4", "How much time do you wish to pay back?", "6", -6};

class BbsCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-call");
    CopyDemoScreens(dir);
    Write("bank.cfg", JoinCrLfLines({"DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"}));
    Write("DOOR.SYS", JoinCrLfLines(doorSysGiven));
    Write("security.dat", "\"NORMAL\",120,60\r\n\"\",90,45\r\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  DoorProcessOptions Options(bool onStdio) {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {"bank.cfg"};
    if (onStdio) options.args.push_back("/FD");
    options.workDir = dir.string();
    options.callerOnStdio = onStdio;
    options.env["HOURHOARD_SCREEN_DUMP"] = (dir / "screen.txt").string();
    return options;
  }

  // Waits for text the door sends after the last step, then takes the step.
  static void Answer(DoorProcess& door, const std::string& awaited, const std::string& reply) {
    ASSERT_TRUE(door.ReadUntil(awaited, kPatienceMs)) << "waiting for " << awaited << " in " << door.received;
    door.received.clear();
    door.Send(reply);
  }

  // From the ANSI probe to the menu.
  static void ToTheMenu(DoorProcess& door) {
    Answer(door, "\x1b[6n", "\x1b[1;1R");
    Answer(door, "to Continue", "\r");  // title
    Answer(door, "to Continue", "\r");  // summary
    ASSERT_TRUE(door.ReadUntil("Current Loan:", kPatienceMs)) << door.received;
  }

  static int MinuteOfDay() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 60 + local.tm_min;
  }

  static void Transact(DoorProcess& door, const Transaction& transaction) {
    Answer(door, "Current Loan:", transaction.key);
    Answer(door, transaction.question, std::string(transaction.amount) + "\r");
    EXPECT_TRUE(door.ReadUntil("Thank You for your business!", kPatienceMs)) << door.received;
  }

  // Notes the minutes the BBS should get back: 45 and the transaction's
  // minutes, less the minute marks the call crossed since `startMinute`.
  void NoteMinutes(int startMinute, int transactionMinutes) {
    mostMinutes = 45 + transactionMinutes;
    fewestMinutes = mostMinutes - (MinuteOfDay() - startMinute + 1440) % 1440;
  }

  // A whole call: the menu, maybe a deposit of 10, quit; the exit code.
  int Call(bool onStdio, bool deposit) {
    return deposit ? Call(onStdio, kDeposit10) : Call(onStdio, std::nullopt);
  }

  int Call(bool onStdio, const std::optional<Transaction>& transaction, bool hangUpAfterIt = false) {
    const int startMinute = MinuteOfDay();
    DoorProcess door(Options(onStdio));
    ToTheMenu(door);
    if (transaction) Transact(door, *transaction);
    int code = -1;
    if (hangUpAfterIt) {
      door.CloseCaller();
      code = door.WaitExit(kPatienceMs);
    } else {
      if (transaction) {
        EXPECT_TRUE(door.ReadUntil("Current Loan:", kPatienceMs)) << door.received;
      }
      door.received.clear();
      door.Send("Q");
      code = door.WaitExit(kPatienceMs);
      EXPECT_NE(door.received.find("reloads."), std::string::npos) << door.received;
    }
    NoteMinutes(startMinute, transaction ? transaction->minutes : 0);
    return code;
  }

  // Line 19 against the minutes noted by the last call.
  void ExpectMinutesLeft(const std::vector<std::string>& doorSys) const {
    ASSERT_EQ(doorSys.size(), 52u);
    ExpectMinutesLeft(doorSys[18]);
  }

  void ExpectMinutesLeft(const std::string& line) const {
    const int minutes = std::stoi(line);
    EXPECT_LE(minutes, mostMinutes) << line;
    EXPECT_GE(minutes, fewestMinutes) << line;
  }

  std::vector<std::string> DoorSys() const { return LinesOf(ReadWholeFile(dir / "DOOR.SYS")); }

  float Savings() const {
    std::string userDat = ReadWholeFile(dir / "user.dat");
    float savings = -1;
    if (userDat.size() == 88) std::memcpy(&savings, userDat.data() + 64, sizeof savings);
    return savings;
  }

  // Everything but line 19 goes back as the BBS wrote it.
  void ExpectOnlyMinutesChanged(const std::vector<std::string>& doorSys) const {
    ASSERT_EQ(doorSys.size(), 52u);
    std::vector<std::string> others = doorSys;
    others[18] = doorSysGiven[18];
    EXPECT_EQ(others, doorSysGiven);
  }

  fs::path dir;
  std::vector<std::string> doorSysGiven = DoorSysLines();
  int mostMinutes = 0;
  int fewestMinutes = 0;
};

// The same call with and without the deposit: the BBS gets 45 minutes back,
// or 35 (one fewer for a call that crossed a minute mark).
TEST_F(BbsCallTest, AStdioDoorChargesTheDepositThroughDoorSys) {
  ASSERT_EQ(Call(true, false), 0);
  ExpectOnlyMinutesChanged(DoorSys());
  ExpectMinutesLeft(DoorSys());
  EXPECT_EQ(Savings(), 0.0f);

  Write("DOOR.SYS", JoinCrLfLines(DoorSysLines()));
  ASSERT_EQ(Call(true, true), 0);
  ExpectOnlyMinutesChanged(DoorSys());
  ExpectMinutesLeft(DoorSys());
  EXPECT_EQ(Savings(), 10.0f);
}

// Cut off before its minutes, a DOOR.SYS once told the caller his time was
// up and went back as 32 lines with line 19 = 0. The door now stops before
// the caller sees a byte, as a set-up error, and leaves the file as it was.
TEST_F(BbsCallTest, ADoorSysCutOffBeforeTheMinutesIsRefusedAndLeftByteForByte) {
  std::vector<std::string> cut(doorSysGiven.begin(), doorSysGiven.begin() + 18);
  const std::string bytes = JoinCrLfLines(cut);
  Write("DOOR.SYS", bytes);
  DoorProcess door(Options(true));
  EXPECT_EQ(door.WaitExit(kPatienceMs), 3);
  door.ReadFor(200);
  EXPECT_EQ(door.received, "");
  EXPECT_EQ(ReadWholeFile(dir / "DOOR.SYS"), bytes);
  EXPECT_FALSE(fs::exists(dir / "LINTEL.ERR"));
}

TEST_F(BbsCallTest, AnInheritedDescriptorServesTheSameCall) {
  ASSERT_EQ(Call(false, true), 0);
  ExpectOnlyMinutesChanged(DoorSys());
  ExpectMinutesLeft(DoorSys());
  EXPECT_EQ(Savings(), 10.0f);
}

// Most terminals send DEL for the Backspace key: "25", Backspace, "0" is 20.
TEST_F(BbsCallTest, TheBackspaceKeyAsDelEditsTheAmountOnEveryKindOfLine) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "stdio");
    Write("DOOR.SYS", JoinCrLfLines(DoorSysLines()));
    fs::remove(dir / "user.dat");
    DoorProcessOptions options = Options(!telnet);
    options.telnet = telnet;
    DoorProcess door(options);
    ToTheMenu(door);
    Answer(door, "Current Loan:", "1");
    Answer(door, "How much time do you wish to deposit?", "25\x7f");
    Answer(door, "\b \b", "0\r");
    EXPECT_TRUE(door.ReadUntil("Current Loan:", kPatienceMs)) << door.received;
    door.Send("Q");
    EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
    EXPECT_EQ(Savings(), 20.0f);
    ExpectOnlyMinutesChanged(DoorSys());
  }
}

// A title far larger than the socket buffers: the door is still sending it
// when the caller goes.
TEST_F(BbsCallTest, AHangUpInTheMiddleOfAScreenEndsTheDoorTheOrderlyWay) {
  std::string title = ReadWholeFile(dir / "title.ans");
  const std::string row = "\x1b[5;5H" + std::string(60, '=');
  while (title.size() < 2'000'000) title += row;
  Write("title.ans", title);
  DoorProcess door(Options(true));
  Answer(door, "\x1b[6n", "\x1b[1;1R");
  ASSERT_TRUE(door.ReadUntil(row, kPatienceMs));
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
  EXPECT_LT(door.received.size(), title.size());
  const std::string dump = ReadWholeFile(dir / "screen.txt");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  EXPECT_NE(dump.find("Carrier lost ... Loading E2E BBS"), std::string::npos) << dump;
  std::vector<std::string> doorSys = DoorSys();
  ExpectOnlyMinutesChanged(doorSys);
}

// A drop file whose port line means local on a node served on standard
// input/output: the caller on the socket is served, and the file keeps its port.
TEST_F(BbsCallTest, AStdioDoorWithALocalDoorSysServesTheCallerOnTheSocket) {
  doorSysGiven[0] = "COM0:";
  Write("DOOR.SYS", JoinCrLfLines(doorSysGiven));
  ASSERT_EQ(Call(true, true), 0);
  ExpectOnlyMinutesChanged(DoorSys());
  ExpectMinutesLeft(DoorSys());
  EXPECT_EQ(Savings(), 10.0f);
}

// The caller has 20 minutes saved and 20 on loan.
void WriteAccountWithTwentyEach(const fs::path& dir) {
  AccountRecord account;
  account.accountName = StoredAccountName("Test Caller");
  account.savingsBalance = 20;
  account.loanBalance = 20;
  account.openedDate = "12-01-2026";
  std::ofstream(dir / "user.dat", std::ios::binary | std::ios::trunc) << EncodeAccountRecord(account);
}

// A door killed outright (out of memory, a BBS that kills its doors, a power
// cut) right after a change: the BBS's file already holds the minutes.
TEST_F(BbsCallTest, ADoorKilledRightAfterAChangeLeavesTheDropFileInStepWithUserDat) {
  struct KillCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;  // awaited text, then the reply
    const char* done;                                        // awaited before the kill
    int minutes;
    float savings, loan;
  } cases[] = {
      {"deposit", {{"Current Loan:", "1"}, {kDeposit10.question, "10\r"}}, "Thank You", -10, 30, 20},
      {"withdrawal", {{"Current Loan:", "2"}, {kWithdraw8.question, "8\r"}}, "Thank You", 8, 12, 20},
      {"loan", {{"Current Loan:", "3"}, {kBorrow15.question, "15\r"}}, "Thank You", 15, 20, 35},
      {"payback", {{"Current Loan:", "4"}, {kPayBack6.question, "6\r"}}, "Thank You", -6, 20, 14},
      {"the safe's payout",
       {{"Current Loan:", "5"}, {"first digit.", "1"}, {"second digit.", "2"}, {"third digit.", "3"}},
       "You gain  25 minutes", 25, 20, 20},
  };
  SafeRecord safe = NewSafeRecord();
  safe.combination = {1, 2, 3};
  safe.jackpot = 25;
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("DOOR.SYS", JoinCrLfLines(doorSysGiven));
    Write("safe.dat", EncodeSafeRecord(safe));
    WriteAccountWithTwentyEach(dir);
    const int startMinute = MinuteOfDay();
    {
      DoorProcess door(Options(true));
      ToTheMenu(door);
      for (const auto& [awaited, reply] : c.steps) Answer(door, awaited, reply);
      ASSERT_TRUE(door.ReadUntil(c.done, kPatienceMs)) << door.received;
      door.Signal(SIGKILL);
      EXPECT_EQ(door.WaitExit(kPatienceMs), 128 + SIGKILL);
    }
    NoteMinutes(startMinute, c.minutes);
    ExpectOnlyMinutesChanged(DoorSys());
    ExpectMinutesLeft(DoorSys());
    AccountRecord account = DecodeAccountRecord(ReadWholeFile(dir / "user.dat"));
    EXPECT_EQ(account.savingsBalance, c.savings);
    EXPECT_EQ(account.loanBalance, c.loan);
  }
}

// One caller on ten nodes at once, pressing the safe's key on all of them:
// he gets one visit.
TEST_F(BbsCallTest, TenNodesOfOneCallerPressingTheSafeKeyAtOnceGiveOneVisit) {
  WriteAccountWithTwentyEach(dir);
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int i = 0; i < 10; ++i) doors.push_back(std::make_unique<DoorProcess>(Options(true)));
  for (auto& door : doors) Answer(*door, "\x1b[6n", "\x1b[1;1R");
  for (auto& door : doors) Answer(*door, "to Continue", "\r");
  for (auto& door : doors) Answer(*door, "to Continue", "\r");
  for (auto& door : doors) ASSERT_TRUE(door->ReadUntil("Current Loan:", kPatienceMs)) << door->received;
  for (auto& door : doors) {
    door->received.clear();
    door->Send("5");
  }
  int visits = 0, refusals = 0;
  for (auto& door : doors) {
    for (int waited = 0; waited < kPatienceMs; waited += 100) {
      door->ReadFor(100);
      if (door->received.find("first digit.") != std::string::npos) {
        ++visits;
        break;
      }
      if (door->received.find("once per day!") != std::string::npos) {
        ++refusals;
        break;
      }
    }
  }
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(refusals, 9);
}

// A call as a BBS makes it, with a DOOR.SYS whose local display (line 6)
// is on or off, or with a DORINFO1.DEF; the caller has 20 minutes saved and
// 20 on loan.
struct CallCase {
  const char* name;
  const char* dropFile;
  const char* display;  // DOOR.SYS line 6
  Transaction transaction;
  bool hangUpAfterIt;
};

void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

class BbsTransactionTest : public BbsCallTest, public ::testing::WithParamInterface<CallCase> {
 protected:
  void SetUp() override {
    BbsCallTest::SetUp();
    AccountRecord account;
    account.accountName = StoredAccountName("Test Caller");
    account.savingsBalance = 20;
    account.loanBalance = 20;
    account.openedDate = "12-01-2026";
    Write("user.dat", EncodeAccountRecord(account));
    doorSysGiven[5] = GetParam().display;
    Write("DOOR.SYS", JoinCrLfLines(doorSysGiven));
    if (GetParam().dropFile == std::string("DORINFO1.DEF")) {
      Write("bank.cfg", JoinCrLfLines({"DORINFO1.DEF", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"}));
      Write("DORINFO1.DEF", JoinCrLfLines({"E2E BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "Test",
                                           "Caller", "Springfield, USA", "1", "10", "45", "-1"}));
    }
  }
};

TEST_P(BbsTransactionTest, TheMinutesThatChangedHandsReachTheBbs) {
  const CallCase& c = GetParam();
  ASSERT_EQ(Call(true, c.transaction, c.hangUpAfterIt), 0);
  if (c.dropFile == std::string("DORINFO1.DEF")) {
    std::vector<std::string> dorInfo = LinesOf(ReadWholeFile(dir / "DORINFO1.DEF"));
    ASSERT_EQ(dorInfo.size(), 13u);
    ExpectMinutesLeft(dorInfo[11]);
    return;
  }
  ExpectOnlyMinutesChanged(DoorSys());
  ExpectMinutesLeft(DoorSys());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BbsTransactionTest,
    ::testing::Values(CallCase{"DepositDisplayOff", "DOOR.SYS", "N", kDeposit10, false},
                      CallCase{"WithdrawDisplayOff", "DOOR.SYS", "N", kWithdraw8, false},
                      CallCase{"BorrowDisplayOff", "DOOR.SYS", "N", kBorrow15, false},
                      CallCase{"PayBackDisplayOff", "DOOR.SYS", "N", kPayBack6, false},
                      CallCase{"DepositDisplayOn", "DOOR.SYS", "Y", kDeposit10, false},
                      CallCase{"WithdrawDisplayOn", "DOOR.SYS", "Y", kWithdraw8, false},
                      CallCase{"BorrowDisplayOn", "DOOR.SYS", "Y", kBorrow15, false},
                      CallCase{"PayBackDisplayOn", "DOOR.SYS", "Y", kPayBack6, false},
                      CallCase{"HangUpAfterDepositDisplayOff", "DOOR.SYS", "N", kDeposit10, true},
                      CallCase{"HangUpAfterWithdrawDisplayOn", "DOOR.SYS", "Y", kWithdraw8, true},
                      CallCase{"DorInfoDeposit", "DORINFO1.DEF", "Y", kDeposit10, false},
                      CallCase{"DorInfoHangUpAfterPayBack", "DORINFO1.DEF", "Y", kPayBack6, true}),
    [](const ::testing::TestParamInfo<CallCase>& row) { return std::string(row.param.name); });

}  // namespace
