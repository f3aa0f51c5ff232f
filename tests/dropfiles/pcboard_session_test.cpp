// The PCBOARD.SYS family as the rest of the door meets it: through the
// drop-file dispatcher, and in a whole call of the bank.
#include <cctype>
#include <cstdio>

#include "bank/start_bank.h"
#include "dropfiles/drop_file_dispatch.h"
#include "dropfiles/pcboard_fixture.h"
#include "support/demo_screens.h"

namespace {

// USERS.SYS of the caller in record 2: zero-terminated texts, a pattern in
// the bytes the door never reads.
std::string UsersSys(int version, size_t length) {
  std::string r(length, '\x5a');
  Put(r, 0, Int16Bytes(version));
  Put(r, 39, std::string(1, '\0'));
  Put(r, 40, Padded("JOHNNY DOE", 26, '\0'));
  Put(r, 66, Padded("SHELBYVILLE", 25, '\0'));
  Put(r, 91, Padded("SECRET2", 13, '\0'));
  Put(r, 104, Padded("555-0100", 14, ' '));
  Put(r, 118, Padded("555-0199", 14, ' '));
  Put(r, 134, std::string("09:15\0", 6));
  Put(r, 140, std::string(1, '\x01'));
  Put(r, 141, "Z");
  Put(r, 145, Int16Bytes(50));
  Put(r, 147, Int16Bytes(321));
  Put(r, 149, "\x17");
  Put(r, 150, Int16Bytes(12));
  Put(r, 152, Int16Bytes(7));
  Put(r, 154, Int32Bytes(123456));
  Put(r, 158, Padded("likes doors", 31, '\0'));
  Put(r, 220, Int16Bytes(44));
  Put(r, 226, Int16Bytes(3));
  Put(r, 228, Int32Bytes(9876543));
  Put(r, 232, Int32Bytes(1234567));
  Put(r, 236, std::string(1, '\0'));
  Put(r, 250, Int32Bytes(500));
  Put(r, 254, Int32Bytes(20));
  if (length >= 285) Put(r, 258, "1" + Padded("BOBBY", 26, '\0'));
  return r;
}

// A node whose BBS left PCBOARD.SYS (and USERS.SYS when given) for a
// caller who logged on at 09:50 with 73 minutes left.
class Node {
 public:
  explicit Node(const std::string& dropFile, const std::string& usersSysBytes = "") {
    pcboardSys = SamplePcboardSys();
    Put(pcboardSys, 52, Int16Bytes(9 * 60 + 50));
    Put(pcboardSys, 56, "09:50");
    h.WriteFile("pcboard.sys", pcboardSys);
    h.WriteFile("pcboard.dat", SamplePcboardDat("MAIN\\USERS"));
    std::filesystem::create_directory(h.dir + "/main");
    users = SampleUserRecord('a') + SampleUserRecord('\xb2') + SampleUserRecord('c');
    h.WriteFile("main/users", users);
    if (!usersSysBytes.empty()) h.WriteFile("users.sys", usersSysBytes);
    h.WriteFile("bank.cfg", dropFile + "\r\nTest BBS\r\nSam\r\nSysop\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n5\r\n10\r\n");
    h.WriteFile("security.dat", "\"\",90,45\r\n");
    for (const char* screen : kBankScreens) h.WriteFile(screen, "");
    h.door.platform.commandLine = "BANK.CFG";
  }

  // Title, summary, a deposit of 15 minutes with the sysop raising the
  // level while the amount is typed, and the caller's quit.
  int DepositCall() {
    h.Caller("\r");
    h.Caller("\r");
    h.Caller("1");
    h.Key(std::string("\0M", 2));  // right arrow: level + 1
    h.Caller("15\r");
    h.Caller("q");
    return h.Run([](DoorContext& door) { StartBank(door); });
  }

  // "hh:mm " of the fake clock as the door ended.
  std::string ClockAtEnd() {
    ClockReading now = h.Clock().Now();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d ", now.hour % 100, now.minute % 100);
    return text;
  }

  // PCBOARD.SYS after the call: only the minutes used and left.
  std::string ExpectedPcboardSys() const {
    std::string expected = pcboardSys;
    Put(expected, 54, Int16Bytes(h.door.minutesUsed));
    Put(expected, 109, Int16Bytes(h.door.minutesRemaining));
    return expected;
  }

  // The user file after the call: the caller's record has the sysop's
  // level, and what USERS.SYS carried when there was one.
  std::string ExpectedUserFile(bool fromUsersSys) const {
    std::string record = SampleUserRecord('\xb2');
    Put(record, 107, "\x33");
    if (fromUsersSys) {
      Put(record, 25, Padded("SHELBYVILLE", 24));
      Put(record, 113, Int16Bytes(7));
      Put(record, 123, Padded("likes doors", 30));
    }
    return users.substr(0, 400) + record + users.substr(800);
  }

