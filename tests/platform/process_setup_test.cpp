/*
 * Builds the door's platform from arguments and environment as a real start would, then sends a
 * byte through the configured line and reads it at the other end of a socket pair.
 */
#include "platform/process_setup.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/door_context.h"
#include "platform/caller_line.h"
#include "platform/presenter.h"

namespace {

TEST(ProcessSetup, WiresCommandLineEnvironmentAndTheConfiguredLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("HOURHOARD_COM2", ("fd:" + std::to_string(pair[0])).c_str(), 1);
  char program[] = "hourhoard", config[] = "bank.cfg", fd[] = "/FD";
  char* argv[] = {program, config, fd, nullptr};
  DoorContext door;
  PrepareRealPlatform(door, 3, argv);
  unsetenv("HOURHOARD_COM2");
  EXPECT_EQ(door.platform.commandLine, "bank.cfg /FD");
  EXPECT_NE(door.platform.clock, nullptr);
  ASSERT_NE(door.platform.presenter, nullptr);
  EXPECT_EQ(door.platform.presenter->KeyFd(), -1);  // a /FD door never takes the terminal
  // The variable was unset above, so finding it here shows that PrepareRealPlatform took its own
  // copy of the environment.
  EXPECT_EQ(door.platform.environment["HOURHOARD_COM2"], "fd:" + std::to_string(pair[0]));

  // Port 2 leads to HOURHOARD_COM2 and so to pair[0].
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

}  // namespace
