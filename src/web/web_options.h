// hourhoard-web's command line: where it listens, which run directory and
// door directory it serves, and the refusal to face a network unguarded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/monitor_client.h"

constexpr const char* kDefaultListenHost = "127.0.0.1";
constexpr int kDefaultListenPort = 8023;

struct WebOptions {
  std::string listenHost = kDefaultListenHost;
  int listenPort = kDefaultListenPort;
  std::string runDirectory;         // the nodes' sockets
  std::string doorDirectory = ".";  // user.dat, safe.dat and the journal
  std::vector<std::string> hostNames;  // --host: names the Host header may give
  std::string doorUser;             // --door-user: whose nodes to trust besides ours and root's
  bool insecureRemote = false;      // listen beyond loopback without TLS in front
  bool printLoginUrl = false;       // --login-url: print the link and end
  bool help = false;
  bool version = false;
};

struct WebOptionsParse {
  std::optional<WebOptions> options;
  std::string problem;  // what was wrong with the command line
};

// Reads the arguments (without the program name). `runDirFromEnvironment`
// is HOURHOARD_RUN_DIR ("" when unset); without either the run directory
// is DOORDIR/run, where the door makes it when started in DOORDIR.
WebOptionsParse ParseWebOptions(const std::vector<std::string>& args, const std::string& runDirFromEnvironment);

// Whose run directories and nodes the console takes: its own user's,
// root's, and the door's user's: --door-user, else the owner of the door
// directory. None (with `problem`) when the user or the directory is unknown.
std::optional<MonitorTrust> ConsoleTrust(const WebOptions& options, std::string& problem);

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

// Why the console must not listen as asked ("" when it may): an address
// other than loopback needs --insecure-remote, as the traffic is in the clear.
std::string ListenRefusal(const WebOptions& options);

// The page's address, the one listened on: http://HOST:PORT/ (IPv6 in
// brackets); for 0.0.0.0 or :: the first --host name when there is one.
std::string ConsoleAddress(const WebOptions& options);
// For 0.0.0.0 or :: without --host: how to open the page ("" otherwise).
std::string WildcardAdvice(const WebOptions& options);

extern const char* const kWebUsage;
