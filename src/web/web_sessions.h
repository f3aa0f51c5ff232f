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

// Keeps the sessions in `path` (mode 0600) so that a restarted console
// still knows its pages; nothing when `path` is "". "" when written, else why not.
std::string SaveSessions(const SessionTable& table, const std::string& path);
// The sessions kept in `path`, each as if just used; a missing file is no
// sessions. `problem` says why a file there was not read.
SessionTable LoadSessions(const std::string& path, int64_t nowMs, std::string& problem);

// The value of cookie `name` in a Cookie header ("" when absent).
std::string CookieValue(const std::string& header, const std::string& name);
// The Set-Cookie value for a session: HttpOnly, SameSite=Strict, Secure
// when the page came through TLS.
std::string SessionCookie(const std::string& id, bool secure);

// Failed logins, counted per client address, so that a flood from one
// address slows that address only. Each failure in a row waits longer (up to
// kMostLoginDelayMs) before it is answered; past kFailuresBeforeRefusal an
// attempt within the last failure's delay is refused at once, unchecked.
constexpr int64_t kFirstLoginDelayMs = 500;
constexpr int64_t kMostLoginDelayMs = 8000;
constexpr int kFailuresBeforeRefusal = 4;
constexpr int64_t kLoginMemoryMs = 3600LL * 1000;  // an address's failures are forgotten after an hour
constexpr size_t kMostLoginAddresses = 4096;
struct LoginFailures {
  int inARow = 0;
  int64_t lastMs = 0;
  int64_t delayMs = 0;  // of the last failure
};
struct LoginThrottle {
  std::map<std::string, LoginFailures> byAddress;
};
// How long `address` must still wait before its next attempt is checked
// (0: it may try now).
int64_t LoginRefusalMs(LoginThrottle& throttle, const std::string& address, int64_t nowMs);
// Notes a wrong secret from `address`; how long to wait before answering.
int64_t NoteFailedLogin(LoginThrottle& throttle, const std::string& address, int64_t nowMs);
void NoteGoodLogin(LoginThrottle& throttle, const std::string& address);
