// hourhoard-monitor [--run-dir DIR] [--door-user USER] [--json] [NODE]
// Lists the nodes running in a run directory, or attaches to one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "monitor/monitor_client.h"
#include "monitor/monitor_endpoint.h"
#include "terminal/presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: hourhoard-monitor [--run-dir DIR] [--door-user USER] [--json]   list the running nodes\n"
    "       hourhoard-monitor [--run-dir DIR] [--door-user USER] NODE       watch and steer node NODE\n"
    "       hourhoard-monitor --help | --version\n"
    "The run directory is DIR, else $HOURHOARD_RUN_DIR, else ./run. Ctrl-] detaches.\n"
    "Only run directories and nodes of your own user, root or USER (the user the\n"
    "doors run as) are listed or attached to.\n";

// strtol stops at the first character it cannot use, so "12x" fails because end does not reach the
// terminator. Empty text would reach it at once and needs its own test. A number too large for
// long comes back as the largest long, which the upper bound refuses. The same bound lets main
// cast the value to int without loss.
bool WholeNumber(const std::string& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value >= 0 && value <= 99'999'999;
}

// The exit code also picks the stream: help that was asked for goes to stdout, and usage after a
// mistake goes to stderr.
int Usage(int exitCode) {
  std::fputs(kUsage, exitCode == 0 ? stdout : stderr);
  return exitCode;
}

// A wrong command line is named before the usage, so the sysop sees which
// word the monitor did not take.
int WrongUsage(const std::string& problem) {
  std::fprintf(stderr, "hourhoard-monitor: %s\n", problem.c_str());
  return Usage(2);
}

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnvironment = std::getenv("HOURHOARD_RUN_DIR");
  // A variable that is set but empty counts as not set. --run-dir replaces either value in the
  // loop below.
  std::string runDirectory = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "run";
  bool json = false;
  std::string node;
  MonitorTrust trust;
  // Options may stand before or after the node. An option that takes a value is first tried with a
  // following word, so its bare form matches only at the end of the line. Words are judged from
  // left to right, and the first wrong one ends the run, even with --help behind it.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--json") json = true;
    else if (arg == "--run-dir" && i + 1 < argc) runDirectory = argv[++i];
    else if (arg == "--run-dir") return WrongUsage("--run-dir needs a directory");
    else if (arg == "--door-user" && i + 1 < argc) {
      // The name is turned into an id here, so an unknown user stops the run instead of leaving
      // doorUser empty.
      trust.doorUser = UserIdOf(argv[++i]);
      if (!trust.doorUser) return WrongUsage(std::string("--door-user: no such user: ") + argv[i]);
    } else if (arg == "--door-user") return WrongUsage("--door-user needs a user");
    else if (arg == "--help" || arg == "-h") return Usage(0);
    else if (arg == "--version") return std::printf("hourhoard-monitor %s\n%s\n", HOURHOARD_VERSION, HOURHOARD_LICENSE_LINE) > 0 ? 0 : 1;
    else if (arg.empty() || arg.starts_with("-")) return WrongUsage("unknown option: '" + arg + "'");
    else if (!node.empty()) return WrongUsage("one node at a time: " + arg);
    else node = arg;
  }
  if (node.empty()) {
    std::string problem;
    std::vector<std::string> skipped;
    std::vector<NodeListing> nodes = ListNodes(runDirectory, trust, &problem, &skipped);
    if (!problem.empty()) {
      std::fprintf(stderr, "hourhoard-monitor: %s\n", problem.c_str());
      return 1;
    }
    // Notes about skipped entries go to stderr, which keeps stdout to the listing alone, so --json
    // output can be piped into a parser.
    for (const std::string& note : skipped) std::fprintf(stderr, "hourhoard-monitor: %s\n", note.c_str());
    std::fputs((json ? ListingJson(nodes) : ListingText(nodes)).c_str(), stdout);
    return 0;
  }
  long number = 0;
  // The node is checked only after the loop, so any stray word without a dash, such as "list",
  // ends up here.
  if (!WholeNumber(node, number)) return WrongUsage("unknown command: " + node + " (a node is a number)");
  if (json) return WrongUsage("--json lists the nodes; it takes no node");
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    std::fputs("hourhoard-monitor: attaching needs a terminal\n", stderr);
    return 2;
  }
  const char* shell = std::getenv("SHELL");
  // The name is built from the number, not from the typed text, so "007" and "7" lead to the same
  // socket.
  std::string socketPath = runDirectory + "/" + EndpointName(static_cast<int>(number), 0);
  AttachOutcome outcome;
  {
    // The inner scope restores the terminal and destroys the presenter before the message below is
    // printed; text written while curses holds the screen would be garbled or wiped. The outcome
    // is declared outside so that it survives the scope.
    std::unique_ptr<Presenter> presenter = MakeCursesPresenter(CursesTerminal::kMonitor);
    outcome = AttachToNode(socketPath, trust, *presenter, shell != nullptr && *shell != '\0' ? shell : "/bin/sh");
    presenter->Restore();
  }
  if (!outcome.message.empty()) std::fprintf(outcome.exitCode == 0 ? stdout : stderr, "%s\n", outcome.message.c_str());
  return outcome.exitCode;
}
