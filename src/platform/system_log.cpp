/*
 * Sends messages to syslog, and puts errno values and the effective user id into words.
 */
#include "platform/system_log.h"

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <vector>

void WriteSystemLog(int priority, const std::string& message) {
  static bool opened = false;
  if (!opened) {
    openlog("hourhoard", LOG_PID, LOG_USER);
    opened = true;
  }
  // The message goes in as an argument, so a percent sign in it is printed, not read as a format.
  syslog(priority, "%s", message.c_str());
}

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r may hand back a static text instead of filling buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text;
}

std::string RunningUserName() {
  uid_t uid = geteuid();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user id without an entry returns 0 but leaves `found` null, hence both tests.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return "uid " + std::to_string(uid);
}

