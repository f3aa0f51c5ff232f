// The web console's HTTP server: the page, its live feed of the nodes and
// a node's screen (server-sent events), the sysop keys and the books.
// Every /api request but the login needs a session cookie (else 401),
// every change also the session's CSRF token (else 403); no CORS, a strict
// Content-Security-Policy. The server (web_server.cpp) reads and writes
// asynchronously, so a client that sends slowly, too much or never reads
// holds no thread: each whole request has a deadline and a size limit,
// connections beyond a bound are closed as they come, and a wrong login's
// delay is a timer, not a sleeping thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/node_hub.h"
#include "web/web_http.h"
#include "web/web_sessions.h"

constexpr size_t kMostRequestBytes = 16 * 1024;  // a key, a search or a change: never more
constexpr size_t kMostHeaderBytes = 16 * 1024;   // the request line and every header together
constexpr int kMostEventStreams = 48;            // pages open at once
constexpr int kMostConnections = 256;            // beyond this a new connection is closed at once
constexpr int kRequestDeadlineMs = 10'000;       // for a whole request, headers and body
constexpr int kAnswerDeadlineMs = 5'000;         // for writing an answer or an event
constexpr int kStreamPingMs = 2000;              // finds a page that has gone, and detaches
constexpr int kServerThreads = 4;                // reading and writing, never waiting on a client
constexpr int kWorkerThreads = 4;                // the routes that read files or run the admin tool

using WebHandler = std::function<void(const WebRequest&, WebAnswer&)>;

struct WebRoute {
  std::string method;
  std::string path;  // as MatchPath reads it
  WebHandler handler;
  bool onWorker = true;  // false: quick, answered on the server's own thread
};

struct WebServer;  // web_server.cpp: the HTTP library's side

struct WebConsole {
  std::string runDirectory;
  std::string doorDirectory;
  std::string secret;
  std::string sessionsPath;             // where sessions outlive a restart ("": nowhere)
  std::vector<std::string> hostNames;   // what the Host header may name, beyond the listen address
  std::string listenHost;
  WebHub hub;
  std::mutex sessionLock;
  SessionTable sessions;
  std::mutex loginLock;  // the throttle's table only; no one waits under it
  LoginThrottle throttle;
  std::atomic<int> streams{0};
  std::vector<WebRoute> routes;
  // Runs before any route; true when it has answered (401, 403, ...).
  std::function<bool(const WebRequest&, WebAnswer&)> check;
  int requestDeadlineMs = kRequestDeadlineMs;  // tests shorten them
  int answerDeadlineMs = kAnswerDeadlineMs;
  int port = 0;
  std::unique_ptr<WebServer> server;  // last, so it goes first
  WebConsole();
  ~WebConsole();
};

// Listens on host:port (0: any free port, then in `console.port`), the
// socket its own (no other console may share the address); false with
// `problem` when it cannot.
bool ListenWebConsole(WebConsole& console, const std::string& host, int port, std::string& problem);
// Answers requests until StopWebConsole; the node list starts here.
void ServeWebConsole(WebConsole& console);
// True once ServeWebConsole answers.
bool WebConsoleServing(WebConsole& console);
// Ends the feeds and the server; safe from another thread.
void StopWebConsole(WebConsole& console);
// How many connections are open now.
int OpenConnections(WebConsole& console);

// Set up by web_security.cpp: the session and CSRF checks, and the login.
void InstallSecurity(WebConsole& console);
// The headers of every answer.
const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();
// The CSRF token of the request's session ("" when it has none).
std::string CsrfTokenOf(WebConsole& console, const WebRequest& request);
// The /api routes (web_routes.cpp).
void InstallRoutes(WebConsole& console);
// The page's own files (web_console.cpp), served without a session: they hold no data.
void InstallPage(WebConsole& console);

// Answers with a JSON problem text and a status.
void AnswerProblem(WebAnswer& answer, int status, const std::string& text);

int64_t WebNowMs();
