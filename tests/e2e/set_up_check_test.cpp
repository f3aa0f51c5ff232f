// hourhoard --check, as a new sysop runs it in the door's directory before
// the first caller: one line per item, exit 0 only when all is well, and
// nothing in the directory created or changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/demo_screens.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"

namespace {

namespace fs = std::filesystem;

// Each test spoils or reshapes a scratch door directory, runs the real door binary with --check in
// it through a shell, and judges it by exit code and report text. The fixture builds a complete
// set-up, a test changes files in it, and RunCheck then hands back a CheckRun whose report LineOf
// picks apart by item. Snapshot guards the rule that checking writes nothing, so it has to be
// taken after the test's own changes and before the run. Exit codes are part of the contract: 0
// for all well, 1 for a problem, 2 for wrong usage.
struct CheckRun {
  // Stays -1 until the command has run, a value that no test expects.
  int exitCode = -1;
  std::string output;  // standard output and error
};

// The arguments go to the shell unquoted, so that "bank.cfg /FD" becomes two words, while the
// directory and the binary's path are quoted and may hold spaces.
CheckRun RunCheck(const fs::path& dir, const std::string& arguments, const std::string& environment = "") {
  CheckRun run;
  // PCBNODE is first removed with env -u, so a value inherited from the shell running the tests
  // can't leak in; an assignment in `environment` then sets it anew. With an empty `environment`
  // the door sees no such variable at all. Input comes from /dev/null, so a door that tried to
  // read the keyboard would meet end of file instead of waiting.
  std::string command = "cd " + ShellQuoted(dir.string()) + " && env -u PCBNODE " + environment + " " +
                        ShellQuoted(HOURHOARD_BINARY) + " --check " + arguments + " 2>&1 </dev/null";
  run.exitCode = RunShellCommand(command, run.output);
  return run;
}

// Every file below `dir` with its size and time: what the check must leave alone.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // The iterator yields what is below `dir` but not `dir` itself. A file created there still
  // shows, as a new key in the map.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string stamp = std::to_string(entry.last_write_time().time_since_epoch().count());
    // Directories have only their time recorded, which changes when an entry is added to or
    // removed from them.
    if (entry.is_regular_file()) stamp += "/" + std::to_string(entry.file_size());
    // Keys are relative paths in a sorted map, so two snapshots compare equal whatever order the
    // file system lists entries in.
    files[fs::relative(entry.path(), dir).string()] = stamp;
  }
  return files;
}

std::vector<std::string> DoorSysLines(const std::string& caller) {
  std::vector<std::string> lines(52);
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "3";
  lines[9] = caller;
  lines[18] = "45";
  lines[19] = "GR";
  return lines;
}

// The members are public because the mistakes in the table below are lambdas that receive a
// SetUpCheckTest&; from a derived test class, protected members couldn't be reached through a
// reference to the base.
class SetUpCheckTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-check");
    CopyDemoScreens(dir);
    Write("bank.cfg", JoinCrLfLines({"nodes/node%PCBNODE%/door.sys", "Check BBS", "Sam", "Sysop", "", "", "", "",
                                     "1", "0", "5", "10"}));
    Write("security.dat", "\"\",90,45\r\n");
    // Write doesn't create directories, so node3 has to exist before its DOOR.SYS is written.
    fs::create_directories(dir / "nodes" / "node3");
    Write("nodes/node3/DOOR.SYS", JoinCrLfLines(DoorSysLines("Test Caller")));
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the CR LF pairs as given. The temporary stream closes at the end of the
    // statement, so the text is on disk before a check can start.
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << text;
  }
  // The line of the report for `item`, or "".
  static std::string LineOf(const std::string& output, const std::string& item) {
    // Both prefixes are nine characters wide. "ok" is looked for first and only the first match is
    // returned, so for an item with several lines a test must search the whole output instead.
    for (const char* prefix : {"ok       ", "PROBLEM  "}) {
      size_t at = output.find(std::string(prefix) + item + ": ");
      // The line comes back without its newline. If the output ends without one, the count is far
      // too large and substr stops at the end of the text.
      if (at != std::string::npos) return output.substr(at, output.find('\n', at) - at);
    }
    return "";
  }

  fs::path dir;
};

