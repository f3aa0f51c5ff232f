/*
 * Checks the door's start-up, from the command line to a caller whose terminal is known. StartWith
 * puts a command line into a harness and runs DoorStart, which either returns or ends the door
 * with an exit code. Most of the tests that go beyond the command line write BANK.CFG first, and
 * DOOR.SYS too where start-up has to get as far as the drop file; the word LOCAL makes both
 * unnecessary. DetectTerminal is also run by itself, with the caller's replies timed on the
 * harness clock.
 */
#include "call/door_start.h"
#include "door/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "console/serial_port.h"
#include "door/configuration_lines.h"
#include "door/door_context.h"
#include "door/system_services.h"
#include "support/door_harness.h"

namespace {

// Runs DoorStart on a command line; returns the exit code (-1: it returned).
int StartWith(DoorHarness& h, const std::string& commandLine) {
  h.door.platform.commandLine = commandLine;
  h.door.keyboardTimeout = 240;
  return h.Run([](DoorContext& door) { DoorStart(door); });
}

TEST(CleanCommandLine, TrimsCutsAtCarriageReturnAndUpperCases) {
  // The carriage return ends the command line, so the text behind it is dropped even with no blank
  // between.
  EXPECT_EQ(CleanCommandLine("  bank.cfg /fd\rjunk"), "BANK.CFG /FD");
  EXPECT_EQ(CleanCommandLine(""), "");
  EXPECT_EQ(CleanCommandLine("   "), "");
}

TEST(DoorStartCommandLine, LocalIsAWordOfItsOwnAfterThePath) {
  struct Case {
    const char* commandLine;
    bool local;
  } cases[] = {
      {"c:\\door\\bank.cfg local", true},
      {"bank.cfg LOCAL /FD", true},
      {"bank.cfg /fd Local", true},
      {"/usr/local/etc/bank.cfg /FD", false},   // the path itself may hold the letters
      {"bank.cfg /LOCALX", false},
      {"LOCAL", false},                         // that is the configuration path
  };
  for (const Case& c : cases) {
    DoorHarness h;
    // The exit code is ignored: without LOCAL these lines name files that do not exist, and the
    // flag must be right even so.
    StartWith(h, c.commandLine);
    EXPECT_EQ(h.door.commandLineLocal, c.local) << c.commandLine;
  }
}

TEST(DoorStartCommandLine, ReadsTheInterruptAndFossilSwitches) {
  // The interrupt number counts only directly after the path: "/5 /FD" gives 5, but "/FD /5" gives
  // 0. The /FD switch is found in either place. LOCAL lets start-up return without any file, so
  // the fields can be read afterwards.
  struct Case {
    const char* commandLine;
    const char* irqVariable;  // null: unset
    int16_t irq;
    bool fossil;
  } cases[] = {
      {"BANK.CFG /5 /FD LOCAL", nullptr, 5, 1},
      {"BANK.CFG /FD /5 LOCAL", nullptr, 0, 1},
      {"BANK.CFG /10 LOCAL", nullptr, 10, 0},
      {"BANK.CFG /%IRQ% LOCAL", "7", 7, 0},
      {"BANK.CFG /%IRQ% LOCAL", nullptr, 0, 0},
      {"BANK.CFG LOCAL", nullptr, 0, 0},
      {"/srv/fdoors/bank.cfg LOCAL", nullptr, 0, 0},  // the path's own "/FD" is no switch
      {"/srv/fdoors/bank.cfg /fd LOCAL", nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    // The harness has its own environment table, so the case does not depend on the variables of
    // the machine that runs the test. With IRQ unset, /%IRQ% must give 0.
    if (c.irqVariable) h.door.platform.environment["IRQ"] = c.irqVariable;
    EXPECT_EQ(StartWith(h, c.commandLine), -1);
    EXPECT_EQ(h.door.comIrq, c.irq) << c.commandLine;
    EXPECT_EQ(h.door.fossilMode, c.fossil) << c.commandLine;
  }
}

TEST(DoorStartLocal, FillsTheLocalDefaultsWithoutReadingAnyFile) {
  DoorHarness h;
  h.SetClock(9, 5, 0);
  // MISSING.CFG does not exist, so the return of -1 and the absent LINTEL.ERR show that the file
  // was not needed.
  EXPECT_EQ(StartWith(h, "MISSING.CFG LOCAL"), -1);
  const DoorContext& d = h.door;
  EXPECT_EQ(d.userFullName, "SysOp");
  EXPECT_EQ(d.userFirstName, "SysOp");
  EXPECT_EQ(d.bbsName, "Local");
  EXPECT_EQ(d.minutesLeft, 999);
  EXPECT_EQ(d.minutesRemaining, 999);
  EXPECT_EQ(d.minutesUsed, 0);
  EXPECT_EQ(d.timesOn, 1);
  EXPECT_TRUE(d.localMode);
  EXPECT_TRUE(d.localEcho);
  EXPECT_TRUE(d.ansiGraphics);
  EXPECT_TRUE(d.ansiDetected);
  EXPECT_EQ(d.logonTime, "09:05");
  // Minutes since midnight: 9 * 60 + 5.
  EXPECT_EQ(d.logonMinute, 545);
  // Month, day and two-digit year of the harness date, 12-23-2026, without separators.
  EXPECT_EQ(d.lastCallDate, "122326");
  EXPECT_EQ(d.callerBaud, "LOCAL");
  EXPECT_EQ(d.dropFileKind, DropFileKind::none);
  EXPECT_FALSE(d.line);
  EXPECT_FALSE(h.FileExists("LINTEL.ERR"));
}

TEST(DoorStartFatal, NoConfigurationPathShowsBlockLettersAndEndsAfterThreeSeconds) {
  DoorHarness h;
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(StartWith(h, ""), kUsageExitCode);
  int64_t waited = h.Clock().MonotonicMs() - before;
  // Three seconds on the harness clock, with 100 ms allowed either way.
  EXPECT_GE(waited, 2900);
  EXPECT_LE(waited, 3100);
  EXPECT_NE(h.Row(8).find('#'), std::string::npos);
  EXPECT_EQ(h.Row(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_FALSE(h.FileExists("LINTEL.ERR"));
}

TEST(DoorStartFatal, AMissingConfigurationFileIsLoggedAsError53) {
  DoorHarness h;
  EXPECT_NE(StartWith(h, "NOWHERE.CFG"), -1);
  EXPECT_NE(h.Row(8).find('#'), std::string::npos);
  EXPECT_EQ(h.Row(20).substr(19, 31), "File not found  Aborting.......");
  std::string log = h.ReadFile("LINTEL.ERR");
  EXPECT_EQ(log.substr(0, 28), "Lintel: ERROR #  53  in Line");
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // The last digit of the seconds is left out, so the check still holds if the clock has moved on
  // a little.
  EXPECT_NE(log.find(" ON 12-23-2026 AT 10:00:0"), std::string::npos) << log;
  // A second failure appends a second line.
  DoorHarness again;
  // This harness starts without the first one's files, so the log is copied in to give the run
  // something to append to.
  again.WriteFile("LINTEL.ERR", log);
  StartWith(again, "NOWHERE.CFG");
  std::string both = again.ReadFile("LINTEL.ERR");
  EXPECT_EQ(both.substr(0, log.size()), log);
  // Twice the size holds because both runs log the same error and the date and time have a fixed
  // width.
  EXPECT_EQ(both.size(), 2 * log.size());
}

TEST(DoorStartFatal, AConfigurationFileOfThreeLinesIsInputPastEnd) {
  DoorHarness h;
  // Start-up needs four lines: drop file, BBS name, and the sysop's first and last names. The
  // fourth is missing here.
  h.WriteFile("BANK.CFG", "DOOR.SYS\nBBS\nJoe\n");
  StartWith(h, "bank.cfg");
  EXPECT_EQ(h.ReadFile("LINTEL.ERR").substr(0, 28), "Lintel: ERROR #  62  in Line");
}

TEST(DoorStartConfiguration, ExpandsTheVariablesOfLineOneOnceEach) {
  DoorHarness h;
  h.door.platform.environment["PCBDRIVE"] = "C:";
  h.door.platform.environment["PCBDIR"] = "\\pcb\\";
  // The outer blanks are trimmed and variable names match in either case. PCBDRIVE gives "C:", the
  // first PCBDIR gives "\pcb\", and PCBNODE is unset and gives nothing. The second %PCBDIR% stays
  // as text because a variable is replaced only once.
  h.WriteFile("BANK.CFG", "  %pcbdrive%%PCBDIR%%PCBNODE%PCBOARD.SYS%PCBDIR%  \nMy BBS \n Joe\nSysop \n");
  StartWith(h, "bank.cfg");
  EXPECT_EQ(h.door.dropFilePath, "C:\\pcb\\PCBOARD.SYS%PCBDIR%");
  EXPECT_EQ(h.door.bbsName, "My BBS");
  EXPECT_EQ(h.door.sysopFullName, "Joe Sysop");
}

TEST(DoorStartConfiguration, ExpandsTheNodeNumberASynchronetStyleBbsExports) {
  DoorHarness h;
  h.door.platform.environment["SBBSNNUM"] = "4";
  h.WriteFile("BANK.CFG", "/sbbs/node%SBBSNNUM%/DOOR.SYS%SBBSNNUM%\nBBS\nJoe\nSysop\n");
  StartWith(h, "bank.cfg");
  // The path is upper-cased, and only the first %SBBSNNUM% becomes 4; the second stays as written.
  EXPECT_EQ(h.door.dropFilePath, "/SBBS/NODE4/DOOR.SYS%SBBSNNUM%");
}

TEST(DoorStartConfiguration, ReadsLinesEndedAnyWayUpToACtrlZ) {
  // The first case mixes CR, CRLF and LF endings. In the second, Ctrl-Z comes after the fourth
  // line's text, so that line still counts but nothing follows. In the third it comes before that
  // text, which leaves three lines and error 62.
  struct Case {
    std::string config;
    const char* lastName;  // null: too short, error 62
    std::string next;      // what the bank reads next
  } cases[] = {
      {"DOOR.SYS.BAK\rMy BBS\r\nJoe\nSysop\rrate\r", "Sysop", "rate"},
      {"DOOR.SYS.BAK\r\nMy BBS\r\nJoe\r\nSysop\x1a\r\n", "Sysop", ""},
      {"DOOR.SYS.BAK\r\nMy BBS\r\nJoe\r\n\x1aSysop\r\n", nullptr, ""},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.WriteFile("BANK.CFG", c.config);
    StartWith(h, "bank.cfg");  // the made-up drop-file name ends it there
    if (c.lastName == nullptr) {
      EXPECT_EQ(h.ReadFile("LINTEL.ERR").substr(0, 28), "Lintel: ERROR #  62  in Line") << c.config;
      continue;
    }
    EXPECT_EQ(h.door.dropFilePath, "DOOR.SYS.BAK");
    EXPECT_EQ(h.door.bbsName, "My BBS");
    EXPECT_EQ(h.door.sysopLastName, c.lastName);
    EXPECT_FALSE(h.FileExists("LINTEL.ERR"));
    // Start-up takes the first four lines and the bank reads on from the fifth: "rate" in the
    // first case, nothing in the second.
    std::vector<std::string> bank = ConfigurationLinesOf(h.door.configuration, ConfigurationReader::bank, false);
    EXPECT_EQ(!bank.empty(), !c.next.empty()) << c.config;
    EXPECT_EQ(bank.empty() ? "" : bank[0], c.next);
  }
}

TEST(DoorStartConfiguration, AnUnknownDropFileIsAConfigurationError) {
  DoorHarness h;
  h.WriteFile("BANK.CFG", "C:\\BBS\\DOOR.SYS.BAK\r\nBBS\r\nJoe\r\nSysop\r\n");
  EXPECT_EQ(StartWith(h, "BANK.CFG"), kSetUpExitCode);
  std::string screen;
  for (int row = 1; row <= 23; ++row) screen += h.Row(row) + "\n";
  EXPECT_NE(screen.find("Configuration error!  You must specify the path to one of the following:"),
            std::string::npos)
      << screen;
  // A configuration error is told on the screen and by its own exit code; it does not go into the
  // error log.
  EXPECT_FALSE(h.FileExists("LINTEL.ERR"));
}

TEST(DoorStartFatal, AFossilLineThatDoesNotOpenIsToldAndTheDoorEnds) {
  DoorHarness h;
  std::string lines;
  for (int n = 1; n <= 52; ++n) lines += (n == 1 ? "COM1:" : n == 6 ? "Y" : n == 19 ? "45" : n == 20 ? "GR" : "") + std::string("\r\n");
  h.WriteFile("DOOR.SYS", lines);
  h.WriteFile("BANK.CFG", "DOOR.SYS\r\nBBS\r\nJoe\r\nSysop\r\n");
  // Makes the attempt to open the caller's line fail, after the configuration and drop file have
  // been read.
  h.Line().opens = false;
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(StartWith(h, "bank.cfg /fd"), kLineExitCode);
  // The message stays up for about five seconds before the door ends; 100 ms of slack is allowed.
  EXPECT_GE(h.Clock().MonotonicMs() - before, 4900);
  EXPECT_EQ(h.Row(10).substr(24, 30), "Fossil driver not initialized!");
  EXPECT_NE(h.Row(12).find("Thank you for using"), std::string::npos);  // the farewell of mode "Y"
  EXPECT_NE(h.ReadFile("DOOR.SYS").find("\r\n45\r\n"), std::string::npos);  // handed back
  EXPECT_FALSE(h.FileExists("LINTEL.ERR"));
}

// A drop file the BBS wrote long before the call is named, and the door goes on.
TEST(DoorStartDropFile, ADropFileOlderThanAnHourIsNotedWithItsAge) {
  // Against a call at 10:00, a file from 9:30 is 30 minutes old and gets no note. One from 8:55 is
  // told as 65 minutes and one from 6:00 as 4 hours, so the unit changes with the age.
  struct Case {
    int hour, minute;  // when the file was written, the day of the call (10:00)
    const char* age;   // null: no note
  } cases[] = {{9, 30, nullptr}, {8, 55, "65 minutes"}, {6, 0, "4 hours"}};
  for (const Case& c : cases) {
    DoorHarness h;
    std::string lines;
    for (int n = 1; n <= 52; ++n) lines += (n == 1 ? "COM1:" : n == 19 ? "45" : "") + std::string("\r\n");
    h.WriteFile("DOOR.SYS", lines);
    h.WriteFile("BANK.CFG", "DOOR.SYS\r\nBBS\r\nJoe\r\nSysop\r\n");
    std::tm written{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December. With tm_isdst at -1, mktime
    // works out daylight saving time itself.
    written.tm_year = 2026 - 1900, written.tm_mon = 11, written.tm_mday = 23;
    written.tm_hour = c.hour, written.tm_min = c.minute, written.tm_isdst = -1;
    // utimensat takes the access time first and the modification time second; both get the case's
    // moment.
    timespec times[2] = {{std::mktime(&written), 0}, {std::mktime(&written), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (h.dir + "/DOOR.SYS").c_str(), times, 0), 0);
    EXPECT_EQ(StartWith(h, "bank.cfg"), -1);
    std::string screen;
    for (int row = 1; row <= 23; ++row) screen += h.Row(row) + "\n";
    if (c.age == nullptr) {
      EXPECT_EQ(screen.find("Note:"), std::string::npos) << screen;
      EXPECT_TRUE(h.systemLog.empty());
      continue;
    }
    EXPECT_NE(screen.find(std::string("DOOR.SYS: written ") + c.age + " ago, not for this call"), std::string::npos)
        << screen;
    // The note reaches the system log exactly once.
    ASSERT_EQ(h.systemLog.size(), 1u);
    EXPECT_NE(h.systemLog[0].find(std::string("DOOR.SYS was written ") + c.age + " ago"), std::string::npos)
        << h.systemLog[0];
    EXPECT_EQ(h.door.minutesLeft, 45);  // read all the same
  }
}

// The check goes on as soon as the terminal's whole answer is in, and it
// decides what each attempt's two seconds (36 ticks, 1978 ms) decided: an
// answer counts when it comes within an attempt, the second one included.
TEST(DetectTerminal, GoesOnOnceAnsweredAndDecidesAsAfterEachAttemptsTwoSeconds) {
  struct Reply {
    std::string bytes;
    // Counted from the reply before it: 300 and then 200 complete the answer at 500 ms.
    int64_t afterMs;
  };
  // The first attempt ends at 1978 ms and the second at 3956. A reply at 2500 therefore arrives
  // after two queries and still counts, while one at 4500 is too late. A report without its final
  // R holds the first attempt to its end, then counts as an answer without a second query.
  struct Case {
    const char* name;
    bool answersAtOnce;
    std::vector<Reply> replies;
    size_t queries;
    bool detected;
    int64_t waitedMs;
  } cases[] = {
      {"at once", true, {}, 1, true, 0},
      {"never", false, {}, 2, false, 3956},
      {"in two pieces", false, {{"\x1b[1", 300}, {";1R", 200}}, 1, true, 500},
      {"late in the first attempt", false, {{"\x1b[1;1R", 1900}}, 1, true, 1900},
      {"in the second attempt", false, {{"\x1b[1;1R", 2500}}, 2, true, 2500},
      {"a report that never ends", false, {{"\x1b[1;1", 100}}, 1, true, 1978},
      {"after both attempts", false, {{"\x1b[1;1R", 4500}}, 2, false, 3956},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.callerAnswersAnsi = c.answersAtOnce;
    h.PrepareRemoteCaller();
    h.door.ansiDetected = false;
    for (const Reply& reply : c.replies) h.Caller(reply.bytes, reply.afterMs);
    int64_t before = h.Clock().MonotonicMs();
    EXPECT_EQ(h.Run([](DoorContext& door) { DetectTerminal(door); }), -1);
    std::string sent = h.Sent();
    size_t queries = 0;
    // Counts the requests for a cursor report; searching on from at + 1 finds the next one instead
    // of the same one again.
    for (size_t at = sent.find("\x1b[6n"); at != std::string::npos; at = sent.find("\x1b[6n", at + 1)) ++queries;
    EXPECT_EQ(queries, c.queries);
    EXPECT_EQ(h.door.ansiDetected, c.detected);
    EXPECT_NEAR(h.Clock().MonotonicMs() - before, c.waitedMs, 5);
  }
}

TEST(DetectTerminal, TheCursorAfterAUtf8CharacterTellsTheCharacterSet) {
  // The two bytes C3 A9 are one character in UTF-8 and two in a single-byte set. Sent from column
  // 1, they leave the cursor in column 2 or 3, which the report then tells. The closing "\r  \r"
  // in the expected output blanks both cells again.
  const std::string probe = "\r\xC3\xA9\x1b[6n";
  // With the setting empty or auto the probe decides, and silence after two probes means no UTF-8.
  // A fixed cp437 or utf8 sends the bare query and wins over the reported column: utf8 holds with
  // 7;3R and even without an answer.
  struct Case {
    const char* setting;
    bool answers;
    const char* report;
    std::string sent;
    bool utf8;
  } cases[] = {
      {"", true, "\x1b[7;2R", probe + "\r  \r", true},
      {"auto", true, "\x1b[7;3R", probe + "\r  \r", false},
      {"", false, "", probe + probe + "\r  \r", false},
      {"cp437", true, "\x1b[7;2R", "\x1b[6n", false},  // exactly the check of before
      {"utf8", true, "\x1b[7;3R", "\x1b[6n", true},
      {"utf8", false, "", "\x1b[6n\x1b[6n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.report);
    DoorHarness h;
    h.callerAnswersAnsi = c.answers;
    h.PrepareRemoteCaller();
    h.door.ansiDetected = false;
    h.Line().ansiReply = c.report;
    // An empty setting leaves the variable unset, which must lead to the same probe as auto.
    if (*c.setting != '\0') h.door.platform.environment["HOURHOARD_CHARSET"] = c.setting;
    EXPECT_EQ(h.Run([](DoorContext& door) { DetectTerminal(door); }), -1);
    EXPECT_EQ(h.Sent(), c.sent);
    EXPECT_EQ(h.door.ansiDetected, c.answers);
    h.ClearSent();
    SerialSend(h.door, "\xC9\xCD");
    // C9 and CD are the double-line corner and bar of code page 437. A UTF-8 caller gets the
    // matching Unicode characters, another caller the bytes unchanged.
    EXPECT_EQ(h.Sent(), c.utf8 ? "\u2554\u2550" : "\xC9\xCD");
    // The line opened again after a long silence keeps the character set.
    SerialClose(h.door);
    // Only the port is opened again, without a new DetectTerminal, so the character set has to
    // come from the context.
    OpenCallerPort(h.door);
    h.ClearSent();
    SerialSend(h.door, "\xB0");
    EXPECT_EQ(h.Sent(), c.utf8 ? "\u2591" : "\xB0");
  }
}

}  // namespace

namespace {

// Whatever the command line or the configuration file hold, start-up ends
// in one of its orderly ways: it returns, or the door ends with a code.
TEST(DoorStartBadInput, AnyCommandLineOrConfigurationEndsInOrder) {
  std::string binary;
  // 37 is odd, so any 256 bytes in a row hold each byte value once, with NUL, CR, LF and Ctrl-Z
  // among them.
  for (int i = 0; i < 2000; ++i) binary += static_cast<char>((i * 37 + 11) & 0xFF);
  const std::string configs[] = {
      std::string("DOOR.SYS\0\0\0", 11) + "\nBBS\n\0Joe\nSysop\n",
      binary,
      std::string(200000, 'x') + "\r\nBBS\r\nJoe\r\nSysop\r\n",
      "\r\n\r\n\r\n\r\n",
      "",
  };
  for (const std::string& config : configs) {
    DoorHarness h;
    h.WriteFile("BANK.CFG", config);
    int code = StartWith(h, "bank.cfg");
    // -1 is not accepted here: no drop file is written, so start-up cannot get through and return.
    EXPECT_TRUE(code == 0 || code == kFailureExitCode || code == kSetUpExitCode) << code;
  }
  const std::string commandLines[] = {
      std::string(100000, '/'), "bank.cfg " + std::string(5000, '*'), binary.substr(0, 300), "   \r LOCAL",
      "%IRQ%/%IRQ%*", "bank.cfg /", "bank.cfg *",
  };
  for (const std::string& commandLine : commandLines) {
    DoorHarness h;
    // Too large for the 16-bit comIrq and for a 32-bit int, so the lines with %IRQ% also try a
    // number that does not fit.
    h.door.platform.environment["IRQ"] = "99999999999";
    int code = StartWith(h, commandLine);
    EXPECT_TRUE(code == -1 || code == 0 || code == kFailureExitCode || code == kUsageExitCode ||
                code == kSetUpExitCode) << code;
  }
}

}  // namespace
