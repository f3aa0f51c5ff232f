// A tty device as the caller's line, shown with a pty: the slave is the
// "modem port", the master the caller.
#include "line/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "line/caller_line.h"
#include "line/line_opening.h"
#include "platform/clock.h"

namespace {

// Owns both ends. If a step of the constructor fails, slavePath stays empty or keeper stays -1,
// which the tests assert on before going further.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slavePath = ptsname(master);
    // Hold the slave open so its settings survive the door's close.
    if (!slavePath.empty()) keeper = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (keeper >= 0) close(keeper);
    if (master >= 0) close(master);
  }
  // Reads through keeper, not the door's descriptor, so it also works after the line has closed.
  termios Settings() const {
    termios settings{};
    tcgetattr(keeper, &settings);
    return settings;
  }
  int master = -1;
  int keeper = -1;
  std::string slavePath;
};

TEST(TtyLine, RawWhileOpenAndNeverSetToHangUpOnClose) {
  Pty pty;
  ASSERT_GE(pty.keeper, 0);
  termios found = pty.Settings();
  // Starts from the opposite of what the door should set, so the checks below cannot pass on
  // settings that were already there.
  found.c_cflag |= HUPCL;
  found.c_lflag |= ICANON | ECHO;
  tcsetattr(pty.keeper, TCSANOW, &found);

  auto line = OpenRealCallerLine(pty.slavePath, 1, false);
  ASSERT_NE(line, nullptr);
  termios open = pty.Settings();
  EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // CSIZE masks all the size bits, so equality with CS8 shows eight data bits and a cleared HUPCL
  // in one check.
  EXPECT_EQ(open.c_cflag & (HUPCL | CSIZE), static_cast<tcflag_t>(CS8));
  EXPECT_NE(open.c_iflag & IXON, 0u);  // the door asks for XON/XOFF and RTS/CTS
  EXPECT_EQ(open.c_oflag & OPOST, 0u);
  line->Reset();
  EXPECT_TRUE(line->HasCarrier());
  line->Close();
  termios closed = pty.Settings();
  // Close brings back line editing as it was found, but not HUPCL, which was on before: with it,
  // the last close would drop the modem lines and hang up on the caller.
  EXPECT_EQ(closed.c_cflag & HUPCL, 0u);
  EXPECT_NE(closed.c_lflag & ICANON, 0u);
}

TEST(TtyLine, APtyHasCarrierUntilItsOtherSideCloses) {
  Pty pty;
  ASSERT_FALSE(pty.slavePath.empty());
  auto line = OpenRealCallerLine(pty.slavePath, 1, false);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->HangUpWakesWait()) << "no modem lines: its hang-up shows on the descriptor";
  ASSERT_EQ(write(pty.master, "\r\x03", 2), 2);
  RealClock().WaitForEvent({line->WaitFd()}, RealClock().MonotonicMs() + 2000, true);
  line->Pump();
  EXPECT_EQ(std::string(line->received.begin(), line->received.end()), "\r\x03");  // raw: no ICRNL, no signal
  EXPECT_TRUE(line->HasCarrier());
  line->Send("to caller\n");
  char buffer[64] = {};
  pollfd in{pty.master, POLLIN, 0};
  // The master is a blocking descriptor, so without this check a line that sent nothing would
  // leave the read below hanging.
  ASSERT_EQ(poll(&in, 1, 2000), 1);
  ssize_t n = read(pty.master, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "to caller\n");  // no CR added

  // Closing the master is the hang-up. The -1 keeps the destructor from closing the same number
  // again.
  close(pty.master);
  pty.master = -1;
  close(pty.keeper);
  pty.keeper = -1;
  int64_t before = RealClock().MonotonicMs();
  RealClock().WaitForEvent({line->WaitFd()}, before + 2000, true);
  // Well under the 2000 ms deadline, so a wait that merely timed out fails here.
  EXPECT_LT(RealClock().MonotonicMs() - before, 1000) << "the hang-up wakes the wait";
  line->Pump();
  EXPECT_FALSE(line->HasCarrier());
}

}  // namespace
