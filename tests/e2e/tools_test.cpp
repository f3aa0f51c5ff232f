// The sysop's tools as he first types them: their version, and a wrong
// word named in the answer rather than a bare usage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/shell_command.h"

namespace {

struct Answer {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// What `program arguments` answers; none of these touch a directory.
Answer RunTool(const std::string& program, const std::string& arguments) {
  // ctest runs the tests of this file side by side: one file each.
  std::string errFile = ::testing::TempDir() + "hourhoard-tools-stderr." + std::to_string(getpid());
  std::string command = program + " " + arguments + " 2>" + errFile + " </dev/null";
  Answer answer;
  answer.status = RunShellCommand(command, answer.out);
  if (FILE* err = fopen(errFile.c_str(), "r")) {
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, err)) > 0;) answer.err.append(chunk, got);
    fclose(err);
  }
  std::remove(errFile.c_str());
  return answer;
}

TEST(Tools, EachToolTellsItsVersionOnStandardOutput) {
  for (const char* program : {HOURHOARD_MONITOR_BINARY, HOURHOARD_ADMIN_BINARY, HOURHOARD_WEB_BINARY}) {
    Answer answer = RunTool(program, "--version");
    std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    EXPECT_EQ(answer.status, 0) << program;
    EXPECT_EQ(answer.out, name + " " + HOURHOARD_VERSION + "\n" + HOURHOARD_LICENSE_LINE + "\n") << program;
    EXPECT_EQ(answer.err, "") << program;
  }
}

TEST(Tools, AWrongWordIsNamedWithExitStatus2) {
  struct Case {
    const char* program;
    const char* arguments;
    const char* named;
  } cases[] = {
      {HOURHOARD_MONITOR_BINARY, "list", "hourhoard-monitor: unknown command: list"},
      {HOURHOARD_MONITOR_BINARY, "--jsno", "hourhoard-monitor: unknown option: '--jsno'"},
      {HOURHOARD_MONITOR_BINARY, "1 2", "hourhoard-monitor: one node at a time: 2"},
      {HOURHOARD_MONITOR_BINARY, "--run-dir", "hourhoard-monitor: --run-dir needs a directory"},
      {HOURHOARD_ADMIN_BINARY, "-C / list", "hourhoard-admin: unknown command: list"},
      {HOURHOARD_ADMIN_BINARY, "--verbose accounts", "hourhoard-admin: unknown option: --verbose"},
  };
  for (const Case& c : cases) {
    Answer answer = RunTool(c.program, c.arguments);
    EXPECT_EQ(answer.status, 2) << c.arguments;
    EXPECT_EQ(answer.err.rfind(c.named, 0), 0u) << c.arguments << ": " << answer.err;
    EXPECT_EQ(answer.out, "") << c.arguments;
  }
}

}  // namespace
