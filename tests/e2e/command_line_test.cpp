// The program's own options, as a sysop types them: answered on standard
// output at once, without the door's screen or its error log.
#include <gtest/gtest.h>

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
      {{"--version", "LOCAL"}, std::string("hourhoard ") + HOURHOARD_VERSION + "\n"},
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

// A BBS's command line is the door's: only the exact words are options.
TEST(CommandLine, AnyOtherFirstWordIsTheConfigurationPath) {
  Outcome outcome = RunProgram({"--Help"});
  EXPECT_EQ(outcome.exitCode, 1);  // "--HELP" is no configuration file
  EXPECT_TRUE(outcome.wroteLog);
  EXPECT_EQ(outcome.output.find("Usage"), std::string::npos);
}

}  // namespace
