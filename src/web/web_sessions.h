// Who is logged in: sessions made by the login link, each with its own
// CSRF token, and the brake on guessing the secret. Plain records; the
// server holds them under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

constexpr const char* kSessionCookie = "hourhoard_session";
constexpr const char* kCsrfHeader = "X-CSRF-Token";
constexpr int64_t kSessionIdleMs = 12LL * 3600 * 1000;  // a forgotten tab logs out overnight
constexpr size_t kMostSessions = 64;

struct WebSession {
  std::string id;         // the cookie's value: 128 random bits
  std::string csrfToken;  // sent back by the page with every change
  int64_t lastUseMs = 0;
};

struct SessionTable {
  std::map<std::string, WebSession> sessions;
};

// A new session (the oldest is dropped beyond kMostSessions); none when the
// random source failed.
std::optional<WebSession> StartSession(SessionTable& table, int64_t nowMs);
// The live session of this id, its use noted; expired ones are removed.
WebSession* FindSession(SessionTable& table, const std::string& id, int64_t nowMs);
void EndSession(SessionTable& table, const std::string& id);

// The value of cookie `name` in a Cookie header ("" when absent).
std::string CookieValue(const std::string& header, const std::string& name);
// The Set-Cookie value for a session: HttpOnly, SameSite=Strict, Secure
// when the page came through TLS.
std::string SessionCookie(const std::string& id, bool secure);

// Failed logins, to slow the next attempt: each failure in a row waits
// longer, up to kMostLoginDelayMs.
constexpr int64_t kFirstLoginDelayMs = 500;
constexpr int64_t kMostLoginDelayMs = 8000;
struct LoginThrottle {
  int failuresInARow = 0;
};
// How long a failed attempt waits before it is answered.
int64_t NoteFailedLogin(LoginThrottle& throttle);
void NoteGoodLogin(LoginThrottle& throttle);
