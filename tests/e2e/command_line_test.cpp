// The program's own options, as a sysop types them: answered on standard
// output at once, without the door's screen or its error log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string output;
  bool wroteLog = false;
};

Outcome RunProgram(const std::vector<std::string>& args) {
  fs::path dir = MakeScratchDirectory("hourhoard-options");
  Outcome outcome;
  {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = args;
    options.workDir = dir.string();
    DoorProcess door(options);
    outcome.exitCode = door.WaitExit(10'000);
    door.ReadFor(100);
    outcome.output = door.received;
  }
  outcome.wroteLog = fs::exists(dir / "LINTEL.ERR");
  fs::remove_all(dir);
  return outcome;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {{"--help"}, "Usage: hourhoard CONFIG [LOCAL] [/FD]"},
      {{"-h"}, "Usage: hourhoard CONFIG [LOCAL] [/FD]"},
      {{"--version", "LOCAL"}, std::string("hourhoard ") + HOURHOARD_VERSION + "\n" + HOURHOARD_LICENSE_LINE + "\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunProgram(c.args);
    EXPECT_EQ(outcome.exitCode, 0) << c.args[0];
    EXPECT_EQ(outcome.output.compare(0, c.starts.size(), c.starts), 0) << c.args[0] << ": " << outcome.output;
    EXPECT_EQ(outcome.output.find('\x1b'), std::string::npos) << c.args[0];
    EXPECT_FALSE(outcome.wroteLog) << c.args[0];
  }
  EXPECT_NE(RunProgram({"--help"}).output.find("hourhoard(1)"), std::string::npos);
}

// What the door says on standard error (a pipe, as a BBS's log or a
// script would take it) when it is started wrongly, its exit status, and
// whether it left LINTEL.ERR behind.
struct Refusal {
  int exitCode = -1;
  std::string said;
  bool wroteLog = false;
};

Refusal RunWithStandardErrorPiped(const std::vector<std::string>& args) {
  fs::path dir = MakeScratchDirectory("hourhoard-refusal");
  Refusal refusal;
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = args;
    options.workDir = dir.string();
    options.callerOnStdio = false;  // standard input/output: no caller, no terminal
    options.standardError = pipeFds[1];
    DoorProcess door(options);
    close(pipeFds[1]);
    refusal.exitCode = door.WaitExit(10'000);
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) refusal.said.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  refusal.wroteLog = fs::exists(dir / "LINTEL.ERR");
  fs::remove_all(dir);
  return refusal;
}

TEST(CommandLine, AStartThatDoesNothingSaysWhyOnStandardErrorAndIsNoSuccess) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
    bool logged;
  } cases[] = {
      // A first word with a dash is a mistyped option, not a configuration file.
      {{"--bogus"}, 2, "hourhoard: unknown option: --bogus\nUsage: hourhoard CONFIG", false},
      {{"--Help"}, 2, "hourhoard: unknown option: --Help\n", false},
      {{}, 2, "hourhoard: no configuration file on the command line", false},
      // The path as it was typed, not upper-cased.
      {{"nothere.cfg"}, 1, "hourhoard: nothere.cfg: No such file or directory (running as ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    Refusal refusal = RunWithStandardErrorPiped(c.args);
    EXPECT_EQ(refusal.exitCode, c.exitCode);
    EXPECT_NE(refusal.said.find(c.said), std::string::npos) << refusal.said;
    EXPECT_EQ(refusal.said.find('\x1b'), std::string::npos) << "the screen reached standard error";
    EXPECT_EQ(refusal.wroteLog, c.logged);
  }
}

}  // namespace
