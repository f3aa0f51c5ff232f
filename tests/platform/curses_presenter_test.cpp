// The sysop's terminal drawn with curses, shown on a pty standing in for it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/presenter.h"

namespace {

// Puts `in` and `out` on standard input and output for the test's span.
struct StandardStreams {
  StandardStreams(int in, int out) {
    fflush(stdout);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
  }
  ~StandardStreams() {
    fflush(stdout);
    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    close(savedIn);
    close(savedOut);
  }
  int savedIn = dup(STDIN_FILENO);
  int savedOut = dup(STDOUT_FILENO);
};

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  int master = -1;
  int slave = -1;
};

// A keyboard that is gone must stop being waited on, or every wait would
// return at once and the door would spin.
TEST(CursesPresenter, StopsWaitingOnAKeyboardThatIsGone) {
  setenv("TERM", "xterm", 1);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  int keyFdOpen = -2, keyFdAfterHangUp = -2;
  std::deque<std::string> keys;
  {
    StandardStreams streams(pty.slave, pty.slave);
    auto presenter = MakeCursesPresenter();
    keyFdOpen = presenter->KeyFd();
    ASSERT_EQ(write(pty.master, "k", 1), 1);
    pollfd key{STDIN_FILENO, POLLIN, 0};
    poll(&key, 1, 2000);
    presenter->PumpKeys(keys);
    close(pty.master);
    pty.master = -1;
    presenter->PumpKeys(keys);
    keyFdAfterHangUp = presenter->KeyFd();
    presenter->Restore();
  }
  EXPECT_EQ(keyFdOpen, STDIN_FILENO);
  EXPECT_EQ(keys, std::deque<std::string>{"k"});
  EXPECT_EQ(keyFdAfterHangUp, -1);
}

TEST(CursesPresenter, TakesNoKeysWhenStandardInputIsNoTerminal) {
  setenv("TERM", "xterm", 1);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  int devNull = open("/dev/null", O_RDONLY);
  int keyFd = -2;
  {
    StandardStreams streams(devNull, pty.slave);
    auto presenter = MakeCursesPresenter();
    keyFd = presenter->KeyFd();
    presenter->Restore();
  }
  close(devNull);
  EXPECT_EQ(keyFd, -1);
}

}  // namespace
