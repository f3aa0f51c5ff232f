// Who may use the console: the headers every answer carries, the login by
// the secret of the login link, the session cookie and the CSRF token.
#include <httplib.h>
#include <syslog.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/system_log.h"
#include "web/web_console.h"
#include "web/web_secret.h"

namespace {

// Scripts, styles and data only from the console itself; no frames, no
// plug-ins, no inline code: a name in the books can never run as script.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool IsApi(const std::string& path) { return path.rfind("/api/", 0) == 0; }

// Everything but GET and HEAD needs the CSRF token, so a route that changes something must not be
// registered as GET.
bool ChangesState(const httplib::Request& request) { return request.method != "GET" && request.method != "HEAD"; }

// Behind a TLS reverse proxy the cookie should never travel in the clear.
bool CameThroughTls(const httplib::Request& request) {
  return request.get_header_value("X-Forwarded-Proto") == "https";
}

void Login(WebConsole& console, const httplib::Request& request, httplib::Response& response) {
  std::string given;
  try {
    // A body that is not an object, or a "secret" that is not a string, throws as well and is
    // caught below.
    given = nlohmann::json::parse(request.body).value("secret", "");
  } catch (const nlohmann::json::exception&) {
    // Unreadable counts as a wrong secret.
  }
  // Held through the delay after a failure, so attempts on parallel connections wait their turn
  // instead of sleeping side by side. It also guards the throttle.
  std::lock_guard<std::mutex> oneAtATime(console.loginLock);
  if (!SameSecret(given, console.secret)) {
    int64_t delay = NoteFailedLogin(console.throttle);
    // The address tells the sysop where the guess came from; what was
    // guessed is never logged.
    WriteSystemLog(LOG_WARNING, "web console: failed login from " + request.remote_addr + " (attempt " +
                                    std::to_string(console.throttle.failuresInARow) + " in a row)");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return AnswerProblem(response, 401, "That login link is not right (any more). Run hourhoard-web --login-url "
                                        "as the console's user for the current one.");
  }
  NoteGoodLogin(console.throttle);
  std::optional<WebSession> session;
  {
    // Taken only for the table, so a login does not hold up the session checks of other requests
    // for longer than that. This is the one place where both locks are held: loginLock first, then
    // sessionLock.
    std::lock_guard<std::mutex> held(console.sessionLock);
    session = StartSession(console.sessions, WebNowMs());
  }
  if (!session) return AnswerProblem(response, 500, "no session: the system's random source failed");
  WriteSystemLog(LOG_NOTICE, "web console: sysop logged in from " + request.remote_addr);
  response.set_header("Set-Cookie", SessionCookie(session->id, CameThroughTls(request)));
  response.set_content(R"({"ok":true})", "application/json");
}

// Runs before routing. Unhandled lets the request go on to its route; Handled ends it with the
// answer set here. A missing session is reported before a missing token, so 403 implies a valid
// session.
httplib::Server::HandlerResponse CheckRequest(WebConsole& console, const httplib::Request& request,
                                              httplib::Response& response) {
  // The login has to pass without a session, as it is what creates one. Page files pass too, so
  // the page can load before anyone has logged in.
  if (!IsApi(request.path) || request.path == "/api/login") return httplib::Server::HandlerResponse::Unhandled;
  std::string id = CookieValue(request.get_header_value("Cookie"), kSessionCookie);
  // Stays locked to the end, because `session` points to an entry of the shared table that another
  // request could end.
  std::lock_guard<std::mutex> held(console.sessionLock);
  WebSession* session = FindSession(console.sessions, id, WebNowMs());
  if (session == nullptr) {
    AnswerProblem(response, 401, "Not logged in: open the login link (hourhoard-web --login-url prints it).");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (ChangesState(request) && !SameSecret(request.get_header_value(kCsrfHeader), session->csrfToken)) {
    AnswerProblem(response, 403, "This change lacks the page's CSRF token: reload the page and try again.");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

void InstallSecurity(WebConsole& console) {
  httplib::Server& server = *console.server;
  // The library adds these to every answer, errors included, so the routes need not set them.
  server.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cache-Control", "no-store"},
                              {"Cross-Origin-Opener-Policy", "same-origin"},
                              {"Cross-Origin-Resource-Policy", "same-origin"}});
  server.set_pre_routing_handler(
      [&console](const httplib::Request& request, httplib::Response& response) {
        return CheckRequest(console, request, response);
      });
  server.Post("/api/login", [&console](const httplib::Request& request, httplib::Response& response) {
    Login(console, request, response);
  });
  // As a POST under /api/ this is reached only with a live session and its CSRF token, so another
  // site cannot log the sysop out.
  server.Post("/api/logout", [&console](const httplib::Request& request, httplib::Response& response) {
    std::string id = CookieValue(request.get_header_value("Cookie"), kSessionCookie);
    {
      std::lock_guard<std::mutex> held(console.sessionLock);
      EndSession(console.sessions, id);
    }
    // Max-Age=0 makes the browser drop the cookie, but only one of the same name and path. The
    // session itself has already been ended in the table.
    response.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    response.set_content(R"({"ok":true})", "application/json");
  });
}

// Looks the session up anew, as it may have ended since CheckRequest let the request through. The
// token is copied while the lock is held; the pointer must not be used after that.
std::string CsrfTokenOf(WebConsole& console, const httplib::Request& request) {
  std::string id = CookieValue(request.get_header_value("Cookie"), kSessionCookie);
  std::lock_guard<std::mutex> held(console.sessionLock);
  WebSession* session = FindSession(console.sessions, id, WebNowMs());
  return session == nullptr ? "" : session->csrfToken;
}

void AnswerProblem(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  // Problem texts may quote a request path or a system message with bytes that are not UTF-8.
  // Replacing them keeps dump() from throwing, which matters as the exception handler answers
  // through here too.
  response.set_content(nlohmann::json({{"problem", text}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json");
}
