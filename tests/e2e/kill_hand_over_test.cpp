// The real door killed with SIGKILL at many instants around each kind of
// change of minutes, then started once more: every time, the drop file as
// the BBS reads it after the kill and user.dat (or safe.dat) tell the same
// story, the journal replays to user.dat, and no temporary is left. The
// same with a second node of the same caller, in the bank before the kill,
// depositing 5 minutes between the kill and the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "books/bank_files_fixture.h"
#include "platform/dos_files.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;
constexpr int kMinutesGiven = 45;  // DOOR.SYS line 19 as the BBS wrote it

std::vector<std::string> DoorSys(const std::string& node = "1") {
  return {
      "COM" + node + ":", "38400", "8", node, "38400", "Y", "N", "Y", "Y", "Kill Caller", "Springfield, USA", "555-0100",
      "555-0199", "NOPASSWORD", "10", "5", "12-22-26", "2700", std::to_string(kMinutesGiven), "GR", "23", "N",
      "1,2,3", "1", "12/31/99", "1", "Z", "0", "0", "0", "9999", "01/01/70",
  };
}

// One kind of change: the bank before it, the keys that lead to it, the key
// that commits it, and what each side looks like once it happened.
struct Change {
  const char* name;
  float loan, savings;         // the account before
  std::vector<std::pair<std::string, std::string>> steps;  // awaited text, reply
  std::string committingKey;
  int minutesMoved;            // to the caller when it happened (line 19 grows by it)
  float loanAfter, savingsAfter;
  bool safe = false;           // a crack: safe.dat shows it instead of the account
};

std::vector<Change> Changes() {
  return {
      {"deposit", 0, 0, {{"Current Loan:", "1"}, {"How much time", "10"}}, "\r", -10, 0, 10},
      {"withdraw", 0, 10, {{"Current Loan:", "2"}, {"How much time", "10"}}, "\r", 10, 0, 0},
      {"borrow", 0, 0, {{"Current Loan:", "3"}, {"How much time", "10"}}, "\r", 10, 10, 0},
      {"payback", 10, 0, {{"Current Loan:", "4"}, {"How much time", "10"}}, "\r", -10, 0, 0},
      {"safe", 0, 0, {{"Current Loan:", "5"}, {"first digit", "1"}, {"second digit", "2"}, {"third digit", ""}},
       "3", 25, 0, 0, true},
  };
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

float SingleAt(const std::string& bytes, size_t offset) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(offset + i))) << (8 * i);
  return std::bit_cast<float>(bits);
}

// One kill in a bank directory of its own, so that the kills of one kind
// run side by side (the door's terminal check alone waits 2 seconds).
// What becomes of the index of open intents (".bank.log.open") after the kill.
enum class IndexAfterKill {
  asLeft,
  asBeforeTheKey,  // as it stood before the committing key: killed between the intent and its update
  removed,
};

struct KillRun {
  fs::path dir;
  const Change* change = nullptr;
  int delayUs = 0;
  bool secondNode = false;  // node 2 deposits 5 between the kill and the next start
  IndexAfterKill index = IndexAfterKill::asLeft;
  std::string fault;     // empty when all was well
  bool happened = false;

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  void Prepare() const {
    fs::create_directories(dir / "node1");
    Write("node1/DOOR.SYS", JoinCrLfLines(DoorSys()));
    Write("bank.cfg", JoinCrLfLines({"node1\\DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"}));
    fs::create_directories(dir / "node2");
    Write("node2/DOOR.SYS", JoinCrLfLines(DoorSys("2")));
    Write("bank2.cfg", JoinCrLfLines({"node2\\DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"}));
    Write("security.dat", "\"\",90,45\r\n");
    for (const char* screen : {"title.ans", "main.ans", "help.ans", "bkgrnd.ans", "safe.ans"}) Write(screen, "");
    Write("user.dat", StoredAccount("Kill Caller", change->loan, change->savings, "12-01-2026", ""));
    Write("safe.dat", StoredSafe(1, 2, 3, "NOBODY", "00-00-0000", 25));
  }

  DoorProcessOptions Options(const char* config = "bank.cfg") const {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {config, "/FD"};
    options.workDir = dir.string();
    return options;
  }

