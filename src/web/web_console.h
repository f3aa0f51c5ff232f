// The web console's HTTP server: the page, its live feed of the nodes and
// a node's screen (server-sent events), the sysop keys and the books.
// Every /api request but the login needs a session cookie (else 401),
// every change also the session's CSRF token (else 403); no CORS, a strict
// Content-Security-Policy, and clients that send garbage, too much or never
// read are dropped by the HTTP library's limits and time-outs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "web/node_hub.h"
#include "web/web_sessions.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

constexpr size_t kMostRequestBytes = 16 * 1024;  // a key, a search or a change: never more
constexpr int kMostEventStreams = 48;           // pages open at once
constexpr int kServerThreads = kMostEventStreams + 16;
constexpr int kClientTimeoutSeconds = 5;         // for reading a request and writing an answer
constexpr int kStreamPingMs = 2000;              // finds a page that has gone, and detaches

struct WebConsole {
  std::string runDirectory;
  std::string doorDirectory;
  std::string secret;
  WebHub hub;
  std::mutex sessionLock;
  SessionTable sessions;
  std::mutex loginLock;  // one login attempt at a time, so guesses queue behind the delay
  LoginThrottle throttle;
  std::atomic<int> streams{0};
  std::unique_ptr<httplib::Server> server;
  int port = 0;
  WebConsole();
  ~WebConsole();
};

// Listens on host:port (0: any free port, then in `console.port`); false
// with `problem` when it cannot.
bool ListenWebConsole(WebConsole& console, const std::string& host, int port, std::string& problem);
// Answers requests until StopWebConsole; the node list starts here.
void ServeWebConsole(WebConsole& console);
// Ends the feeds and the server; safe from another thread.
void StopWebConsole(WebConsole& console);

// Set up by web_security.cpp: the headers of every answer, the session and
// CSRF checks, and the login.
void InstallSecurity(WebConsole& console);
// The CSRF token of the request's session ("" when it has none).
std::string CsrfTokenOf(WebConsole& console, const httplib::Request& request);
// The /api routes (web_routes.cpp).
void InstallRoutes(WebConsole& console);

// Answers with a JSON problem text and a status.
void AnswerProblem(httplib::Response& response, int status, const std::string& text);

int64_t WebNowMs();
