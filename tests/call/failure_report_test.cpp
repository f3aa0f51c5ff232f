// What the sysop learns when the door cannot do its work: the file or device
// and the system's reason, on the local screen and in the system log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bank/start_bank.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "platform/dos_files.h"
#include "platform/system_log.h"
#include "screens/ansi_file.h"
#include "support/crlf_lines.h"
#include "support/door_harness.h"

namespace {

std::string DoorSys() {
  std::vector<std::string> lines(52);
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "4";  // node
  lines[9] = "Test Caller";
  lines[18] = "45";
  lines[19] = "GR";
  return JoinCrLfLines(lines);
}

std::string BankConfig(const std::string& dropFile) {
  return JoinCrLfLines({dropFile, "BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"});
}

std::string ScreenOf(const DoorHarness& h) {
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += h.Row(row) + "\n";
  return screen;
}

struct ReportCase {
  const char* what;
  std::string commandLine;
  std::function<void(DoorHarness&)> setUp;
  std::string logged;  // the one system-log message, after "node N: "
  std::string node;
};

// Every failure and every configuration error reaches the system log once,
// with the node, the path and the reason.
TEST(FailureReport, EachFailureGoesToTheSystemLogWithNodePathAndReason) {
  const std::string as = " (running as " + RunningUserName() + ")";
  const ReportCase cases[] = {
      {"no configuration path", "", [](DoorHarness&) {},
       "configuration error: no configuration file on the command line (hourhoard CONFIG [/FD] [LOCAL])" + as, "?"},
      {"missing configuration file", "nowhere.cfg",
       [](DoorHarness& h) { h.door.platform.environment["PCBNODE"] = "7"; },
       "nowhere.cfg: No such file or directory" + as + "; error 53 at location 9", "7"},  // as typed
      {"unknown drop-file name", "bank.cfg", [](DoorHarness& h) { h.WriteFile("BANK.CFG", BankConfig("CHAIN.TXT")); },
       "configuration error: CHAIN.TXT: unknown drop-file name (line 1 of bank.cfg)" + as, "?"},
      {"missing drop file", "bank.cfg", [](DoorHarness& h) { h.WriteFile("BANK.CFG", BankConfig("DOOR.SYS")); },
       "DOOR.SYS: No such file or directory" + as + "; error 53 at location 30", "?"},
      {"serial device that does not open", "bank.cfg",
       [](DoorHarness& h) {
         h.WriteFile("BANK.CFG", BankConfig("DOOR.SYS"));
         h.WriteFile("DOOR.SYS", DoorSys());
         h.Line().opens = false;
         h.door.platform.environment["HOURHOARD_COM1"] = "/dev/nothing-here";
       },
       "configuration error: /dev/nothing-here: No such device" + as, "4"},
      {"missing bank lines", "bank.cfg",
       [](DoorHarness& h) {
         h.WriteFile("BANK.CFG", JoinCrLfLines({"DOOR.SYS", "BBS", "Sam", "Sysop", "", ""}));
         h.WriteFile("DOOR.SYS", DoorSys());
         h.Caller("\r");
       },
       "configuration error: bank.cfg: the bank's eight lines 5 to 12 are not all there" + as, "4"},
      {"user.dat that cannot be opened", "bank.cfg",
       [](DoorHarness& h) {
         h.WriteFile("BANK.CFG", BankConfig("DOOR.SYS"));
         h.WriteFile("DOOR.SYS", DoorSys());
         std::filesystem::create_directory(h.dir + "/user.dat");
       },
       "user.dat: Is a directory" + as + "; error 75 at location 510", "4"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    c.setUp(h);
    h.door.platform.commandLine = c.commandLine;
    h.Run([](DoorContext& door) { StartBank(door); });
    ASSERT_EQ(h.systemLog.size(), 1u) << (h.systemLog.empty() ? "" : h.systemLog[0]);
    EXPECT_EQ(h.systemLog[0], "node " + c.node + ": " + c.logged);
    // Kept for the sysop's terminal once the door has ended.
    EXPECT_NE(c.logged.find(h.door.failureText), std::string::npos) << h.door.failureText;
  }
}

TEST(FailureReport, TheErrorScreenNamesThePathAndReasonBelowAborting) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  std::string before = h.ReadFile("LINTEL.ERR");
  h.Run([](DoorContext& door) { LogFileError(door, EACCES, 512, "user.dat"); });
  EXPECT_EQ(h.Row(20).substr(19, 34), "Permission denied  Aborting.......");
  EXPECT_EQ(h.Row(21).find("user.dat: Permission denied (running as " + RunningUserName() + ")"), 0u) << h.Row(21);
  std::string log = h.ReadFile("LINTEL.ERR");
  EXPECT_EQ(log.substr(0, log.find(" ON ")), "Lintel: ERROR #  70  in Line 512 ");
  EXPECT_EQ(h.Sent(), "");  // the caller is told nothing
}

// Paths come from files the sysop wrote: a long one keeps its end (the name
// and the reason), and nothing in one can steer a terminal or split a log line.
TEST(FailureReport, ALongOrOddPathStaysOnOneHarmlessLine) {
  std::string longPath = "/srv/" + std::string(100, 'd') + "/DOOR.SYS";
  std::string line = FailureLine(FileFailure(longPath, ENOENT));
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(0, 3), "...");
  EXPECT_NE(line.find("/DOOR.SYS: No such file or directory (running as "), std::string::npos) << line;