TEST_F(SetUpCheckTest, AWholeSetUpIsOkLineByLineAndNothingIsWritten) {
  // Taken after SetUp has written its files, so any difference at the end comes from the check.
  auto before = Snapshot(dir);
  CheckRun run = RunCheck(dir, "bank.cfg /FD", "PCBNODE=3");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("PROBLEM"), std::string::npos) << run.output;
  // An escape character would mean that ANSI screen output had been mixed into the plain report.
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "a screen reached the output";
  EXPECT_NE(LineOf(run.output, "drop file").find("nodes/node3/door.sys: caller Test Caller, 45 minutes left, node 3"),
            std::string::npos)
      << run.output;
  EXPECT_NE(LineOf(run.output, "bank lines").find("borrowing on, the safe closed, savings rate 5%, loan rate 10%, minutes from today's time"),
            std::string::npos)
      << run.output;
  EXPECT_NE(LineOf(run.output, "security.dat").find("90 minutes in savings, 45 owed"), std::string::npos);
  for (const char* item : {"configuration file", "title.ans", "main.ans", "bkgrnd.ans", "help.ans", "safe.ans",
                           "user.dat", "safe.dat", "journal", "LINTEL.ERR", "run directory"})
    EXPECT_NE(LineOf(run.output, item), "") << item << " is not in\n" << run.output;
  EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(SetUpCheckTest, EachMistakeIsOneProblemLineThatSaysWhatToDo) {
  // `what` labels a failure, `spoil` makes the mistake in a fresh set-up, and `said` is a part of
  // the line expected for `item`. The case with the node variable unset needs no spoiling:
  // %PCBNODE% becomes nothing, and the path turns into nodes/node/door.sys.
  struct Case {
    const char* what;
    std::function<void(SetUpCheckTest&)> spoil;
    std::string environment;
    std::string item;
    std::string said;
  } cases[] = {
      {"configuration file missing", [](SetUpCheckTest& t) { fs::remove(t.dir / "bank.cfg"); }, "PCBNODE=3",
       "configuration file", "bank.cfg: No such file or directory"},
      {"node variable unset and no such directory", [](SetUpCheckTest&) {}, "", "drop file",
       "nodes/node/door.sys: neither the file nor its directory"},
      {"unknown drop-file name",
       [](SetUpCheckTest& t) { t.Write("bank.cfg", JoinCrLfLines({"CHAIN.TXT", "B", "S", "O", "", "", "", "", "1",
                                                                   "1", "5", "10"})); },
       "", "drop file", "CHAIN.TXT: unknown drop-file name (line 1 of bank.cfg)"},
      {"a DOOR.SYS cut off after line 18",
       [](SetUpCheckTest& t) {
         std::vector<std::string> lines = DoorSysLines("Test Caller");
         lines.resize(18);
         t.Write("nodes/node3/DOOR.SYS", JoinCrLfLines(lines));
       },
       "PCBNODE=3", "drop file", "nodes/node3/door.sys: has 18 lines, without line 19 (the minutes left)"},
      {"a DOOR.SYS of one line",
       [](SetUpCheckTest& t) { t.Write("nodes/node3/DOOR.SYS", "COM1:\r\n"); },
       "PCBNODE=3", "drop file", "has 1 line, without line 10 (the caller's name) and line 19 (the minutes left)"},
      {"bank lines missing",
       [](SetUpCheckTest& t) { t.Write("bank.cfg", JoinCrLfLines({"nodes/node%PCBNODE%/door.sys", "B", "S", "O"})); },
       "PCBNODE=3", "bank lines", "bank.cfg: the bank's eight lines 5 to 12 are not all there"},
      {"line 13 unknown",
       [](SetUpCheckTest& t) {
         t.Write("bank.cfg", JoinCrLfLines({"nodes/node%PCBNODE%/door.sys", "B", "S", "O", "", "", "", "", "1", "1",
                                            "5", "10", "bogus"}));
       },
       "PCBNODE=3", "bank lines", "line 13 (where the minutes go) reads \"bogus\""},
      {"security.dat missing", [](SetUpCheckTest& t) { fs::remove(t.dir / "security.dat"); }, "PCBNODE=3",
       "security.dat", "every caller gets 60 minutes in savings and 30 owed"},
      {"no record for the empty level",
       [](SetUpCheckTest& t) { t.Write("security.dat", "\"NORMAL\",90,45\r\n"); }, "PCBNODE=3", "security.dat",
       "no record for level \"\""},
      {"a screen missing", [](SetUpCheckTest& t) { fs::remove(t.dir / "help.ans"); }, "PCBNODE=3", "help.ans",
       "callers see \"File not found!\" instead"},
      {"a run directory others may write",
       [](SetUpCheckTest& t) {
         fs::create_directory(t.dir / "run");
         // The mode is set separately because the umask would take bits away from a directory as
         // it is created, and the message expects exactly 0777.
         fs::permissions(t.dir / "run", fs::perms::all);
       },
       "PCBNODE=3", "run directory", "others may write it (mode 0777)"},
      {"user.dat torn by a crash", [](SetUpCheckTest& t) { t.Write("user.dat", std::string(100, 'x')); },
       "PCBNODE=3", "user.dat", "100 bytes, not a whole number of 88-byte records"},
      {"user.dat not a file", [](SetUpCheckTest& t) { fs::create_directory(t.dir / "user.dat"); }, "PCBNODE=3",
       "user.dat", "/user.dat is a directory; the door must create and write the callers' accounts there"},
      {"a negative limit", [](SetUpCheckTest& t) { t.Write("security.dat", "\"\",-5,30\r\n"); }, "PCBNODE=3",
       "security.dat", "security.dat line 1: the savings limit of level \"\" is -5, below 0"},
      {"a limit that is no number", [](SetUpCheckTest& t) { t.Write("security.dat", "\"\",abc,60\r\n"); },
       "PCBNODE=3", "security.dat", "the savings limit of level \"\" reads \"abc\", which is no number"},
      {"a record without its loan field",
       [](SetUpCheckTest& t) { t.Write("security.dat", "\"SYSOP\",900,300\r\n\"\",90\r\n"); }, "PCBNODE=3",
       "security.dat", "security.dat line 2: the record for level \"\" ends without its loan limit"},
      {"a limit beyond what an account holds", [](SetUpCheckTest& t) { t.Write("security.dat", "\"\",90,40000\r\n"); },
       "PCBNODE=3", "security.dat", "the loan limit of level \"\" is 40000, above 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a new, whole directory, so mistakes don't add up. The pair stays
    // balanced with the framework's own calls: the first pass removes the directory made before
    // the test, and the last one made here is removed after it.
    TearDown();
    SetUp();
    // Spoiling comes before the snapshot, or the mistake itself would count as something the check
    // wrote.
    c.spoil(*this);
    auto before = Snapshot(dir);
    CheckRun run = RunCheck(dir, "bank.cfg /FD", c.environment);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    std::string line = LineOf(run.output, c.item);
    // rfind with position 0 can match only at the very start, so this asks whether the line begins
    // with the prefix.
    EXPECT_EQ(line.rfind("PROBLEM  ", 0), 0u) << run.output;
    EXPECT_NE(line.find(c.said), std::string::npos) << run.output;
    // A whole sentence, ending in what to do.
    EXPECT_EQ(line.back(), '.') << line;
    EXPECT_EQ(Snapshot(dir), before) << "the check wrote into the door's directory";
  }
}

// Names in the drop file are CP437, as the BBS wrote them: printed as the
// admin tool prints them, never as raw bytes.
TEST_F(SetUpCheckTest, NamesArePrintedAsTheAdminToolPrintsThem) {
  // In CP437 0x82 is é and 0x81 is ü, while 0x07 is a control character and is expected as the
  // four visible characters \x07. A hex escape in C++ takes in every hex digit that follows, so
  // these work only because a space, an l and the closing quote come next.
  Write("nodes/node3/DOOR.SYS", JoinCrLfLines(DoorSysLines("Jos\x82 M\x81ller\x07")));
  CheckRun run = RunCheck(dir, "bank.cfg /FD", "PCBNODE=3");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(LineOf(run.output, "drop file").find("caller José Müller\\x07, 45 minutes left"), std::string::npos)
      << run.output;
}

// The records the caller's level does not use are checked too: a broken
// one stops its own callers, and a level given twice is read only once.
TEST_F(SetUpCheckTest, EveryRecordOfSecurityDatIsCheckedAsTheDoorReadsIt) {
  Write("security.dat", "\"\",90,45\r\n\"NORMAL\",-1,10\r\n\"SYSOP\",900,300\r\n\"NORMAL\",120,60\r\n");
  CheckRun run = RunCheck(dir, "bank.cfg /FD", "PCBNODE=3");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("ok       security.dat: level \"\": 90 minutes in savings, 45 owed\n"), std::string::npos)
      << run.output;
  std::string path = (dir / "security.dat").string();
  EXPECT_NE(run.output.find("PROBLEM  security.dat: " + path + " line 2: the savings limit of level \"NORMAL\" is -1, "
                            "below 0; the door refuses callers of that level: write each record"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("PROBLEM  security.dat: " + path + " lines 2 and 4 both give level \"NORMAL\"; the door "
                            "only ever reads line 2: remove one of them.\n"),
            std::string::npos)
      << run.output;
}

// The commonest mistake: files the door's user may not write. The advice
// names that user and the command that mends it, with absolute paths.
TEST_F(SetUpCheckTest, AFileTheDoorsUserMayNotWriteIsMendedByTheCommandItGives) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to check as another user";
  // The messages carry the path with symbolic links resolved, which can differ from `dir` where
  // the temporary directory is reached through a link.
  std::string absolute = fs::canonical(dir).string();
  // The directory was made by root, so nobody can't create files in it; that one cause makes each
  // item listed below a problem.
  CheckRun other = RunCheck(dir, "--as nobody bank.cfg /FD", "PCBNODE=3");
  EXPECT_EQ(other.exitCode, 1) << other.output;
  EXPECT_EQ(other.output.rfind("note     running as root: the files are judged as nobody may use them", 0), 0u)
      << other.output;
  EXPECT_NE(LineOf(other.output, "user.dat").find("nobody may not create " + absolute + "/user.dat (" + absolute +
                                                  ": Permission denied); the door must create and write the "
                                                  "callers' accounts there: run chown -R nobody: " + absolute + "."),
            std::string::npos)
      << other.output;
  for (const char* item : {"safe.dat", "journal", "LINTEL.ERR", "run directory"})
    EXPECT_EQ(LineOf(other.output, item).rfind("PROBLEM", 0), 0u) << item << "\n" << other.output;
  // Run as root in a directory of the door's user, with a user.dat a trial
  // call as root left behind: the owner is the door's user.
  Write("user.dat", "");
  // lchown changes a symbolic link itself and not the file it points to. The report is expected to
  // call this owner nobody, so 65534 has to be that account's id on the machine.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename() != "user.dat") lchown(entry.path().c_str(), 65534, 65534);
  // The loop above doesn't visit `dir` itself, yet its owner is what decides whom the door is
  // taken to run as.
  chown(dir.c_str(), 65534, 65534);
  CheckRun owner = RunCheck(dir, "bank.cfg /FD", "PCBNODE=3");
  EXPECT_EQ(owner.exitCode, 1) << owner.output;
  EXPECT_EQ(owner.output.rfind("note     running as root: the door will run as nobody, the owner of " + absolute, 0), 0u)
      << owner.output;
  EXPECT_NE(LineOf(owner.output, "user.dat").find("nobody may not write " + absolute + "/user.dat (Permission denied)"
                                                  "; the door must create and write the callers' accounts there: run "
                                                  "chown -R nobody: " + absolute + "."),
            std::string::npos)
      << owner.output;
  // With the directory now nobody's, a missing safe.dat can be created and is fine; only user.dat,
  // which exists and is still root's, stays a problem.
  EXPECT_EQ(LineOf(owner.output, "safe.dat").rfind("ok", 0), 0u) << owner.output;
  CheckRun unknown = RunCheck(dir, "--as no-such-user-here bank.cfg /FD", "PCBNODE=3");
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.output.find("there is no user no-such-user-here on this machine"), std::string::npos)
      << unknown.output;
}

