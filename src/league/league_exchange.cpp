#include "league/league_exchange.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "books/locked_file.h"
#include "books/record_bytes.h"
#include "league/league_mail.h"
#include "platform/dos_files.h"

namespace {

std::string InDirectory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

std::string Reason(int error) { return std::strerror(error); }

// "1-100-2-0": an address as a file name may hold it.
std::string AddressTag(const FtnAddress& address) {
  return std::to_string(address.zone) + "-" + std::to_string(address.net) + "-" + std::to_string(address.node) +
         "-" + std::to_string(address.point);
}

// The mailer's flow file for `to` in a Bink-style outbound: net and node as
// four hex digits each, points in a .pnt directory of their own.
std::string FlowFileStem(const std::string& outbound, const FtnAddress& to) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "%04x%04x", static_cast<unsigned>(to.net), static_cast<unsigned>(to.node));
  if (to.point == 0) return outbound + "/" + stem;
  char point[16];
  std::snprintf(point, sizeof point, "0000%04x", static_cast<unsigned>(to.point));
  return outbound + "/" + stem + ".pnt/" + point;
}

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The file names in `directory` that end in `suffix` and start with
// `prefix`, sorted; only regular files, never a link.
std::vector<std::string> FilesIn(const std::string& directory, const std::string& prefix, const char* suffix) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    struct stat status {};
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= std::strlen(suffix)) continue;
    if (lstat((directory + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A file of the inbound's, read without following a link or waiting on a
// pipe; nothing with `problem` when it is no regular file or too large.
std::optional<std::string> ReadInboundFile(const std::string& path, std::string& problem) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    problem = "cannot be read: " + Reason(errno);
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  std::string bytes;
  if (!S_ISREG(status.st_mode)) problem = "is not a regular file";
  else if (static_cast<size_t>(status.st_size) > kLeagueFileLimit) problem = "is larger than a league file can be";
  for (char buffer[8192]; problem.empty();) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) problem = "cannot be read: " + Reason(errno);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > kLeagueFileLimit) problem = "is larger than a league file can be";
  }
  close(fd);
  if (!problem.empty()) return std::nullopt;
  return bytes;
}

void Journal(const LeagueRunContext& run, const char* event, float jackpot, const std::string& detail) {
  JournalEntry entry = run.stamp;
  entry.event = event;
  entry.amount = jackpot;
  entry.detail = detail;
  AppendJournal(JournalPath(run.directory), entry);
}

// Moves a refused file aside for the sysop and says why, in the report and the journal.
void Refuse(const LeagueRunContext& run, LeagueReport& report, const std::string& name, const std::string& why) {
  std::string refused = InDirectory(run.directory, kLeagueRefusedDirectory);
  std::string from = run.settings.inbound + "/" + name;
  std::string kept = refused + "/" + name;
  bool moved = MakeDirectories(refused) && rename(from.c_str(), kept.c_str()) == 0;
  if (!moved) {
    // Another file system: copied, then taken out of the inbound.
    std::string problem;
    std::optional<std::string> bytes = ReadInboundFile(from, problem);
    moved = bytes && WriteDosFileAtomically(kept, *bytes) && unlink(from.c_str()) == 0;
  }
  report.problems.push_back("refused " + from + ": " + why + (moved ? "; kept as " + kept : "; left where it is"));
  std::string detail = DetailWord("file", name);
  AddDetail(detail, "reason", why);
  Journal(run, journal_event::kLeagueRefused, 0, detail);
}

