// The real door on a DOOR32.SYS, as today's BBS packages start it: on
// standard input/output with the handle -1, and on a telnet socket the file
// names by its descriptor. The BBS reads nothing back: the file must stay
// exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/demo_screens.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPatienceMs = 20'000;

class Door32CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-door32");
    CopyDemoScreens(dir);
    Write("bank.cfg", "door32.sys\r\nE2E BBS\r\nSam\r\nSysop\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5\r\n10\r\n");
    Write("security.dat", "\"\",90,45\r\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  static void Answer(DoorProcess& door, const std::string& awaited, const std::string& reply) {
    ASSERT_TRUE(door.ReadUntil(awaited, kPatienceMs)) << "waiting for " << awaited << " in " << door.received;
    door.Send(reply);
  }

  // Title, summary, a deposit of 10 and quit; what the door sent. `beforeDeposit`
  // goes to the menu just before its "1".
  static std::string DepositCall(DoorProcess& door, const std::string& cursorReport,
                                 const std::string& beforeDeposit = "") {
    Answer(door, "\x1b[6n", cursorReport);
    Answer(door, "to Continue", "\r");
    std::string title = door.received;
    door.received.clear();
    Answer(door, "to Continue", "\r");
    Answer(door, "Current Loan:", beforeDeposit + "1");
    Answer(door, "How much time do you wish to deposit?", "10\r");
    EXPECT_TRUE(door.ReadUntil("Thank You for your business!", kPatienceMs)) << door.received;
    Answer(door, "Current Loan:", "Q");
    EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
    return title;
  }

  float Savings() const {
    std::string userDat = ReadWholeFile(dir / "user.dat");
    float savings = -1;
    if (userDat.size() == 88) std::memcpy(&savings, userDat.data() + 64, sizeof savings);
    return savings;
  }

  // The door leaves DOOR32.SYS as the BBS wrote it: same bytes, never rewritten.
  void ExpectDoor32Untouched(const std::string& written, const struct stat& before) const {
    struct stat after {};
    ASSERT_EQ(stat((dir / "DOOR32.SYS").c_str(), &after), 0);
    EXPECT_EQ(ReadWholeFile(dir / "DOOR32.SYS"), written);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }

  fs::path dir;
};

TEST_F(Door32CallTest, AStdioDoorWithTheHandleMinusOne) {
  const std::string door32 = "2\n-1\n38400\nHourglass BBS 0.1\n1\nMary Major\nmmajor\n20\n45\n1\n2";
  Write("DOOR32.SYS", door32);
  struct stat before {};
  ASSERT_EQ(stat((dir / "DOOR32.SYS").c_str(), &before), 0);
  DoorProcessOptions options;
  options.binary = HOURHOARD_BINARY;
  options.args = {"bank.cfg", "/FD"};
  options.workDir = dir.string();
  options.env["HOURHOARD_CHARSET"] = "cp437";
  DoorProcess door(options);
  std::string title = DepositCall(door, "\x1b[1;1R");
  EXPECT_NE(title.find("\xDB\xDB"), std::string::npos);  // the title's blocks, in CP437
  EXPECT_EQ(Savings(), 10.0f);
  ExpectDoor32Untouched(door32, before);
}

// What a live BBS writes for its standard I/O method: comm type 0, handle
// -1, and a pty as the door's standard input/output. With /FD that is the
// caller, not a local call.
TEST_F(Door32CallTest, TheStandardIoMethodServesTheCallerOnAPty) {
  const std::string door32 = ReadWholeFile(fs::path(HOURHOARD_SOURCE_DIR) / "tests/e2e/synchronet/DOOR32.SYS");
  ASSERT_EQ(door32.substr(0, 5), "0\n-1\n");
  Write("DOOR32.SYS", door32);
  DoorProcessOptions options;
  options.binary = HOURHOARD_BINARY;
  options.args = {"bank.cfg", "/FD"};
  options.workDir = dir.string();
  options.callerOnPty = true;
  options.env["HOURHOARD_CHARSET"] = "cp437";
  DoorProcess door(options);
  std::string title = DepositCall(door, "\x1b[1;1R");
  EXPECT_NE(title.find("\xDB\xDB"), std::string::npos);
  EXPECT_EQ(Savings(), 10.0f);
  EXPECT_EQ(ReadWholeFile(dir / "DOOR32.SYS"), door32);
}