// ENiGMA½ makes a node's drop/node<N>/ at that node's first door: before
// the first caller only the drop root is there, which is fine. A directory
// that is no node's, or a missing root, is still a problem.
TEST_F(SetUpCheckTest, AMissingNodeDirectoryUnderADropRootThatIsThereIsFine) {
  // Only the root is made: with PCBNODE=7 the path is drop/node7/DOOR.SYS, one missing directory
  // under one that exists.
  fs::create_directory(dir / "drop");
  Write("bank.cfg", JoinCrLfLines({"drop/node%PCBNODE%/DOOR.SYS", "Check BBS", "Sam", "Sysop", "", "", "", "", "1",
                                   "0", "5", "10"}));
  CheckRun run = RunCheck(dir, "bank.cfg /FD", "PCBNODE=7");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::string line = LineOf(run.output, "drop file");
  EXPECT_EQ(line.rfind("ok       ", 0), 0u) << run.output;
  EXPECT_NE(line.find("the BBS makes them for the call"), std::string::npos) << line;
  // Accepting the missing directory must not mean making it.
  EXPECT_FALSE(fs::exists(dir / "drop" / "node7"));

  struct Case { const char* line1; const char* environment; } problems[] = {
      {"drop/nodes/DOOR.SYS", "PCBNODE=7"},               // no node in the missing directory
      {"gone/node%PCBNODE%/DOOR.SYS", "PCBNODE=7"},       // the root is not there either
      {"drop/node%PCBNODE%/more/DOOR.SYS", "PCBNODE=7"},  // two levels missing
  };
  for (const Case& c : problems) {
    Write("bank.cfg", JoinCrLfLines({c.line1, "Check BBS", "Sam", "Sysop", "", "", "", "", "1", "0", "5", "10"}));
    CheckRun problem = RunCheck(dir, "bank.cfg /FD", c.environment);
    EXPECT_EQ(problem.exitCode, 1) << c.line1 << "\n" << problem.output;
    EXPECT_NE(LineOf(problem.output, "drop file").find("neither the file nor its directory"), std::string::npos)
        << c.line1 << "\n" << problem.output;
  }
}