  DoorHarness h;
  std::string pcboardSys;
  std::string users;
};

TEST(PcboardSession, ADepositAndALevelChangeReachEveryFileOfTheBbs) {
  Node node("PCBOARD.SYS");
  ASSERT_EQ(node.DepositCall(), 0) << node.h.ReadFile("LINTEL.ERR");
  const DoorContext& door = node.h.door;
  EXPECT_EQ(door.timeAdjust, 15);
  EXPECT_EQ(door.securityLevel, 51);
  EXPECT_EQ(door.minutesUsed, 10 + door.minutesInDoor);
  EXPECT_EQ(door.minutesRemaining, 73 - door.minutesInDoor - 15);
  EXPECT_EQ(node.h.ReadFile("pcboard.sys"), node.ExpectedPcboardSys());
  EXPECT_EQ(node.h.ReadFile("main/users"), node.ExpectedUserFile(false));
  EXPECT_FALSE(node.h.FileExists("LINTEL.ERR"));
}

TEST(PcboardSession, UsersSysOfEitherVersionCountsTheDepositAsUsedToday) {
  for (auto [version, length] : {std::pair{1400, 258u}, {1500, 285u}}) {
    SCOPED_TRACE(version);
    Node node("USERS.SYS", UsersSys(version, length));
    ASSERT_EQ(node.DepositCall(), 0) << node.h.ReadFile("LINTEL.ERR");
    const DoorContext& door = node.h.door;
    EXPECT_EQ(door.minutesRemaining, 73 - door.minutesInDoor - 15);

    std::string usersSys = UsersSys(version, length);
    Put(usersSys, 39, "\x01");
    Put(usersSys, 134, node.ClockAtEnd());
    Put(usersSys, 145, Int16Bytes(51));
    Put(usersSys, 220, Int16Bytes(44 + 15));
    Put(usersSys, 222, Int16Bytes(35138));  // 960315 from the user file
    if (length == 285) Put(usersSys, 259, Padded("BOBBY", 26));
    EXPECT_EQ(node.h.ReadFile("users.sys"), usersSys);
    EXPECT_EQ(node.h.ReadFile("pcboard.sys"), node.ExpectedPcboardSys());
    EXPECT_EQ(node.h.ReadFile("main/users"), node.ExpectedUserFile(true));
    EXPECT_FALSE(node.h.FileExists("LINTEL.ERR"));
  }
}

// The dispatcher completes what the readers leave: local mode from the
// connect rate, a first name from USERS.SYS's full name.
TEST(PcboardSession, TheDispatcherReadsAndWritesBothKinds) {
  struct Case {
    const char* dropFile;
    const char* connectRate;
    const char* firstName;
    DropFileKind kind;
    bool localMode;
    const char* expectedFirst;
  } cases[] = {
      {"PCBOARD.SYS", "14400", "JOHN", DropFileKind::pcboardSys, 0, "JOHN"},
      {"PCBOARD.SYS", "Local", "JOHN", DropFileKind::pcboardSys, 1, "JOHN"},
      {"PCBOARD.SYS", "2400 ", "", DropFileKind::pcboardSys, 0, "JOHN"},
      {"USERS.SYS", "Local", "JOHN", DropFileKind::usersSys, 1, "JOHN"},
      {"USERS.SYS", "9600", "", DropFileKind::usersSys, 0, "JOHNNY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dropFile) + " " + c.connectRate + " " + c.firstName);
    Node node(c.dropFile, UsersSys(1500, 285));
    DoorContext& door = node.h.door;
    Put(node.pcboardSys, 18, Padded(c.connectRate, 5));
    Put(node.pcboardSys, 25, Padded(c.firstName, 15));
    node.h.WriteFile("pcboard.sys", node.pcboardSys);
    // As configuration line 1 leaves it: a DOS path, upper-cased.
    std::string path = "C:" + node.h.dir + "/" + c.dropFile;
    for (char& ch : path) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    door.dropFilePath = path;
    ASSERT_EQ(node.h.Run([](DoorContext& d) { ReadDropFile(d); }), -1) << node.h.ReadFile("LINTEL.ERR");
    EXPECT_EQ(door.dropFileKind, c.kind);
    EXPECT_EQ(door.localMode, c.localMode);
    EXPECT_EQ(door.userFirstName, c.expectedFirst);
    EXPECT_EQ(door.pcbDatPath, path.substr(0, path.rfind('\\') + 1) + "PCBOARD.DAT");
    door.minutesUsed = 12;
    door.minutesRemaining = 40;
    ASSERT_EQ(node.h.Run([](DoorContext& d) { WriteDropFile(d); }), -1);
    EXPECT_EQ(node.h.ReadFile("pcboard.sys"), node.ExpectedPcboardSys());
    EXPECT_EQ(node.h.ReadFile("users.sys")[39], c.kind == DropFileKind::usersSys ? 1 : 0);
  }
}

}  // namespace
