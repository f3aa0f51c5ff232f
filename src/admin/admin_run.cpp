/*
 * Gives the commands their shared plumbing: building paths, reporting errors and reading
 * arguments. Output and errors gather as text in the AdminRun, and a failed step ends with `return
 * AdminError(...)`, which adds the message and hands back the exit code in one go.
 */
#include "admin/admin_run.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/utc_offset.h"

std::string BankPath(const AdminRun& run, const char* name) { return run.directory + "/" + name; }

std::string GivenPath(const AdminRun& run, const std::string& path) {
  if (path.empty() || path.front() == '/' || run.directory == ".") return path;
  return run.directory + "/" + path;
}

int AdminError(AdminRun& run, const std::string& text) {
  run.err += "hourhoard-admin: " + text + "\n";
  return kAdminFailed;
}

std::string CannotText(const char* doing, const std::string& path, int error) {
  return std::string("cannot ") + doing + " " + path + ": " + std::strerror(error);
}

JournalEntry AdminJournalEntry(std::string_view event, std::string_view source) {
  ClockReading now = RealClock().Now();
  JournalEntry entry;
  entry.time = JournalTime(now, UtcOffsetSecondsAt(now));
  entry.node = source;
  entry.event = event;
  return entry;
}

bool ParseMinutes(std::string_view text, float& minutes) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so stop != end turns away "12x" and
  // "1.5". On false, minutes keeps its old value.
  if (text.empty() || error != std::errc() || stop != end || value < 0 || value > 32767) return false;
  minutes = static_cast<float>(value);
  return true;
}

bool OptionValue(const std::vector<std::string>& args, size_t& i, std::string& value) {
  if (i + 1 >= args.size()) return false;
  // Moves the caller's i onto the value, so the loop's own step then passes it.
  value = args[++i];
  return true;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}
