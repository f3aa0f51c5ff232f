/*
 * Configures, binds, runs and stops the HTTP server, and answers page files and errors.
 * ListenWebConsole comes first, as ServeWebConsole accepts connections on the port it bound and
 * blocks until StopWebConsole is called from another thread. The destructor stops the console too,
 * so a stop may run twice.
 */
#include "web/web_console.h"

#include <httplib.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "web/web_page.h"

namespace {

// Only names in the built-in table are answered, so a request path never reaches the file system.
// "/" stands for "index.html" and "/app.js" is looked up as "app.js".
void ServePage(const httplib::Request& request, httplib::Response& response) {
  std::string name = request.path == "/" ? "index.html" : request.path.substr(1);
  const PageFile* file = FindPageFile(name);
  if (file == nullptr) return AnswerProblem(response, 404, "no such page: " + request.path);
  response.set_content(std::string(file->bytes), ContentTypeOf(file->name));
}

// Every error answer says what went wrong in words, never an empty 500.
void AnswerError(const httplib::Request& request, httplib::Response& response) {
  // The library calls this for every error status; a body that is already there, such as one from
  // AnswerProblem, is kept.
  if (!response.body.empty()) return;
  const char* what = response.status == 404   ? "no such page"
                     : response.status == 413 ? "the request is too large"
                     : response.status == 400 ? "the request is not understood"
                                              : "the request failed";
  AnswerProblem(response, response.status, std::string(what) + ": " + request.path);
}

}  // namespace

// Defined here because the header only declares httplib::Server, and the unique_ptr needs the
// whole type.
WebConsole::WebConsole() : server(std::make_unique<httplib::Server>()) {}
WebConsole::~WebConsole() { StopWebConsole(*this); }

// Monotonic, so setting the system clock does not age or renew sessions.
int64_t WebNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool ListenWebConsole(WebConsole& console, const std::string& host, int port, std::string& problem) {
  httplib::Server& server = *console.server;
  // An open feed occupies a worker thread, so 48 feeds still leave 16 of the 64 for other
  // requests.
  server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server.set_payload_max_length(kMostRequestBytes);
  server.set_read_timeout(kClientTimeoutSeconds);
  server.set_write_timeout(kClientTimeoutSeconds);
  server.set_keep_alive_timeout(kClientTimeoutSeconds);
  server.set_keep_alive_max_count(1000);
  server.set_tcp_nodelay(true);
  InstallSecurity(console);
  InstallRoutes(console);
  server.Get("/", ServePage);
  server.Get(R"(/[a-z_-]+\.(html|css|js|svg))", ServePage);
  server.set_error_handler(AnswerError);
  server.set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
    std::string what = "internal error";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
      what += std::string(": ") + thrown.what();
    } catch (...) {
    }
    AnswerProblem(response, 500, what + " (" + request.path + ")");
  });
  if (port == 0) {
    console.port = server.bind_to_any_port(host);
    if (console.port > 0) return true;
  } else if (server.bind_to_port(host, port)) {
    console.port = port;
    return true;
  }
  problem = "cannot listen on " + host + ":" + std::to_string(port) +
            " (the address is in use, not this machine's, or the port needs more rights)";
  return false;
}

void ServeWebConsole(WebConsole& console) {
  StartHub(console.hub, console.runDirectory);
  console.server->listen_after_bind();
}

void StopWebConsole(WebConsole& console) {
  {
    // Changed under the lock, so a feed about to wait cannot miss the wake-up. This comes before
    // stopping the server, which waits for its workers.
    std::lock_guard<std::mutex> held(console.hub.lock);
    console.hub.running = false;
    console.hub.changed.notify_all();
  }
  if (console.server) console.server->stop();
  StopHub(console.hub);
}
