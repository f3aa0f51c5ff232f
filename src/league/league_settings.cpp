/*
 * Turns league.cfg and the key file it names into checked values, or into a sentence saying what
 * is wrong. ReadLeagueSettings fills its settings only after the whole file has passed, and
 * ReadLeagueKey needs them to find the key. CheckLeagueSetUp runs the two in that order, then
 * tests the mailer's directories, and stops at the first problem.
 */
#include "league/league_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_files.h"

namespace {

// "league.key" in "/door" becomes "/door/league.key"; "/etc/league.key" stays as given. With an
// empty directory a relative path counts from the process's working directory.
std::string InDirectory(const std::string& directory, const std::string& path) {
  if (path.empty() || path.front() == '/' || directory.empty()) return path;
  return directory + "/" + path;
}

// A word, blanks, and the rest of the line.
bool SplitSetting(const std::string& line, std::string& word, std::string& value) {
  size_t end = line.find_first_of(" \t");
  if (end == std::string::npos) return false;
  word = line.substr(0, end);
  // Trailing blanks are cut, inner ones stay: "league   Hour League  " gives "league" and "Hour
  // League". A word followed by blanks alone is refused, so a value handed back is never empty.
  size_t start = line.find_first_not_of(" \t", end);
  size_t last = line.find_last_not_of(" \t");
  if (start == std::string::npos) return false;
  value = line.substr(start, last - start + 1);
  return true;
}

// The addresses come with flags saying whether their lines were read; strings count as absent when
// empty. A file with just league and hub gives "address, outbound, inbound, key-file".
std::string MissingWords(const LeagueSettings& settings, bool sawSelf, bool sawHub) {
  std::string missing;
  auto add = [&](bool absent, const char* word) {
    if (absent) missing += std::string(missing.empty() ? "" : ", ") + word;
  };
  add(settings.name.empty(), "league");
  add(!sawSelf, "address");
  add(!sawHub, "hub");
  add(settings.outbound.empty(), "outbound");
  add(settings.inbound.empty(), "inbound");
  add(settings.keyFile.empty(), "key-file");
  return missing;
}

}  // namespace

LeagueSettingsRead ReadLeagueSettings(const std::string& directory) {
  LeagueSettingsRead read;
  std::string path = InDirectory(directory, kLeagueSettingsFileName);
  std::optional<std::vector<std::string>> lines = ReadDosTextLines(path);
  if (!lines) {
    read.joined = access(path.c_str(), F_OK) == 0;
    if (read.joined) read.problem = path + " cannot be read: " + std::strerror(errno);
    return read;
  }
  read.joined = true;
  LeagueSettings settings;
  bool sawSelf = false;
  bool sawHub = false;
  for (size_t number = 1; number <= lines->size(); ++number) {
    const std::string& line = (*lines)[number - 1];
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::string where = path + " line " + std::to_string(number) + ": ";
    std::string word, value;
    if (!SplitSetting(line, word, value)) return read.problem = where + "a word and its value are expected", read;
    // Parsed whatever the word is, but a failure matters just for the three address words; the
    // check below is what lets *address be used further down.
    std::optional<FtnAddress> address = ParseFtnAddress(value);
    bool isAddress = word == "address" || word == "hub" || word == "member";
    if (isAddress && !address)
      return read.problem = where + "\"" + value + "\" is no FTN address (zone:net/node, e.g. 1:100/2)", read;
    bool isDirectory = word == "outbound" || word == "inbound";
    if (isDirectory && value.front() != '/')
      return read.problem = where + "the mailer's " + word + " must be an absolute path", read;
    if (word == "league") settings.name = value;
    else if (word == "address") settings.self = *address, sawSelf = true;
    else if (word == "hub") settings.hub = *address, sawHub = true;
    else if (word == "outbound") settings.outbound = value;
    else if (word == "inbound") settings.inbound = value;
    else if (word == "key-file") settings.keyFile = value;
    else if (word == "member") settings.members.push_back(*address);
    else return read.problem = where + "unknown word \"" + word + "\"", read;
  }
  // Must come before the hub test: LeagueHub compares self with hub, which means something only
  // once both lines were read.
  std::string missing = MissingWords(settings, sawSelf, sawHub);
  if (!missing.empty()) return read.problem = path + ": missing " + missing, read;
  if (settings.name.size() > kLeagueNameWidth) return read.problem = path + ": the league's name is too long", read;
  if (!LeagueHub(settings) && !settings.members.empty())
    return read.problem = path + ": only the hub lists members (this board's address is not the hub's)", read;
  // Set last, so the early returns above leave settings empty, which CheckLeagueSetUp takes as
  // unusable.
  read.settings = std::move(settings);
  return read;
}

LeagueKeyRead ReadLeagueKey(const LeagueSettings& settings, const std::string& directory) {
  LeagueKeyRead read;
  std::string path = InDirectory(directory, settings.keyFile);
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO without a writer. The tests below go through the descriptor, so they
  // judge the same file that is read.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    read.problem = "the league key " + path + " cannot be read: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return read;
  }
  std::string key;
  if (!S_ISREG(status.st_mode)) {
    read.problem = "the league key " + path + " is not a regular file";
  } else if (status.st_uid != geteuid()) {
    read.problem = "the league key " + path + " belongs to another user";
  } else if ((status.st_mode & 077) != 0) {
    // The mask keeps the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0 and
    // passes.
    read.problem = "others may read the league key " + path + ": chmod 600 " + path;
  } else {
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A failed read leaves the key empty, which ends in the length message. Line ends go before
    // counting: 16 characters and a newline pass, 15 and a newline do not.
    if (got > 0) key.assign(buffer, static_cast<size_t>(got));
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (key.size() < kLeagueKeyMinimum)
      read.problem = "the league key " + path + " is shorter than " + std::to_string(kLeagueKeyMinimum) + " bytes";
  }
  close(fd);
  if (read.problem.empty()) read.key = std::move(key);
  return read;
}

std::optional<LeagueSetUp> CheckLeagueSetUp(const std::string& directory) {
  LeagueSettingsRead read = ReadLeagueSettings(directory);
  if (!read.joined) return std::nullopt;
  if (!read.settings) return LeagueSetUp{false, read.problem + "; the league's safe stays closed until it is mended"};
  const LeagueSettings& settings = *read.settings;
  LeagueKeyRead key = ReadLeagueKey(settings, directory);
  if (!key.key) return LeagueSetUp{false, key.problem + "; hourhoard-admin league refuses to run without it"};
  // Pointers to the members, not copies, so that the message can tell by address which of the two
  // failed, even when both paths are equal.
  for (const std::string* mailer : {&settings.outbound, &settings.inbound}) {
    struct stat status {};
    if (stat(mailer->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || access(mailer->c_str(), W_OK) != 0)
      return LeagueSetUp{false, "the mailer's directory " + *mailer + " is not a directory this user may write: " +
                                    "make it, or give the mailer's " + (mailer == &settings.outbound ? "outbound" : "inbound")};
  }
  std::string role = LeagueHub(settings) ? "the hub, with " + std::to_string(settings.members.size()) + " member(s)"
                                         : "a member, hub " + FtnAddressText(settings.hub);
  return LeagueSetUp{true, "\"" + settings.name + "\" as " + FtnAddressText(settings.self) + ", " + role};
}