// A drop file of the USERS.SYS family whose companion files are missing:
// reading it as a call would must not create them.
TEST_F(SetUpCheckTest, ADropFileWhoseCompanionsAreMissingIsReadWithoutCreatingThem) {
  Write("bank.cfg", JoinCrLfLines({"USERS.SYS", "B", "S", "O", "", "", "", "", "1", "1", "5", "10"}));
  Write("USERS.SYS", std::string(258, ' '));
  // USERS.SYS is already written here, so a companion file created by the check would appear as an
  // extra entry in the second snapshot.
  auto before = Snapshot(dir);
  CheckRun run = RunCheck(dir, "bank.cfg");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(LineOf(run.output, "drop file").rfind("PROBLEM  ", 0), 0u) << run.output;
  EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(SetUpCheckTest, LocalReadsNoDropFileAndACheckWithoutConfigurationIsAUsageError) {
  CheckRun local = RunCheck(dir, "bank.cfg LOCAL");
  EXPECT_EQ(local.exitCode, 0) << local.output;
  // An empty result means that the item has neither an ok nor a PROBLEM line, so it was left out
  // rather than passed.
  EXPECT_EQ(LineOf(local.output, "drop file"), "") << local.output;
  EXPECT_NE(LineOf(local.output, "configuration file").find("LOCAL: no drop file is read"), std::string::npos);
  CheckRun bare = RunCheck(dir, "");
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_NE(bare.output.find("hourhoard --check [--as USER] CONFIG"), std::string::npos) << bare.output;
}

}  // namespace
