/*
 * Keeps the table of logged-in sessions and the table of failed logins, both limited in size, and
 * turns sessions into cookies and file lines and back. The caller passes in the time and does the
 * locking. A session is made by StartSession, renewed by each FindSession and dropped when idle
 * too long. For the brake, LoginRefusalMs is meant to be asked before a secret is checked, and
 * NoteFailedLogin or NoteGoodLogin records the outcome.
 */
#include "web/web_sessions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "web/web_secret.h"

std::optional<WebSession> StartSession(SessionTable& table, int64_t nowMs) {
  WebSession session{RandomHex(16), RandomHex(16), nowMs};
  if (session.id.empty() || session.csrfToken.empty()) return std::nullopt;
  while (table.sessions.size() >= kMostSessions) {
    // Oldest by last use, not by when it was started.
    auto oldest = std::min_element(table.sessions.begin(), table.sessions.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUseMs < b.second.lastUseMs; });
    table.sessions.erase(oldest);
  }
  table.sessions[session.id] = session;
  return session;
}

WebSession* FindSession(SessionTable& table, const std::string& id, int64_t nowMs) {
  std::erase_if(table.sessions, [&](const auto& entry) { return nowMs - entry.second.lastUseMs > kSessionIdleMs; });
  if (id.empty()) return nullptr;
  for (auto& [key, session] : table.sessions) {
    // Every id is compared, in constant time, so timing tells nothing.
    if (SameSecret(key, id)) {
      session.lastUseMs = nowMs;
      // Points into the table, so it is valid only until that entry is erased.
      return &session;
    }
  }
  return nullptr;
}

void EndSession(SessionTable& table, const std::string& id) { table.sessions.erase(id); }

std::string SaveSessions(const SessionTable& table, const std::string& path) {
  if (path.empty()) return "";
  std::string text;
  for (const auto& [id, session] : table.sessions) text += session.id + " " + session.csrfToken + "\n";
  return ReplacePrivateFile(path, text);
}

SessionTable LoadSessions(const std::string& path, int64_t nowMs, std::string& problem) {
  SessionTable table;
  struct stat info {};
  // Only a missing file is passed over in silence; any other lstat failure goes on to the read,
  // which reports it. lstat does not follow links, so a dangling link counts as present.
  if (path.empty() || (lstat(path.c_str(), &info) != 0 && errno == ENOENT)) return table;
  // A saved line takes 32 + 1 + 32 + 1 = 66 bytes, so 80 for each session leaves room to spare.
  PrivateFileReading file = ReadPrivateFile(path, kMostSessions * 80);
  if (!file.problem.empty()) {
    problem = file.problem;
    return table;
  }
  std::istringstream lines(file.text);
  std::string id;
  std::string token;
  while (lines >> id >> token && table.sessions.size() < kMostSessions) {
    // Only what StartSession could have made: 32 hex digits each.
    if (id.size() == 32 && token.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos &&
        token.find_first_not_of("0123456789abcdef") == std::string::npos)
      table.sessions[id] = WebSession{id, token, nowMs};
  }
  return table;
}

std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    size_t start = header.find_first_not_of(' ', at);
    if (start < end) {
      size_t equals = header.find('=', start);
      // In "a=1; b=2" the second part starts at 5 and ends at 8, with '=' at 6, giving "2" for b.
      // A part without '=' finds a later one or npos, and is skipped.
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

int64_t LoginRefusalMs(LoginThrottle& throttle, const std::string& address, int64_t nowMs) {
  auto found = throttle.byAddress.find(address);
  if (found == throttle.byAddress.end()) return 0;
  const LoginFailures& failures = found->second;
  if (nowMs - failures.lastMs > kLoginMemoryMs) {
    throttle.byAddress.erase(found);
    return 0;
  }
  if (failures.inARow < kFailuresBeforeRefusal) return 0;
  // After a fourth failure the delay is 4000 ms, so an attempt 1000 ms later is told 3000.
  return std::max<int64_t>(0, failures.lastMs + failures.delayMs - nowMs);
}

int64_t NoteFailedLogin(LoginThrottle& throttle, const std::string& address, int64_t nowMs) {
  // Only a new address pushes out another; a known one reuses its entry.
  if (throttle.byAddress.size() >= kMostLoginAddresses && throttle.byAddress.count(address) == 0) {
    auto oldest = std::min_element(throttle.byAddress.begin(), throttle.byAddress.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastMs < b.second.lastMs; });
    throttle.byAddress.erase(oldest);
  }
  LoginFailures& failures = throttle.byAddress[address];
  failures.inARow = std::min(failures.inARow + 1, 16);
  failures.lastMs = nowMs;
  // Doubles from 500 through 1000, 2000 and 4000 to 8000 ms at the fifth failure, and stays there.
  failures.delayMs = std::min(kFirstLoginDelayMs << std::min(failures.inARow - 1, 4), kMostLoginDelayMs);
  return failures.delayMs;
}

void NoteGoodLogin(LoginThrottle& throttle, const std::string& address) { throttle.byAddress.erase(address); }
