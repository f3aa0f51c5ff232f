#include "platform/shell_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

void RunInteractiveShell(const std::string& shellPath) {
  // Keep the door alive while the sysop presses Ctrl-C in his shell.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t child = fork();
  if (child == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) sigaction(sig, &standard, nullptr);
    // The caller's line above all must not reach the shell, wherever the
    // host put its descriptor.
    if (close_range(3, ~0U, 0) != 0) {
      long maxFd = sysconf(_SC_OPEN_MAX);
      for (int fd = 3; fd < (maxFd > 0 && maxFd < (1 << 20) ? maxFd : (1 << 20)); ++fd) close(fd);
    }
    std::string name = shellPath.substr(shellPath.rfind('/') + 1);
    execl(shellPath.c_str(), name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}
