/*
 * Keeps login sessions, reads and builds their cookie, and works out how long a failed login
 * waits. StartSession puts a record in the caller's table, SessionCookie wraps its id for the
 * browser, and CookieValue gets an id back out of a request header for FindSession to look up. The
 * functions hold no state of their own: table, throttle and clock time all come from the caller.
 */
#include "web/web_sessions.h"

#include <algorithm>

#include "web/web_secret.h"

std::optional<WebSession> StartSession(SessionTable& table, int64_t nowMs) {
  WebSession session{RandomHex(16), RandomHex(16), nowMs};
  if (session.id.empty() || session.csrfToken.empty()) return std::nullopt;
  // Room is made before the insert, so the new session can't be the one dropped.
  while (table.sessions.size() >= kMostSessions) {
    auto oldest = std::min_element(table.sessions.begin(), table.sessions.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUseMs < b.second.lastUseMs; });
    table.sessions.erase(oldest);
  }
  table.sessions[session.id] = session;
  return session;
}

// The pointer leads into the table and holds only until that entry is erased.
WebSession* FindSession(SessionTable& table, const std::string& id, int64_t nowMs) {
  std::erase_if(table.sessions, [&](const auto& entry) { return nowMs - entry.second.lastUseMs > kSessionIdleMs; });
  if (id.empty()) return nullptr;
  for (auto& [key, session] : table.sessions) {
    // Every id is compared, in constant time, so timing tells nothing.
    if (SameSecret(key, id)) {
      session.lastUseMs = nowMs;
      return &session;
    }
  }
  return nullptr;
}

void EndSession(SessionTable& table, const std::string& id) { table.sessions.erase(id); }

std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    size_t start = header.find_first_not_of(' ', at);
    if (start < end) {
      size_t equals = header.find('=', start);
      // A cookie without '=' gives npos, which is never below end.
      if (equals < end && header.compare(start, equals - start, name) == 0)
        return header.substr(equals + 1, end - equals - 1);
    }
    at = end + 1;
  }
  return "";
}

std::string SessionCookie(const std::string& id, bool secure) {
  return std::string(kSessionCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

int64_t NoteFailedLogin(LoginThrottle& throttle) {
  throttle.failuresInARow = std::min(throttle.failuresInARow + 1, 16);
  // Failures 1 to 5 give 500, 1000, 2000, 4000 and 8000 ms; the capped shift keeps longer runs at
  // 8000.
  int64_t delay = kFirstLoginDelayMs << std::min(throttle.failuresInARow - 1, 4);
  return std::min(delay, kMostLoginDelayMs);
}

void NoteGoodLogin(LoginThrottle& throttle) { throttle.failuresInARow = 0; }
