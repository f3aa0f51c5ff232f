/*
 * Runs the real platform set-up in-process against a socket pair and a pseudo-terminal, so no
 * serial port or keyboard is needed. PrepareRealPlatform fills door.platform from the arguments
 * and the environment; the tests then use what it left there, opening a line or asking the
 * presenter which descriptor it reads keys from. The port variables and descriptors 0 and 1 belong
 * to the whole process, so the test that changes them clears them or puts them back.
 */
#include "app/real_platform.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/door_context.h"
#include "line/caller_line.h"
#include "terminal/presenter.h"

namespace {

TEST(ProcessSetup, WiresCommandLineEnvironmentAndTheConfiguredLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("HOURHOARD_COM2", ("fd:" + std::to_string(pair[0])).c_str(), 1);
  char program[] = "hourhoard", config[] = "bank.cfg", fd[] = "/FD";
  char* argv[] = {program, config, fd, nullptr};
  DoorContext door;
  PrepareRealPlatform(door, 3, argv);
  // The variable is gone before the line is opened, so the checks below hold only if the set-up
  // kept its own copy.
  unsetenv("HOURHOARD_COM2");
  EXPECT_EQ(door.platform.commandLine, "bank.cfg /FD");
  EXPECT_NE(door.platform.clock, nullptr);
  ASSERT_NE(door.platform.presenter, nullptr);
  EXPECT_EQ(door.platform.presenter->KeyFd(), -1);  // a /FD door never takes the terminal
  EXPECT_EQ(door.platform.environment["HOURHOARD_COM2"], "fd:" + std::to_string(pair[0]));

  std::unique_ptr<CallerLine> line = door.platform.openLine(door, 2, false);
  ASSERT_NE(line, nullptr);
  line->Send("x");
  char got = 0;
  EXPECT_EQ(read(pair[1], &got, 1), 1);
  EXPECT_EQ(got, 'x');
  line->Close();
  close(pair[0]);
  close(pair[1]);
}

// The door takes the terminal it was started from only when no line it may
// open is that terminal: a caller there would type the sysop's keys.
TEST(ProcessSetup, LeavesATerminalThatMayBeTheCallersAlone) {
  setenv("TERM", "xterm", 1);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slavePath = ptsname(master);
  int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  struct Case { std::string line; bool terminalTaken; } cases[] = {
      {"fd:" + std::to_string(pair[0]), true},
      {slavePath, false},
      {"fd:" + std::to_string(slave), false},
      {"/dev/tty", false},
  };
  int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  for (const Case& c : cases) {
    // Buffered test output has to reach the real stdout before descriptor 1 becomes the
    // pseudo-terminal.
    fflush(stdout);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    setenv("HOURHOARD_COM1", c.line.c_str(), 1);
    char program[] = "hourhoard", config[] = "bank.cfg";
    char* argv[] = {program, config, nullptr};
    DoorContext door;
    PrepareRealPlatform(door, 2, argv);
    bool taken = door.platform.presenter->KeyFd() == STDIN_FILENO;
    // Restore runs while 0 and 1 are still the pseudo-terminal; after the dup2 calls below it
    // would find the test runner's own descriptors there.
    door.platform.presenter->Restore();
    fflush(stdout);
    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    EXPECT_EQ(taken, c.terminalTaken) << c.line;
  }
  unsetenv("HOURHOARD_COM1");
  for (int fd : {savedIn, savedOut, slave, master, pair[0], pair[1]}) close(fd);
}

}  // namespace
