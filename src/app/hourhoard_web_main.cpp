// hourhoard-web [--listen ADDR:PORT] [--host NAME] [--run-dir DIR] [--door-user USER] [--insecure-remote] [--login-url] [DOORDIR]
// The sysop's web console; see web/web_console.h.
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_log.h"
#include "web/web_console.h"
#include "web/web_options.h"
#include "web/web_secret.h"

namespace {

// Returns the code it was given, so a caller can report and leave main in one statement.
int Fail(int code, const std::string& text) {
  std::fprintf(stderr, "hourhoard-web: %s\n", text.c_str());
  return code;
}

// The secret stands behind the "#", in the fragment, which a browser does not send with its
// request. The returned text still contains the secret itself, so take care where it is printed.
std::string LoginUrl(const WebOptions& options, const std::string& secret) {
  return ConsoleAddress(options) + "#login=" + secret;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnvironment = std::getenv("HOURHOARD_RUN_DIR");
  WebOptionsParse parse = ParseWebOptions(std::vector<std::string>(argv + 1, argv + argc),
                                          fromEnvironment != nullptr ? fromEnvironment : "");
  if (!parse.options) {
    std::fputs(kWebUsage, stderr);
    return Fail(2, parse.problem);
  }
  WebOptions& options = *parse.options;
  if (options.help) return std::fputs(kWebUsage, stdout), 0;
  if (options.version) return std::printf("hourhoard-web %s\n%s\n", HOURHOARD_VERSION, HOURHOARD_LICENSE_LINE), 0;
  std::string refusal = ListenRefusal(options);
  // Options, listen address and trust are all settled before the secret is loaded or made, so a
  // refused command line leaves no new secret file. These refusals exit with 2, later failures
  // with 1.
  if (!refusal.empty()) return Fail(2, refusal);
  std::string trustProblem;
  std::optional<MonitorTrust> trust = ConsoleTrust(options, trustProblem);
  if (!trust) return Fail(2, trustProblem);

  std::string secretPath = SecretPath(options.runDirectory);
  SecretLoading secret = LoadOrMakeSecret(secretPath);
  if (!secret.problem.empty()) return Fail(1, "no login secret: " + secret.problem);
  std::string advice = WildcardAdvice(options);
  // Ends before sessions are loaded or a port is opened, so the link can be asked for while a
  // console is running. Advice goes to stderr, leaving the link alone on stdout.
  if (options.printLoginUrl) {
    if (!advice.empty()) std::fprintf(stderr, "hourhoard-web: %s\n", advice.c_str());
    return std::printf("%s\n", LoginUrl(options, secret.secret).c_str()), 0;
  }

  // Every thread inherits this mask; one thread takes the signals in turn.
  sigset_t stopping;
  // Blocking has to come before the first thread starts, and sigwait needs the signals blocked.
  // Left open, SIGTERM would end the process at once, without StopWebConsole.
  sigemptyset(&stopping);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, number);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // Writing to a connection the browser has closed would otherwise kill the process; now the write
  // fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  WebConsole console;
  // The console is filled in completely, sessions included, before it starts to listen.
  console.runDirectory = options.runDirectory;
  console.doorDirectory = options.doorDirectory;
  console.hub.trust = *trust;
  console.secret = secret.secret;
  console.hostNames = options.hostNames;
  console.sessionsPath = SessionsPath(options.runDirectory);
  std::string problem;
  console.sessions = LoadSessions(console.sessionsPath, WebNowMs(), problem);
  if (!problem.empty()) return Fail(1, "cannot keep sessions: " + problem);
  if (!ListenWebConsole(console, options.listenHost, options.listenPort, problem)) return Fail(1, problem);
  options.listenPort = console.port;  // the port picked when 0 was asked for
  if (!IsLoopbackHost(options.listenHost)) {
    std::string warning = "web console: listening on " + options.listenHost +
                          " without TLS (--insecure-remote): the session crosses the network in the clear";
    WriteSystemLog(LOG_WARNING, warning);
    std::fprintf(stderr, "hourhoard-web: warning: %s\n", warning.c_str());
  }
  WriteSystemLog(LOG_INFO, "web console: listening on " + ConsoleAddress(options) + " for " + options.runDirectory);
  std::printf("hourhoard-web: listening on %s (nodes in %s, books in %s)\n", ConsoleAddress(options).c_str(),
              options.runDirectory.c_str(), options.doorDirectory.c_str());
  // The link opens the console; it goes only to a terminal, never to a log.
  if (isatty(STDOUT_FILENO) == 1) std::printf("Log in: %s\n", LoginUrl(options, secret.secret).c_str());
  else std::printf("Log in with the link that `hourhoard-web --login-url` prints (as this user).\n");
  if (!advice.empty()) std::printf("%s\n", advice.c_str());
  if (secret.created) std::printf("A new login secret is in %s (mode 0600).\n", secretPath.c_str());
  // stdout is fully buffered when it is not a terminal, and the call to serve lasts as long as the
  // console does. Without the flush these lines could stay unseen until the end.
  std::fflush(stdout);

  // Waiting in a thread lets StopWebConsole run as ordinary code, free of the limits on signal
  // handlers. The thread holds a reference to console, so it must be joined before main returns.
  std::thread stopper([&console, stopping] {
    int number = 0;
    sigwait(&stopping, &number);
    StopWebConsole(console);
  });
  ServeWebConsole(console);
  pthread_kill(stopper.native_handle(), SIGTERM);  // a server that ended by itself still releases its stopper
  stopper.join();
  // The stopper has already made this call by now, whether a real signal or the one sent above
  // woke it. StopWebConsole therefore has to bear being called more than once.
  StopWebConsole(console);
  return 0;
}
