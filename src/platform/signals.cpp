#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Signal handlers can reach nothing else: these are the process's only
// globals of the door.
volatile sig_atomic_t hangUpSignalled = 0;
int wakePipe[2] = {-1, -1};
bool realLineEverOpened = false;

void OnHangUp(int) {
  int savedErrno = errno;
  hangUpSignalled = 1;
  if (wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void OpenWakePipe() {
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
}

}  // namespace

void InstallDoorSignals() {
  OpenWakePipe();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file-size limit must be a write error the door reports, not a kill
  // in the middle of a record.
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction hangUp {};
  hangUp.sa_handler = OnHangUp;
  sigemptyset(&hangUp.sa_mask);
  sigaction(SIGHUP, &hangUp, nullptr);
  sigaction(SIGTERM, &hangUp, nullptr);
  // An interrupt ends the door the same orderly way, so the terminals are
  // put back and the drop file is still written; a host that started the
  // door with interrupts ignored keeps it that way.
  struct sigaction found {};
  if (sigaction(SIGINT, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) sigaction(SIGINT, &hangUp, nullptr);
}

bool HangUpSignalled() { return hangUpSignalled != 0; }

int SignalWakeFd() { return wakePipe[0]; }

bool DrainSignalWake() {
  if (wakePipe[0] < 0) return false;
  bool woken = false;
  char bytes[64];
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) woken = true;
  return woken;
}

void ForgetHangUpSignal() {
  hangUpSignalled = 0;
  DrainSignalWake();
}

void NoteRealLineOpened() { realLineEverOpened = true; }
bool RealLineEverOpened() { return realLineEverOpened; }
