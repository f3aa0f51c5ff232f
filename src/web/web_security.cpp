// Who may use the console: the headers every answer carries, the login by
// the secret of the login link, the session cookie and the CSRF token.
#include <arpa/inet.h>
#include <syslog.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/system_log.h"
#include "web/web_console.h"
#include "web/web_secret.h"
#include "web/web_sessions.h"

namespace {

// Scripts, styles and data only from the console itself; no frames, no
// plug-ins, no inline code: a name in the books can never run as script.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool IsApi(const std::string& path) { return path.rfind("/api/", 0) == 0; }

bool ChangesState(const WebRequest& request) { return request.method != "GET" && request.method != "HEAD"; }

// Behind a TLS reverse proxy the cookie should never travel in the clear.
bool CameThroughTls(const WebRequest& request) { return HeaderOf(request, "x-forwarded-proto") == "https"; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "name:port", "[v6]:port" or "name" without the port.
std::string HostNameOf(const std::string& host) {
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  size_t colon = host.find(':');
  return host.substr(0, colon);
}

bool IsAddressLiteral(const std::string& name) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, name.c_str(), bytes) == 1 || inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

// A name another site can point at this machine (DNS rebinding) is not
// ours unless the sysop named it; an address or localhost cannot be.
bool HostIsOurs(const WebConsole& console, const std::string& host) {
  std::string name = Lower(HostNameOf(host));
  if (name.empty()) return false;
  if (IsAddressLiteral(name) || name == "localhost") return true;
  return std::any_of(console.hostNames.begin(), console.hostNames.end(),
                     [&](const std::string& given) { return Lower(given) == name; });
}

// A browser names the page that sent the request; it must be this console.
bool OriginIsOurs(const WebRequest& request) {
  auto origin = request.headers.find("origin");
  if (origin == request.headers.end()) return true;  // not a browser, or a same-origin GET
  std::string host = Lower(HeaderOf(request, "host"));
  std::string given = Lower(origin->second);
  return given == "http://" + host || given == "https://" + host;
}

bool IsJson(const WebRequest& request) {
  std::string type = Lower(HeaderOf(request, "content-type"));
  return type == "application/json" || type.rfind("application/json;", 0) == 0;
}

void Login(WebConsole& console, const WebRequest& request, WebAnswer& answer) {
  // A form or a no-cors fetch from another site cannot send JSON without
  // asking first, and the console never says yes.
  if (!IsJson(request)) return AnswerProblem(answer, 415, "the login takes application/json only");
  if (!HostIsOurs(console, HeaderOf(request, "host")))
    return AnswerProblem(answer, 403, "this console does not answer to the name " + HeaderOf(request, "host") +
                                          " (start it with --host NAME to allow a name)");
  if (!OriginIsOurs(request))
    return AnswerProblem(answer, 403, "a login from another site (" + HeaderOf(request, "origin") + ") is refused");
  std::string given;
  try {
    given = nlohmann::json::parse(request.body).value("secret", "");
  } catch (const nlohmann::json::exception&) {
    // Unreadable counts as a wrong secret.
  }
  const std::string& address = request.remoteAddress;
  int64_t delay = 0;
  int inARow = 0;
  {
    std::lock_guard<std::mutex> held(console.loginLock);
    int64_t wait = LoginRefusalMs(console.throttle, address, WebNowMs());
    if (wait > 0) {
      answer.headers.emplace_back("Retry-After", std::to_string((wait + 999) / 1000));
      return AnswerProblem(answer, 429, "Too many wrong logins from " + address + ": try again in " +
                                            std::to_string((wait + 999) / 1000) + " s.");
    }
    if (SameSecret(given, console.secret)) {
      NoteGoodLogin(console.throttle, address);
    } else {
      delay = NoteFailedLogin(console.throttle, address, WebNowMs());
      inARow = console.throttle.byAddress[address].inARow;
    }
  }
  if (delay > 0) {
    // The address tells the sysop where the guess came from; what was
    // guessed is never logged.
    WriteSystemLog(LOG_WARNING, "web console: failed login from " + address + " (attempt " + std::to_string(inARow) +
                                    " in a row)");
    answer.delayMs = delay;
    return AnswerProblem(answer, 401, "That login link is not right (any more). Run hourhoard-web --login-url "
                                      "as the console's user for the current one.");
  }
  std::optional<WebSession> session;
  {
    std::lock_guard<std::mutex> held(console.sessionLock);
    session = StartSession(console.sessions, WebNowMs());
    if (session) SaveSessions(console.sessions, console.sessionsPath);
  }
  if (!session) return AnswerProblem(answer, 500, "no session: the system's random source failed");
  WriteSystemLog(LOG_NOTICE, "web console: sysop logged in from " + address);
  answer.headers.emplace_back("Set-Cookie", SessionCookie(session->id, CameThroughTls(request)));
  answer.body = R"({"ok":true})";
}

bool CheckRequest(WebConsole& console, const WebRequest& request, WebAnswer& answer) {
  if (!IsApi(request.path) || request.path == "/api/login") return false;
  std::string id = CookieValue(HeaderOf(request, "cookie"), kSessionCookie);
  std::lock_guard<std::mutex> held(console.sessionLock);
  WebSession* session = FindSession(console.sessions, id, WebNowMs());
  if (session == nullptr) {
    AnswerProblem(answer, 401, "Not logged in: open the login link (hourhoard-web --login-url prints it).");
    return true;
  }
  if (ChangesState(request) && !SameSecret(HeaderOf(request, "x-csrf-token"), session->csrfToken)) {
    AnswerProblem(answer, 403, "This change lacks the page's CSRF token: reload the page and try again.");
    return true;
  }
  return false;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& SecurityHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Resource-Policy", "same-origin"}};
  return headers;
}

void InstallSecurity(WebConsole& console) {
  console.check = [&console](const WebRequest& request, WebAnswer& answer) {
    return CheckRequest(console, request, answer);
  };
  // Quick: the delay of a wrong secret is the server's timer, not a thread.
  console.routes.push_back({"POST", "/api/login",
                            [&console](const WebRequest& request, WebAnswer& answer) { Login(console, request, answer); },
                            false});
  console.routes.push_back({"POST", "/api/logout",
                            [&console](const WebRequest& request, WebAnswer& answer) {
                              std::string id = CookieValue(HeaderOf(request, "cookie"), kSessionCookie);
                              {
                                std::lock_guard<std::mutex> held(console.sessionLock);
                                EndSession(console.sessions, id);
                                SaveSessions(console.sessions, console.sessionsPath);
                              }
                              answer.headers.emplace_back(
                                  "Set-Cookie",
                                  std::string(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
                              answer.body = R"({"ok":true})";
                            },
                            false});
}

std::string CsrfTokenOf(WebConsole& console, const WebRequest& request) {
  std::string id = CookieValue(HeaderOf(request, "cookie"), kSessionCookie);
  std::lock_guard<std::mutex> held(console.sessionLock);
  WebSession* session = FindSession(console.sessions, id, WebNowMs());
  return session == nullptr ? "" : session->csrfToken;
}

void AnswerProblem(WebAnswer& answer, int status, const std::string& text) {
  answer.status = status;
  answer.contentType = "application/json";
  answer.body = nlohmann::json({{"problem", text}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
