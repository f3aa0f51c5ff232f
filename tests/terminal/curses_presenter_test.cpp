// The sysop's terminal drawn with curses, shown on a pty standing in for it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "terminal/presenter.h"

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
    Resize(25, 80);
  }
  void Resize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (master >= 0) ioctl(master, TIOCSWINSZ, &size);
  }
  // What the terminal was sent, up to a pause in the output.
  std::string Output() const {
    std::string text;
    pollfd out{master, POLLIN, 0};
    char bytes[4096];
    while (poll(&out, 1, 100) == 1 && (out.revents & POLLIN) != 0) {
      ssize_t n = read(master, bytes, sizeof bytes);
      if (n <= 0) break;
      text.append(bytes, static_cast<size_t>(n));
    }
    return text;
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

ScreenModel ScreenSaying(int row, const std::string& text) {
  ScreenModel screen;
  for (size_t i = 0; i < text.size(); ++i)
    WriteCharWithAttribute(screen, row, 1 + static_cast<int>(i), static_cast<uint8_t>(text[i]), 0x07);
  return screen;
}

// The pty is no controlling terminal, so the test sends SIGWINCH itself.
TEST(CursesPresenter, RepaintsEverythingWhenTheTerminalIsResized) {
  setenv("TERM", "xterm", 1);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  std::string unchanged, afterResize, afterShrink;
  {
    StandardStreams streams(pty.slave, pty.slave);
    auto presenter = MakeCursesPresenter();
    ScreenModel screen = ScreenSaying(3, "Balance 42");
    presenter->Draw(screen);
    pty.Output();
    presenter->Draw(screen);
    unchanged = pty.Output();
    // As in the door: the signal cuts its wait short, it looks for keys
    // and draws before it waits again.
    std::deque<std::string> keys;
    pty.Resize(30, 100);
    raise(SIGWINCH);
    presenter->PumpKeys(keys);
    presenter->Draw(screen);
    afterResize = pty.Output();
    pty.Resize(25, 80);
    raise(SIGWINCH);
    presenter->PumpKeys(keys);
    presenter->Draw(screen);
    afterShrink = pty.Output();
    presenter->Restore();
  }
  // The terminal is cleared and drawn anew: whatever it did with the old
  // picture while it changed size, nothing of it stays.
  const std::string clear = "\x1b[H\x1b[2J";
  EXPECT_EQ(unchanged.find("Balance 42"), std::string::npos);
  EXPECT_NE(afterResize.find(clear), std::string::npos);
  EXPECT_NE(afterResize.find("Balance 42"), std::string::npos);
  EXPECT_NE(afterShrink.find(clear), std::string::npos);
  EXPECT_NE(afterShrink.find("Balance 42"), std::string::npos);
}

// A paste longer than the door's key queue waits in the terminal until
// the door has taken what it holds.
TEST(CursesPresenter, KeepsEveryKeyOfAPasteLongerThanTheQueue) {
  setenv("TERM", "xterm", 1);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  std::string pasted;
  for (int i = 0; i < 300; ++i) pasted += static_cast<char>('a' + i % 26);
  std::string received;
  size_t heldWhenFull = 0;
  {
    StandardStreams streams(pty.slave, pty.slave);
    auto presenter = MakeCursesPresenter();
    ASSERT_EQ(write(pty.master, pasted.data(), pasted.size()), static_cast<ssize_t>(pasted.size()));
    std::deque<std::string> keys;
    pollfd key{STDIN_FILENO, POLLIN, 0};
    poll(&key, 1, 2000);
    presenter->PumpKeys(keys);
    presenter->PumpKeys(keys);
    heldWhenFull = keys.size();
    for (int round = 0; round < 100 && received.size() < pasted.size(); ++round) {
      for (const std::string& k : keys) received += k;
      keys.clear();
      poll(&key, 1, 10);
      presenter->PumpKeys(keys);
    }
    presenter->Restore();
  }
  EXPECT_LE(heldWhenFull, 64u);
  EXPECT_EQ(received, pasted);
}

// As on the PC, the door's last screen stays on the terminal after the
// door ends, below whatever the terminal showed before.
TEST(CursesPresenter, LeavesTheLastScreenOnTheTerminal) {
  setenv("TERM", "xterm", 1);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  std::string output;
  {
    StandardStreams streams(pty.slave, pty.slave);
    auto presenter = MakeCursesPresenter();
    presenter->Draw(ScreenSaying(5, "Returning you to the BBS"));
    presenter->Restore();
    output = pty.Output();
  }
  size_t leftScreen = output.rfind("\x1b[?1049l");
  ASSERT_NE(leftScreen, std::string::npos);
  EXPECT_NE(output.find("Returning you to the BBS", leftScreen), std::string::npos);
}

// With the local display off the door's own terminal shows nothing, as
// the PC did, though the door keeps its screen; it comes back at once.
// A monitor's terminal shows the screen throughout, with a note.
TEST(CursesPresenter, TheLocalDisplayOffBlanksOnlyTheDoorsOwnTerminal) {
  setenv("TERM", "xterm", 1);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  std::string off, on, monitor, monitorLeaving;
  ScreenModel screen = ScreenSaying(3, "Balance 42");
  NodeStatus displayOff, displayOn;
  displayOff.localDisplayOn = false;
  {
    StandardStreams streams(pty.slave, pty.slave);
    auto presenter = MakeCursesPresenter();
    presenter->Describe(displayOff);
    presenter->Draw(screen);
    off = pty.Output();
    presenter->Describe(displayOn);
    presenter->Draw(screen);
    on = pty.Output();
    presenter->Restore();
    pty.Output();
    auto watching = MakeCursesPresenter(CursesTerminal::kMonitor);
    watching->Describe(displayOff);
    watching->Draw(screen);
    monitor = pty.Output();
    watching->Restore();
    monitorLeaving = pty.Output();
  }
  EXPECT_EQ(off.find("Balance 42"), std::string::npos);
  EXPECT_NE(on.find("Balance 42"), std::string::npos);
  EXPECT_NE(monitor.find("Balance 42"), std::string::npos);
  EXPECT_NE(monitor.find("Local display off"), std::string::npos);
  // Leaving, the monitor gives the terminal back without a printout.
  EXPECT_NE(monitorLeaving.find("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(monitorLeaving.find("Balance 42"), std::string::npos);
}

}  // namespace