  static bool Answer(DoorProcess& door, const std::string& awaited, const std::string& reply) {
    if (!door.ReadUntil(awaited, kPatienceMs)) return false;
    door.received.clear();
    if (!reply.empty()) door.Send(reply);
    return true;
  }

  static bool UpToTheMenu(DoorProcess& door) {
    return Answer(door, "\x1b[6n", "\x1b[1;1R") && Answer(door, "to Continue", "\r") &&
           Answer(door, "to Continue", "\r") && Answer(door, "Current Loan:", "");
  }

  // Up to the committing key, then the kill `delayUs` after it; node 2,
  // in the bank since before the kill, deposits 5 after it.
  bool CallAndKill() {
    std::optional<DoorProcess> other;
    if (secondNode) {
      other.emplace(Options("bank2.cfg"));
      if (!UpToTheMenu(*other)) return void(fault = "node 2 did not reach the menu"), false;
    }
    DoorProcess door(Options());
    bool ok = Answer(door, "\x1b[6n", "\x1b[1;1R") && Answer(door, "to Continue", "\r") &&
              Answer(door, "to Continue", "\r");
    for (const auto& [awaited, reply] : change->steps) ok = ok && Answer(door, awaited, reply);
    if (!ok) return false;
    const fs::path indexPath = dir / ".bank.log.open";
    std::string indexBefore = Slurp(indexPath);
    if (index == IndexAfterKill::asBeforeTheKey && indexBefore.empty())
      return void(fault = "the door's start wrote no index of open intents"), false;
    door.Send(change->committingKey);
    if (delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    door.Signal(SIGKILL);
    if (door.WaitExit(kPatienceMs) != 128 + SIGKILL) return false;
    if (index == IndexAfterKill::asBeforeTheKey) Write(".bank.log.open", indexBefore);
    if (index == IndexAfterKill::removed) fs::remove(indexPath);
    if (!secondNode) return true;
    other->Send("1");
    if (!Answer(*other, "How much time", "5\r") || !Answer(*other, "Thank You", "") ||
        !Answer(*other, "Current Loan:", "q"))
      return void(fault = "node 2's deposit did not go through"), false;
    if (other->WaitExit(kPatienceMs) != 0) return void(fault = "node 2 did not end its call"), false;
    return true;
  }

  // The next door's start settles what the killed one left; it has started
  // once it asks about the terminal.
  bool StartOnceMore() const {
    DoorProcess door(Options());
    bool started = door.ReadUntil("\x1b[6n", kPatienceMs);
    door.Signal(SIGKILL);
    door.WaitExit(kPatienceMs);
    return started;
  }

  void Run() {
    Prepare();
    if (!CallAndKill()) return void(fault += fault.empty() ? "the call did not reach the committing key" : "");
    std::string dropFile = Slurp(dir / "node1/DOOR.SYS");  // what the BBS reads now
    if (!StartOnceMore()) return void(fault = "the door did not start again");
    std::vector<std::string> lines = SplitTextLines(dropFile);
    int minutes = lines.size() >= 19 ? std::stoi(lines[18]) : -1;
    std::string account = Slurp(dir / "user.dat");
    std::string safe = Slurp(dir / "safe.dat");
    if (account.size() != 88 || safe.size() != 106) return void(fault = "user.dat or safe.dat changed size");
    // Node 2's deposit stands whatever node 1 did.
    float otherNode = secondNode ? 5 : 0;
    bool bankHasIt = change->safe ? SingleAt(safe, 102) == 5 && safe.substr(12, 11) == "Kill Caller"
                                  : SingleAt(account, 60) == change->loanAfter &&
                                        SingleAt(account, 64) == change->savingsAfter + otherNode;
    bool bankAsBefore = change->safe ? SingleAt(safe, 102) == 25
                                     : SingleAt(account, 60) == change->loan &&
                                           SingleAt(account, 64) == change->savings + otherNode;
    if (secondNode && change->safe && SingleAt(account, 64) != change->savings + otherNode)
      fault += "node 2's deposit is not in user.dat; ";
    if (secondNode) {
      std::vector<std::string> second = SplitTextLines(Slurp(dir / "node2/DOOR.SYS"));
      if (second.size() < 19 || std::abs(std::stoi(second[18]) - (kMinutesGiven - 5)) > 1)
        fault += "node 2's drop file does not give its deposit; ";
    }
    happened = bankHasIt;
    if (!bankHasIt && !bankAsBefore) fault += "the bank is half changed; ";
    // A minute may have passed in the door.
    if (bankHasIt && std::abs(minutes - (kMinutesGiven + change->minutesMoved)) > 1)
      fault += "the bank holds the change, the drop file gives " + std::to_string(minutes) + " minutes; ";
    if (bankAsBefore && dropFile != JoinCrLfLines(DoorSys()))
      fault += "the drop file holds a change the bank does not; ";
    for (const auto& entry : fs::directory_iterator(dir / "node1"))
      if (entry.path().filename().string().rfind(".DOOR.SYS.", 0) == 0) fault += "left behind: " + entry.path().string() + "; ";
    // Without a change there may be no journal line yet (a kill between the
    // journal's creation and its first line), which replay refuses.
    std::string output;
    bool noLineYet = !bankHasIt && Slurp(dir / "bank.log").find('\n') == std::string::npos;
    if (!noLineYet && RunProgram(HOURHOARD_ADMIN_BINARY, "-C " + dir.string() + " replay bank.log", output) != 0)
      fault += "replay: " + output;
  }
};

// Dense over the first 2 ms after the committing key, where the hand-over
// runs, then sparser up to the screen that follows it.
const std::vector<int> kInstantsUs = {0, 50, 150, 300, 450, 600, 800, 1000, 1300, 1600, 2000, 3000, 6000, 20000};

// For the index's two cases: before, across and after the hand-over, fewer
// doors at once.
const std::vector<int> kIndexInstantsUs = {0, 300, 1000, 3000, 20000};

void KillAtEveryInstant(bool secondNode, IndexAfterKill index = IndexAfterKill::asLeft) {
  const std::vector<int>& instantsUs = index == IndexAfterKill::asLeft ? kInstantsUs : kIndexInstantsUs;
  fs::path root = MakeScratchDirectory("hourhoard-kill");
  std::vector<Change> changes = Changes();
  int happened = 0;
  int kills = 0;
  for (const Change& change : changes) {
    std::vector<KillRun> runs;
    for (int delayUs : instantsUs) {
      KillRun run;
      run.dir = root / (std::string(change.name) + "-" + std::to_string(delayUs));
      run.change = &change;
      run.delayUs = delayUs;
      run.secondNode = secondNode;
      run.index = index;
      runs.push_back(run);
    }
    std::vector<std::thread> threads;
    for (KillRun& run : runs) threads.emplace_back([&run] { run.Run(); });
    for (std::thread& thread : threads) thread.join();
    for (const KillRun& run : runs) {
      EXPECT_EQ(run.fault, "") << change.name << ", killed " << run.delayUs << " us after the key";
      happened += run.happened ? 1 : 0;
      ++kills;
    }
  }
  fs::remove_all(root);
  // Both outcomes were met: the instants straddle the hand-over.
  EXPECT_GT(happened, 0);
  EXPECT_LT(happened, kills);
}

TEST(KillHandOver, AKillAtAnyInstantLeavesTheDropFileAndTheBankInStep) { KillAtEveryInstant(false); }

TEST(KillHandOver, AnotherNodesChangeBetweenTheKillAndTheNextStartIsKeptAndNothingCountsTwice) {
  KillAtEveryInstant(true);
}

// The index lags the journal: the next start reads the lines after what it covers.
TEST(KillHandOver, AKillBetweenTheIntentAndTheIndexUpdateIsSettledFromTheJournalsTail) {
  KillAtEveryInstant(false, IndexAfterKill::asBeforeTheKey);
}

// No index: the next start reads the journal whole, and says so.
TEST(KillHandOver, WithTheIndexRemovedTheNextStartReadsTheWholeJournal) {
  KillAtEveryInstant(false, IndexAfterKill::removed);
}

}  // namespace
