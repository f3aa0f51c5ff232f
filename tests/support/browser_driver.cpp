/*
 * Runs a node script as a child process and talks to it over two pipes, one line of JSON each way.
 * The constructor forks and execs the script, and throws if a pipe or the fork fails. Do writes
 * one command, then collects output in pending_ until a whole line is there; a silent child is
 * reported in the returned object, not thrown. The destructor sends a quit command, waits a while
 * and then kills.
 */
#include "support/browser_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

fs::path DriverDirectory() { return fs::path(HOURHOARD_TEST_SOURCE_DIR) / "tests" / "e2e" / "browser"; }

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool OnPath(const char* program) {
  // The shell's own lookup decides, so the result follows the PATH of the test process, the same
  // PATH execlp searches later.
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

}  // namespace

std::string BrowserMissing() {
  if (!fs::exists("/usr/bin/chromium")) return "no /usr/bin/chromium (scripts/install-deps.sh installs it)";
  if (!OnPath("node")) return "no node (scripts/install-deps.sh installs it)";
  if (!fs::exists(DriverDirectory() / "node_modules" / "puppeteer-core"))
    return "puppeteer-core is not installed in " + DriverDirectory().string() + " (scripts/install-deps.sh)";
  return "";
}

BrowserDriver::BrowserDriver() {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::string script = (DriverDirectory() / "drive.mjs").string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // dup2 clears close-on-exec on the copies, so only these two pipe ends survive the exec; the
    // four originals close by themselves.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // An ignored signal stays ignored across exec, so the default is put back for node.
    signal(SIGPIPE, SIG_DFL);
    execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops the child's ends. If it kept out[1], its own read would never see end of file
  // after the child exits.
  close(in[0]);
  close(out[1]);
  toDriver_ = in[1];
  fromDriver_ = out[0];
}

BrowserDriver::~BrowserDriver() {
  if (toDriver_ >= 0) {
    std::string quit = "{\"do\":\"quit\"}\n";
    if (write(toDriver_, quit.data(), quit.size()) < 0) {
      // Already gone: it is killed below if not.
    }
    close(toDriver_);
  }
  int status = 0;
  // Up to 100 polls 50 ms apart give the child about five seconds. The loop stops at the first
  // result other than 0, which means the child is reaped.
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50'000);
  // A child reaped in the loop makes this call return -1, not 0, so no kill goes to a process id
  // that is no longer ours.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  if (fromDriver_ >= 0) close(fromDriver_);
}

nlohmann::json BrowserDriver::Do(nlohmann::json command, int64_t timeoutMs) {
  // The command carries a limit five seconds below our own, 35,000 for the default 40,000, unless
  // the caller set one.
  if (!command.contains("timeout")) command["timeout"] = timeoutMs - 5000;
  std::string line = command.dump() + "\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t put = write(toDriver_, line.data() + done, line.size() - done);
    if (put <= 0) return {{"ok", false}, {"error", "the browser driver has gone"}};
    done += static_cast<size_t>(put);
  }
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string answer = pending_.substr(0, end);
      // Only the first line is taken; bytes after it stay in pending_ for the next call.
      pending_.erase(0, end + 1);
      // With exceptions turned off, bad JSON gives a discarded value, and the raw line goes into
      // the error text.
      nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
      if (parsed.is_discarded()) return {{"ok", false}, {"error", "the driver said: " + answer}};
      return parsed;
    }
    int64_t left = deadline - NowMs();
    pollfd wait{fromDriver_, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
      return {{"ok", false}, {"error", "no answer from the browser driver to " + command.dump()}};
    char chunk[65536];
    ssize_t got = read(fromDriver_, chunk, sizeof chunk);
    if (got <= 0) return {{"ok", false}, {"error", "the browser driver has ended"}};
    pending_.append(chunk, static_cast<size_t>(got));
  }
}