// Every 0xFF the door sends is one of a doubled pair (a CP437 character
// escaped); any other would be a telnet command the caller never asked for.
bool OnlyEscapedIacs(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\xFF') continue;
    if (i + 1 == bytes.size() || bytes[i + 1] != '\xFF') return false;
    ++i;
  }
  return true;
}

// The BBS negotiated on the socket already: the door adds no option of its
// own, and the caller's telnet commands never become keys. His terminal
// decodes UTF-8 here: his screens arrive in it.
TEST_F(Door32CallTest, AnInheritedTelnetSocketNamedByItsHandle) {
  const std::string door32 =
      "2\r\n3\r\n115200\r\nHourglass BBS 0.1\r\n1\r\nMary Major\r\nmmajor\r\n20\r\n45\r\n1\r\n2\r\n";
  Write("DOOR32.SYS", door32);
  struct stat before {};
  ASSERT_EQ(stat((dir / "DOOR32.SYS").c_str(), &before), 0);
  DoorProcessOptions options;
  options.binary = HOURHOARD_BINARY;
  options.args = {"bank.cfg"};
  options.workDir = dir.string();
  options.callerOnStdio = false;
  options.lineFromDropFile = true;
  DoorProcess door(options);
  // Unfiltered, each would be a "Q" at the menu: DONT Q, and Q inside a subnegotiation.
  const std::string commands = "\xFF\xFE" "Q" "\xFF\xFA\x18" "Q" "\xFF\xF0" "\xFF\xF1";
  std::string title = DepositCall(door, "\x1b[9;2R", commands);
  EXPECT_NE(title.find("\u2588\u2588"), std::string::npos);
  EXPECT_EQ(title.find("\xDB"), std::string::npos);
  EXPECT_TRUE(OnlyEscapedIacs(title + door.received));
  EXPECT_EQ(Savings(), 10.0f);
  ExpectDoor32Untouched(door32, before);
}

// Synchronet's socket method relays the caller through a socket of its own
// and does the telnet escaping itself, both ways: the door's bytes must
// reach that socket as they are. An 0xFF of the title arrives once, and a
// typed 0xFF (Synchronet has undoubled it) is a key like any other. Under
// another BBS's name the same socket keeps the telnet escaping.
TEST_F(Door32CallTest, SynchronetsRelaySocketCarriesTheBytesAsTheyAre) {
  struct Case { const char* bbs; const char* setting; bool relay; } cases[] = {
      {"Synchronet BBS for Linux  Version 3.22a", nullptr, true},
      {"Hourglass BBS 0.1", nullptr, false},
      {"Hourglass BBS 0.1", "raw", true},
      {"Synchronet BBS for Linux  Version 3.22a", "telnet", false},
  };
  // A title with one 0xFF (a CP437 blank) between two marks.
  Write("title.ans", "\x1b[2J[\xFF]\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bbs) + " / " + (c.setting ? c.setting : "unset"));
    fs::remove(dir / "user.dat");
    Write("DOOR32.SYS", std::string("2\n3\n38400\n") + c.bbs + "\n1\nMary Major\nmmajor\n20\n45\n1\n2\n");
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {"bank.cfg"};
    options.workDir = dir.string();
    options.callerOnStdio = false;
    options.lineFromDropFile = true;
    options.env["HOURHOARD_CHARSET"] = "cp437";
    if (c.setting != nullptr) options.env["HOURHOARD_SOCKET"] = c.setting;
    DoorProcess door(options);
    Answer(door, "\x1b[6n", "\x1b[1;1R");
    ASSERT_TRUE(door.ReadUntil("to Continue", kPatienceMs)) << door.received;
    EXPECT_NE(door.received.find(c.relay ? "[\xFF]" : "[\xFF\xFF]"), std::string::npos);
    door.Send("\r");
    Answer(door, "to Continue", "\r");
    // Through the relay the caller's 0xFF is a key; on a telnet line it
    // begins a command, and the 3 after it is that command's.
    Answer(door, "Current Loan:", "1");
    Answer(door, "How much time do you wish to deposit?", std::string(c.relay ? "\xFF" : "\xFF\xFF") + "3\r");
    EXPECT_TRUE(door.ReadUntil("Thank You for your business!", kPatienceMs)) << door.received;
    EXPECT_TRUE(c.relay || OnlyEscapedIacs(door.received));
    Answer(door, "Current Loan:", "Q");
    EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
    EXPECT_EQ(Savings(), 3.0f);
  }
}

}  // namespace