// Hands `bytes` to the mailer for `to`. A file still waiting for the mailer
// is brought up to date where it lies (it is attached already), so an
// outage never piles files up; else a new file is attached to the flow file.
bool Spool(const LeagueRunContext& run, LeagueReport& report, const FtnAddress& to, const std::string& bytes,
           bool hold) {
  std::string spool = InDirectory(run.directory, kLeagueSpoolDirectory);
  if (!MakeDirectories(spool)) {
    report.problems.push_back("cannot make " + spool + ": " + Reason(errno));
    return false;
  }
  std::string prefix = "to-" + AddressTag(to) + "-";
  std::vector<std::string> waiting = FilesIn(spool, prefix, kLeagueFileSuffix);
  if (!waiting.empty()) {
    std::string path = spool + "/" + waiting.back();
    if (!WriteDosFileAtomically(path, bytes)) {
      report.problems.push_back("cannot write " + path + ": " + Reason(errno));
      return false;
    }
    report.done.push_back("brought the file waiting for " + FtnAddressText(to) + " up to date");
    return true;
  }
  std::random_device random;
  char unique[16];
  std::snprintf(unique, sizeof unique, "%08x", static_cast<unsigned>(random()));
  std::string path = spool + "/" + prefix + unique + kLeagueFileSuffix;
  // The mailer reads the flow file from its own directory.
  path = std::filesystem::absolute(path).lexically_normal().string();
  std::string stem = FlowFileStem(run.settings.outbound, to);
  std::string busy = stem + ".bsy";
  std::string flow = stem + (hold ? ".hlo" : ".flo");
  if (to.point != 0) MakeDirectories(stem.substr(0, stem.rfind('/')));
  // The mailer's busy flag keeps it off the flow file while a line is added.
  int busyFd = open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (busyFd < 0) {
    report.problems.push_back("the mailer is busy with " + FtnAddressText(to) + " (" + busy + "): " + Reason(errno) +
                              "; the next run tries again");
    return false;
  }
  close(busyFd);
  bool attached = false;
  int error = 0;
  if (WriteDosFileAtomically(path, bytes)) {
    int flowFd = open(flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    std::string line = "^" + path + "\n";
    attached = flowFd >= 0 && write(flowFd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    error = errno;
    if (flowFd >= 0) close(flowFd);
    if (!attached) unlink(path.c_str());
  } else {
    error = errno;
  }
  unlink(busy.c_str());
  if (!attached) {
    report.problems.push_back("cannot attach a file for " + FtnAddressText(to) + " to " + flow + ": " + Reason(error));
    return false;
  }
  report.done.push_back("handed the mailer a file for " + FtnAddressText(to) + " (" + flow + ")");
  return true;
}

// The league's files in the inbound, each read and checked: signed, of this
// league, addressed to this board, of `kind`, and from a board allowed to
// send it. Refused files are moved aside; `take` gets the others, whose
// file is removed once taken.
void TakeInbound(const LeagueRunContext& run, LeagueReport& report, LeagueMessageKind kind,
                 const std::function<bool(const FtnAddress&)>& mayComeFrom,
                 const std::function<std::string(const LeagueMessage&)>& take) {
  for (const std::string& name : FilesIn(run.settings.inbound, "", kLeagueFileSuffix)) {
    std::string path = run.settings.inbound + "/" + name;
    std::string problem;
    std::optional<std::string> bytes = ReadInboundFile(path, problem);
    LeagueMessageRead read;
    if (bytes) read = DecodeLeagueMessage(*bytes, run.key);
    if (!bytes) read.refusal = problem;
    const std::optional<LeagueMessage>& message = read.message;
    if (message && message->league != run.settings.name) read.refusal = "of another league";
    else if (message && message->to != run.settings.self)
      read.refusal = "addressed to " + FtnAddressText(message->to) + ", not this board";
    else if (message && message->kind != kind) read.refusal = "not a kind of file this board takes";
    else if (message && !mayComeFrom(message->from))
      read.refusal = "from " + FtnAddressText(message->from) + ", which may not send this board league files";
    if (read.refusal.empty() && message) read.refusal = take(*message);
    if (!read.refusal.empty()) {
      Refuse(run, report, name, read.refusal);
      continue;
    }
    unlink(path.c_str());
    report.done.push_back("took " + path + " from " + FtnAddressText(message->from));
  }
}

// The safe.dat of the board brought to its book, journalled when it moved.
// The book is read under the safe's lock: every door changes the book only
// while it holds that lock, so what is shown is the book as it stands.
void SyncSafe(const LeagueRunContext& run, LeagueReport& report) {
  uint32_t round = 0;
  UpdateSafe(InDirectory(run.directory, kSafeFileName), [&](SafeRecord& safe, bool) {
    std::string problem;
    std::optional<LeagueMemberBook> book = ReadLeagueBook(run.directory, problem);
    if (!book) return report.problems.push_back(problem), false;
    SafeRecord before = safe;
    ShowLeagueInSafe(*book, safe);
    round = book->heard.round;
    return !(safe == before);
  }, [&](int16_t, const SafeRecord& written) {
    std::string detail = "jackpot=" + JournalNumber(written.jackpot);
    AddDetail(detail, "round", std::to_string(round));
    Journal(run, journal_event::kLeagueRound, written.jackpot, detail);
    report.done.push_back("safe.dat shows round " + std::to_string(round) + " with " +
                          JournalNumber(written.jackpot) + " minutes");
    return 0;
  });
}

LeagueMessage MessageTo(const LeagueRunContext& run, const FtnAddress& to, LeagueMessageKind kind) {
  return LeagueMessage{.league = run.settings.name, .from = run.settings.self, .to = to, .kind = kind};
}

// The hub's book under the board's lock.
bool UpdateHubBook(const LeagueRunContext& run, LeagueReport& report,
                   const std::function<std::string(LeagueHubBook&)>& change) {
  LockedFile lock;
  if (!OpenLocked(lock, InDirectory(run.directory, kLeagueLockFileName), 0, 1, false)) {
    report.problems.push_back("cannot lock the league's books: " + Reason(lock.error));
    return false;
  }
  std::string path = InDirectory(run.directory, kLeagueHubFileName);
  std::optional<std::string> bytes = ReadDosFile(path);
  std::optional<LeagueHubBook> hub = bytes ? DecodeLeagueHubBook(*bytes) : NewLeagueHub(run.draw());
  if (!hub) {
    report.problems.push_back(path + " is damaged: the hub stops until the sysop mends it (nothing was changed)");
    return false;
  }
  std::string refusal = change(*hub);
  if (!refusal.empty()) return false;
  if (!WriteDosFileAtomically(path, EncodeLeagueHubBook(*hub))) {
    report.problems.push_back("cannot write " + path + ": " + Reason(errno));
    return false;
  }
  return true;
}

}  // namespace

LeagueReport SendLeagueEvents(const LeagueRunContext& run) {
  LeagueReport report;
  std::string problem;
  std::optional<LeagueMemberBook> book = ReadLeagueBook(run.directory, problem);
  if (!book) return report.problems.push_back(problem), report;
  if (book->pending.empty()) return report.done.push_back("nothing to send: the hub has every event"), report;
  LeagueMessage message = MessageTo(run, run.settings.hub, LeagueMessageKind::events);
  message.events = book->pending;
  if (Spool(run, report, run.settings.hub, EncodeLeagueMessage(message, run.key), false))
    report.done.push_back("sent " + std::to_string(message.events.size()) + " event(s) to the hub");
  return report;
}

LeagueReport ReceiveLeagueStates(const LeagueRunContext& run) {
  LeagueReport report;
  bool took = false;
  TakeInbound(run, report, LeagueMessageKind::state,
              [&](const FtnAddress& from) { return from == run.settings.hub; },
              [&](const LeagueMessage& message) {
                std::string refusal;
                std::string problem;
                bool written = UpdateLeagueBook(run.directory, [&](LeagueMemberBook& book) {
                  LeagueStateTaken taken = TakeLeagueState(book, message.state);
                  refusal = taken.refusal;
                  took = took || taken.taken;
                  return taken.taken;
                }, problem);
                if (!written && refusal.empty()) report.problems.push_back(problem);
                return refusal;
              });
  if (took) SyncSafe(run, report);
  return report;
}

LeagueReport RunLeagueHub(const LeagueRunContext& run) {
  LeagueReport report;
  const LeagueSettings& settings = run.settings;
  auto isMember = [&](const FtnAddress& from) {
    return std::find(settings.members.begin(), settings.members.end(), from) != settings.members.end();
  };
  TakeInbound(run, report, LeagueMessageKind::events, isMember, [&](const LeagueMessage& message) {
    std::string refusal;
    UpdateHubBook(run, report, [&](LeagueHubBook& hub) {
      refusal = ApplyLeagueEvents(hub, message.from, message.events, run.today, run.draw).refusal;
      return refusal;
    });
    return refusal;
  });
  // The hub's own callers: its board's events are applied as a member's,
  // and it hears the round at once.
  std::string problem;
  LeagueHubBook state;
  bool ok = UpdateHubBook(run, report, [&](LeagueHubBook& hub) {
    std::optional<LeagueMemberBook> own = ReadLeagueBook(run.directory, problem);
    if (own) ApplyLeagueEvents(hub, settings.self, own->pending, run.today, run.draw);
    state = hub;
    return std::string();
  });
  if (!ok) return report;
  bool heard = UpdateLeagueBook(run.directory, [&](LeagueMemberBook& book) {
    return TakeLeagueState(book, LeagueStateFor(state, settings.self)).taken;
  }, problem);
  if (!heard) report.problems.push_back(problem);
  else SyncSafe(run, report);
  for (const FtnAddress& member : settings.members) {
    if (member == settings.self) continue;
    LeagueMessage message = MessageTo(run, member, LeagueMessageKind::state);
    message.state = LeagueStateFor(state, member);
    Spool(run, report, member, EncodeLeagueMessage(message, run.key), true);
  }
  return report;
}