  DoorHarness h;
  h.door.platform.commandLine = "bank.cfg";
  h.WriteFile("BANK.CFG", BankConfig("\x1b[2J\aCHAIN.TXT"));
  h.Run([](DoorContext& door) { StartBank(door); });
  ASSERT_EQ(h.systemLog.size(), 1u);
  EXPECT_EQ(h.systemLog[0].find_first_of("\x1b\a"), std::string::npos) << h.systemLog[0];
  EXPECT_NE(ScreenOf(h).find("?[2J?CHAIN.TXT: unknown drop-file name (line 1 of bank.cfg)"), std::string::npos)
      << ScreenOf(h);
}

TEST(FailureReport, AnErrorLogThatCannotBeWrittenIsToldToTheSystemLog) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  std::filesystem::create_directory(h.dir + "/LINTEL.ERR");
  h.Run([](DoorContext& door) { LogError(door, 61, 9923); });
  ASSERT_EQ(h.systemLog.size(), 2u);
  EXPECT_NE(h.systemLog[0].find("Disk Full"), std::string::npos) << h.systemLog[0];
  EXPECT_EQ(h.systemLog[1],
            "node 1: LINTEL.ERR: Is a directory; not written there: Lintel: ERROR #  61  in Line 9923  ON 12-23-2026 "
            "AT 10:00:01");
  // ... and on the sysop's terminal.
  EXPECT_NE(h.door.failureText.find("LINTEL.ERR not written (Is a directory): Lintel: ERROR #  61"), std::string::npos)
      << h.door.failureText;
}

// A disk that fills during the line's write (only a few more bytes may be
// written): LINTEL.ERR keeps no half line, and the line goes to the system log.
TEST(FailureReport, AnErrorLogLineIsWrittenWholeOrNotAtAll) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.WriteFile("LINTEL.ERR", "Lintel: ERROR #  53  in Line 9  ON 12-22-2026 AT 09:00:00\r\n");
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = h.ReadFile("LINTEL.ERR").size() + 12;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  h.Run([](DoorContext& door) { LogError(door, 61, 9923); });
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(h.ReadFile("LINTEL.ERR"), "Lintel: ERROR #  53  in Line 9  ON 12-22-2026 AT 09:00:00\r\n");
  ASSERT_EQ(h.systemLog.size(), 2u);
  EXPECT_NE(h.systemLog[1].find("not written there: Lintel: ERROR #  61  in Line 9923 "), std::string::npos)
      << h.systemLog[1];
}

// A new LINTEL.ERR comes into being with its line or not at all.
TEST(FailureReport, ANewErrorLogIsNeverLeftEmpty) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = 12;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  h.Run([](DoorContext& door) { LogError(door, 61, 9923); });
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/LINTEL.ERR"));
  ASSERT_EQ(h.systemLog.size(), 2u);
  EXPECT_NE(h.systemLog[1].find("not written there: Lintel: ERROR #  61  in Line 9923 "), std::string::npos)
      << h.systemLog[1];
  h.Run([](DoorContext& door) { LogError(door, 61, 9923); });
  EXPECT_NE(h.ReadFile("LINTEL.ERR").find("Lintel: ERROR #  61  in Line 9923 "), std::string::npos);
}

TEST(FailureReport, AMissingScreenIsNamedToTheSysopAlone) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.Run([](DoorContext& door) { ShowAnsiFile(door, "title.ans", 1); });
  std::string screen = ScreenOf(h);
  EXPECT_NE(screen.find("File not found!"), std::string::npos);
  EXPECT_NE(screen.find("title.ans: No such file or directory (running as "), std::string::npos) << screen;
  EXPECT_EQ(h.Sent().find("title.ans"), std::string::npos);
}

}  // namespace
