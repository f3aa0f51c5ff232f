/*
 * Turns the command line into a WebOptions and derives from it what a start needs: whose nodes to
 * accept, whether the listen address may be used, and the address or advice to show the sysop.
 * ParseWebOptions comes first; the other functions only read its options and share no state.
 * Parsing checks form alone, so an unknown door user or an address beyond loopback gets through it
 * and is turned down only by ConsoleTrust or ListenRefusal, which the caller has to ask. Failures
 * come back as text for the caller to show, and nothing here prints or exits.
 */
#include "web/web_options.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>

#include <charconv>

#include "platform/system_log.h"

// The default address and port are written out by hand here, so a change of kDefaultListenHost or
// kDefaultListenPort must be repeated in this text.
const char* const kWebUsage =
    "usage: hourhoard-web [--listen ADDR:PORT] [--host NAME] [--run-dir DIR] [--door-user USER]\n"
    "                     [--insecure-remote] [DOORDIR]\n"
    "       hourhoard-web [--listen ADDR:PORT] [--run-dir DIR] [--door-user USER] --login-url [DOORDIR]\n"
    "The sysop's web console: every node's screen and keys, and the bank's books\n"
    "of DOORDIR (default: the current directory), in a browser.\n"
    "  --listen ADDR:PORT  where to listen (default 127.0.0.1:8023)\n"
    "  --run-dir DIR       the nodes' run directory (default $HOURHOARD_RUN_DIR,\n"
    "                      else DOORDIR/run)\n"
    "  --door-user USER    the user the doors run as (default: DOORDIR's owner);\n"
    "                      nodes of any user but this one, root and yours are\n"
    "                      left alone\n"
    "  --host NAME         a name the page may be opened by besides the listen\n"
    "                      address and localhost (a reverse proxy's; repeatable)\n"
    "  --insecure-remote   allow an address other than loopback without TLS in\n"
    "                      front (the session and the secret cross the network\n"
    "                      in the clear)\n"
    "  --login-url         print the login link and end\n"
    "  --help, --version\n";

namespace {

// "ADDR:PORT" or "[V6ADDR]:PORT".
bool ParseListen(const std::string& text, std::string& host, int& port) {
  // The last colon splits, because an IPv6 address has colons of its own: "[::1]:8023" gives
  // "[::1]" and "8023". A colon at 0 means there is no address.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    // The brackets go, since inet_pton takes the bare address; ConsoleAddress puts them back. The
    // size check above refuses "[]".
    host = host.substr(1, host.size() - 2);
  }
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, port);
  // The whole rest must be a number: "8023x" stops early, "" has nothing to read, and "70000" or
  // "-1" parse but fall outside the range.
  return first != last && error == std::errc() && end == last && port >= 0 && port <= 65535;  // 0: any free port
}

}  // namespace

WebOptionsParse ParseWebOptions(const std::vector<std::string>& args, const std::string& runDirFromEnvironment) {
  WebOptions options;
  bool doorDirectoryGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but stands last matches none of the branches below and ends as
    // "incomplete". A value is taken as it stands, even when it begins with '-'.
    bool hasValue = i + 1 < args.size();
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--insecure-remote") {
      options.insecureRemote = true;
    } else if (arg == "--login-url") {
      options.printLoginUrl = true;
    } else if (arg == "--run-dir" && hasValue) {
      options.runDirectory = args[++i];
    } else if (arg == "--door-user" && hasValue) {
      options.doorUser = args[++i];
    } else if (arg == "--host" && hasValue) {
      options.hostNames.push_back(args[++i]);
    } else if (arg == "--listen" && hasValue) {
      if (!ParseListen(args[++i], options.listenHost, options.listenPort))
        return {std::nullopt, "--listen needs ADDR:PORT, for example 127.0.0.1:8023, not " + args[i]};
    } else if (!arg.empty() && arg[0] != '-' && !doorDirectoryGiven) {
      // Only one door directory is taken; a second one, or an empty argument, falls through to the
      // error.
      options.doorDirectory = arg;
      doorDirectoryGiven = true;
    } else {
      return {std::nullopt, "unknown or incomplete argument: " + arg};
    }
  }
  // Done after the loop because DOORDIR may follow the options. With no --run-dir, an empty
  // environment value and DOORDIR "/srv/door", this gives "/srv/door/run".
  if (options.runDirectory.empty())
    options.runDirectory = !runDirFromEnvironment.empty() ? runDirFromEnvironment : options.doorDirectory + "/run";
  return {options, ""};
}

std::optional<MonitorTrust> ConsoleTrust(const WebOptions& options, std::string& problem) {
  MonitorTrust trust;
  // A named user settles it alone: an unknown name is an error and does not fall back to the
  // directory's owner.
  if (!options.doorUser.empty()) {
    trust.doorUser = UserIdOf(options.doorUser);
    if (!trust.doorUser) problem = "--door-user: no such user: " + options.doorUser;
    return trust.doorUser ? std::optional(trust) : std::nullopt;
  }
  struct stat info {};
  if (stat(options.doorDirectory.c_str(), &info) != 0) {
    problem = options.doorDirectory + ": " + SystemErrorText(errno);
    return std::nullopt;
  }
  trust.doorUser = info.st_uid;
  return trust;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string ListenRefusal(const WebOptions& options) {
  if (IsLoopbackHost(options.listenHost) || options.insecureRemote) return "";
  return "will not listen on " + options.listenHost +
         ": it is not a loopback address, and whoever can see the traffic could take the session. "
         "Listen on 127.0.0.1 behind a TLS reverse proxy, or give --insecure-remote to accept the risk";
}

bool IsWildcardHost(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

std::string ConsoleAddress(const WebOptions& options) {
  // Every address of the machine: the name the sysop gave is one that works.
  std::string name = IsWildcardHost(options.listenHost) && !options.hostNames.empty() ? options.hostNames.front()
                                                                                       : options.listenHost;
  bool v6 = name.find(':') != std::string::npos;
  std::string host = v6 ? "[" + name + "]" : name;
  return "http://" + host + ":" + std::to_string(options.listenPort) + "/";
}

std::string WildcardAdvice(const WebOptions& options) {
  // With a --host name ConsoleAddress already gives a link that uses it, so no advice is needed.
  if (!IsWildcardHost(options.listenHost) || !options.hostNames.empty()) return "";
  std::string port = std::to_string(options.listenPort);
  return options.listenHost + " is every address of this machine: open the link with the machine's name or "
         "address in its place (and give that name with --host NAME), or through an SSH tunnel "
         "(ssh -L " + port + ":127.0.0.1:" + port + " HOST, then http://127.0.0.1:" + port + "/)";
}
