/*
 * Starts the door binary as a child process and plays its caller over a socket pair or a pty. The
 * constructor prepares arguments and environment before the fork, and StartDoor arranges
 * descriptors in the child and execs. Afterwards caller_ is the test's end: ReadFor and ReadUntil
 * gather output in received, Send writes to it and CloseCaller hangs up. WaitExit reaps the child
 * and records that in reaped_, which stops later signals to its process id.
 */
#include "support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr int kChildCallerFd = 3;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartDoor(int doorEnd, bool onStdio, const char* ptyName, int standardError, const char* dir,
                           char** argv, char** envp) {
  // The door must not inherit the test's signal dispositions or mask.
  sigset_t none;
  // Both the blocked mask and ignored signals would pass through exec to the door.
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  int null = open("/dev/null", O_RDWR);
  if (ptyName != nullptr) {
    // A session of its own with the pty as its terminal, as a BBS starts it.
    setsid();
    // Needs the new session from setsid: only a session leader without a terminal can take this
    // pty as its controlling one.
    int slave = open(ptyName, O_RDWR);
    if (slave < 0) _exit(126);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (slave > STDERR_FILENO) close(slave);
  } else if (onStdio) {
    dup2(doorEnd, STDIN_FILENO);
    dup2(doorEnd, STDOUT_FILENO);
  } else {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the door would
    // lose its line. The flag is cleared by hand instead.
    if (doorEnd == kChildCallerFd) fcntl(doorEnd, F_SETFD, 0);
    else dup2(doorEnd, kChildCallerFd);
  }
  if (standardError >= 0) dup2(standardError, STDERR_FILENO);
  // Happens before the exec, so a relative binary path is resolved from workDir. An empty workDir
  // keeps the test's directory.
  if (dir[0] != '\0' && chdir(dir) != 0) _exit(127);
  execve(argv[0], argv, envp);
  // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
  // the test process.
  _exit(127);
}

}  // namespace

DoorProcess::DoorProcess(const DoorProcessOptions& options) {
  int pair[2];
  std::string ptyName;
  if (options.callerOnPty) {
    // O_NOCTTY keeps the test itself from gaining this pty as its terminal.
    pair[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pair[0] < 0 || grantpt(pair[0]) != 0 || unlockpt(pair[0]) != 0) throw std::runtime_error("posix_openpt");
    ptyName = ptsname(pair[0]);
    // No second descriptor here: the child opens the other side by name after setsid.
    pair[1] = -1;
    callerIsSocket_ = false;
  } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error("socketpair");
  }
  if (options.binary.empty()) throw std::runtime_error("no door binary given");
  std::vector<std::string> args = {options.binary};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}};
  // The environment is built from scratch, so sanitizer settings must be passed on explicitly.
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
  if (!options.callerOnStdio && !options.lineFromDropFile)
    env["HOURHOARD_COM1"] = (options.telnet ? "telnet:" : "fd:") + std::to_string(kChildCallerFd);
  // Applied last, so a test's own entries replace PATH, HOME or the line setting above.
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  // The arrays point into the strings of args and envText, so neither vector may change from here
  // until the fork.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0)
    StartDoor(pair[1], options.callerOnStdio, ptyName.empty() ? nullptr : ptyName.c_str(), options.standardError,
              options.workDir.c_str(), argv.data(), envp.data());
  // With the parent's copy closed, the test sees end of file once the door's side is gone.
  if (pair[1] >= 0) close(pair[1]);
  caller_ = pair[0];
}

DoorProcess::~DoorProcess() {
  if (!reaped_ && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status_, 0);
  }
  if (caller_ >= 0) close(caller_);
}

// Keeps collecting for the whole time, not just until the first bytes; it ends early only on end
// of file or an error. The result holds the new bytes alone.
std::string DoorProcess::ReadFor(int64_t timeoutMs) {
  std::string got;
  int64_t deadline = NowMs() + timeoutMs;
  while (caller_ >= 0) {
    int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd in{caller_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    ssize_t n = read(caller_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  received += got;
  return got;
}

bool DoorProcess::ReadUntil(const std::string& text, int64_t timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  // Searches everything received so far, so text that came in an earlier read succeeds at once,
  // and text split over two reads is still found.
  while (received.find(text) == std::string::npos) {
    int64_t left = deadline - NowMs();
    if (left <= 0 || caller_ < 0) return false;
    pollfd in{caller_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(caller_, buffer, sizeof buffer);
    if (n <= 0) return false;
    received.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void DoorProcess::Send(const std::string& bytes) {
  if (caller_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a vanished door into an error return instead of SIGPIPE. send works only
    // on sockets, so the pty takes write.
    ssize_t n = callerIsSocket_ ? send(caller_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                : write(caller_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void DoorProcess::CloseCaller() {
  if (caller_ >= 0) close(caller_);
  // The -1 makes later Send and ReadFor calls do nothing and keeps the destructor from closing the
  // number again.
  caller_ = -1;
}

void DoorProcess::Signal(int signalNumber) {
  if (!reaped_ && pid > 0) kill(pid, signalNumber);
}

// Polls the child without blocking, and looks at least once even with a timeout of 0. The status
// is kept, so calling again after the exit gives the same answer. A door killed by signal 9 gives
// 137.
int DoorProcess::WaitExit(int64_t timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (!reaped_) {
    pid_t done = waitpid(pid, &status_, WNOHANG);
    if (done == pid) {
      reaped_ = true;
      break;
    }
    if (NowMs() >= deadline) return -1;
    // Drain what the door still sends, so it never blocks on a full socket.
    if (caller_ >= 0) ReadFor(20);
    else usleep(10'000);
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}
