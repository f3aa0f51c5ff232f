// Several real doors at once on one bank, then the real admin tool: the
// journal they wrote replays to exactly the user.dat they left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"
#include "support/test_node.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 30'000;  // several sanitizer-built doors start at once

class BankBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-books");
    Write("security.dat", "\"\",90,45\r\n");
    for (const char* screen : {"title.ans", "main.ans", "help.ans", "bkgrnd.ans", "safe.ans"}) Write(screen, "");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Node n's own configuration and drop file, in the shared bank directory.
  std::string PrepareNode(int node, const std::string& caller) {
    fs::create_directory(dir / ("node" + std::to_string(node)));
    Write("node" + std::to_string(node) + "/DOOR.SYS", JoinCrLfLines(TestCallerDoorSys(caller, std::to_string(node))));
    std::string config = "node" + std::to_string(node) + ".cfg";
    Write(config, JoinCrLfLines({"node" + std::to_string(node) + "\\DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "",
                                 "", "1", "1", "5", "10"}));
    return config;
  }

  static bool Answer(DoorProcess& door, const std::string& awaited, const std::string& reply) {
    if (!door.ReadUntil(awaited, kPatienceMs)) return false;
    door.received.clear();
    door.Send(reply);
    return true;
  }

  // One whole call of every transaction; true when the door did all of it.
  bool Call(int node, const std::string& caller, const std::map<std::string, std::string>& env = {}) {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {PrepareNode(node, caller), "/FD"};
    options.workDir = dir.string();
    options.env = env;
    DoorProcess door(options);
    bool ok = Answer(door, "\x1b[6n", "\x1b[1;1R") && Answer(door, "to Continue", "\r") &&
              Answer(door, "to Continue", "\r");
    const char* steps[][2] = {{"1", "10\r"}, {"2", "3\r"}, {"3", "5\r"}, {"4", "2\r"}, {"1", "4\r"}};
    for (const auto& step : steps) {
      ok = ok && Answer(door, "Current Loan:", step[0]) && Answer(door, "How much time", step[1]) &&
           door.ReadUntil("Thank You for your business!", kPatienceMs);
    }
    ok = ok && Answer(door, "Current Loan:", "Q");
    return door.WaitExit(kPatienceMs) == 0 && ok;
  }

  fs::path dir;
};

TEST_F(BankBooks, SeveralDoorsAtOnceLeaveAJournalThatReplaysToUserDatExactly) {
  // Nodes 1 and 2 serve the same caller at the same moment.
  const std::vector<std::string> callers = {"Test Caller", "Test Caller", "Second Caller", "Third Caller"};
  std::vector<int> done(callers.size(), 0);
  std::vector<std::thread> nodes;
  for (size_t i = 0; i < callers.size(); ++i)
    nodes.emplace_back([&, i] { done[i] = Call(static_cast<int>(i + 1), callers[i]) ? 1 : 0; });
  for (std::thread& node : nodes) node.join();
  for (size_t i = 0; i < callers.size(); ++i) EXPECT_EQ(done[i], 1) << "node " << i + 1;

  std::string output;
  EXPECT_EQ(RunProgram(HOURHOARD_ADMIN_BINARY, "-C " + dir.string() + " replay " + (dir / "bank.log").string(), output),
            0)
      << output;
  EXPECT_NE(output.find("44 lines, 3 accounts in the journal, 0 disagree with user.dat\n"), std::string::npos)
      << output;
  ASSERT_EQ(RunProgram(HOURHOARD_ADMIN_BINARY, "-C " + dir.string() + " accounts --csv --sort name", output), 0)
      << output;
  // Each call leaves 10 - 3 + 4 = 11 minutes saved and 5 - 2 = 3 owed.
  EXPECT_NE(output.find("Second Caller,11,3\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Test Caller,22,6\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Third Caller,11,3\n"), std::string::npos) << output;
  EXPECT_EQ(RunProgram(HOURHOARD_ADMIN_BINARY, "-C " + dir.string() + " check", output), 0) << output;
}

// With HOURHOARD_BULLETIN the door rewrites the BBS's bulletin after every
// call, so the bulletin menu never shows a stale one.
TEST_F(BankBooks, TheBulletinIsRefreshedAfterEveryCall) {
  const std::map<std::string, std::string> env = {{"HOURHOARD_BULLETIN", "bulletin.txt"}};
  ASSERT_TRUE(Call(1, "Test Caller", env));
  std::string bulletin = ReadWholeFile(dir / "bulletin.txt");
  EXPECT_NE(bulletin.find("     1  Test Caller"), std::string::npos) << bulletin;
  EXPECT_NE(bulletin.find("11\r\n"), std::string::npos) << bulletin;
  EXPECT_EQ(bulletin.find("Second Caller"), std::string::npos) << bulletin;
  ASSERT_TRUE(Call(2, "Second Caller", env));
  bulletin = ReadWholeFile(dir / "bulletin.txt");
  EXPECT_NE(bulletin.find("     2  Second Caller"), std::string::npos) << bulletin;
  EXPECT_NE(bulletin.find("The safe holds "), std::string::npos) << bulletin;
}

}  // namespace
