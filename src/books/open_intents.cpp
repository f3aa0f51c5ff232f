/*
 * Keeps a small checksummed index of the hand-over lines in a journal that are still open or
 * undone. FindOpenIntents loads it, checks it against the journal, reads the lines it lacks and
 * stores it again if anything changed. IndexAppendedLine takes in what was just appended, and
 * ForgetUndoneIntents drops finished undone entries. They share IndexState, which Load fills
 * through Parse, ReadOn advances line by line through TakeLine, and Store writes out through
 * Encode. The fingerprint must be taken anew whenever the covered length moves, before Store.
 */
#include "books/open_intents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>

#include "books/journal.h"
#include "books/locked_file.h"
#include "platform/dos_files.h"

namespace {

constexpr const char* kIndexFormat = "#hourhoard-open-intents 1";
constexpr const char* kIndexEnd = "#end";
constexpr size_t kFingerprintBytes = 32;
// Load treats an index past this size as damaged, which bounds the memory a wrong file can take.
constexpr size_t kLargestIndex = 1 << 20;
// Lines past this much are read with the journal's lock let go.
constexpr off_t kReadUnderLock = 1 << 20;

struct IndexState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t length = 0;  // covered: always a line's end
  size_t lines = 0;
  std::string fingerprint;  // hex of the bytes just before `length`
  std::vector<IndexedIntent> intents;
};

enum class IndexLook { intact, missing, damaged };

uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash
    // where char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

// The whole field must be a number: "12x" and an empty field fail. A minus sign passes for signed
// types only, so an offset of -1 can be read back, while a line number of -1 is refused.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The first `count` tab-separated fields, and the rest of the line after them.
bool SplitLeading(std::string_view line, size_t count, std::vector<std::string_view>& fields, std::string_view& rest) {
  fields.clear();
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return false;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  rest = line.substr(start);
  return true;
}

// The header has five fields and the fingerprint, then comes one line for each intent, with the
// journal text last because it may hold tabs. The checksum covers everything up to and including
// the line end before the end line; Parse must cut the body at the same place.
std::string Encode(const IndexState& state) {
  std::string text = std::string(kIndexFormat) + "\t" + std::to_string(state.device) + "\t" +
                     std::to_string(state.inode) + "\t" + std::to_string(state.length) + "\t" +
                     std::to_string(state.lines) + "\t" + state.fingerprint + "\n";
  for (const IndexedIntent& intent : state.intents)
    text += std::string(intent.undone ? "undone" : "open") + "\t" + std::to_string(intent.line) + "\t" +
            std::to_string(intent.offset) + "\t" + intent.text + "\n";
  char sum[24];
  auto [end, error] = std::to_chars(sum, sum + sizeof sum, Checksum(text), 16);
  (void)error;
  return text + kIndexEnd + "\t" + std::string(sum, end) + "\n";
}

// Nothing in the body is read before the checksum matches. On a damaged result `state` may be
// partly filled, so callers must not use it.
IndexLook Parse(std::string_view bytes, IndexState& state) {
  // Searches from the back, so bytes left behind by a longer old index count too: either they
  // follow the checksum and spoil its number, or they bring an old end line whose checksum has to
  // match the mixed body.
  size_t endLine = bytes.rfind(std::string("\n") + kIndexEnd + "\t");
  if (endLine == std::string_view::npos || bytes.empty() || bytes.back() != '\n') return IndexLook::damaged;
  std::string_view body = bytes.substr(0, endLine + 1);
  // Skips the line end, the end mark and its tab; what is left is the checksum and the final line
  // end, removed next.
  std::string_view sumText = bytes.substr(endLine + 1 + std::string_view(kIndexEnd).size() + 1);
  sumText.remove_suffix(1);
  uint64_t sum = 0;
  auto [end, error] = std::from_chars(sumText.data(), sumText.data() + sumText.size(), sum, 16);
  if (error != std::errc() || end != sumText.data() + sumText.size() || sum != Checksum(body)) return IndexLook::damaged;
  std::vector<std::string_view> fields;
  std::string_view rest;
  size_t lineEnd = body.find('\n');
  std::string_view header = body.substr(0, lineEnd);
  if (!SplitLeading(header, 5, fields, rest) || fields[0] != kIndexFormat || !ParseNumber(fields[1], state.device) ||
      !ParseNumber(fields[2], state.inode) || !ParseNumber(fields[3], state.length) ||
      !ParseNumber(fields[4], state.lines))
    return IndexLook::damaged;
  state.fingerprint = std::string(rest);
  for (size_t start = lineEnd + 1; start < body.size();) {
    size_t stop = body.find('\n', start);
    std::string_view line = body.substr(start, stop - start);
    start = stop + 1;
    IndexedIntent intent;
    if (!SplitLeading(line, 3, fields, rest) || (fields[0] != "open" && fields[0] != "undone") ||
        !ParseNumber(fields[1], intent.line) || !ParseNumber(fields[2], intent.offset))
      return IndexLook::damaged;
    intent.undone = fields[0] == "undone";
    intent.text = std::string(rest);
    state.intents.push_back(intent);
  }
  return IndexLook::intact;
}

IndexLook Load(const std::string& path, IndexState& state) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only an absent file counts as missing. One that cannot be opened for another reason is handled
  // as damaged, and the journal is read instead.
  if (fd < 0) return errno == ENOENT ? IndexLook::missing : IndexLook::damaged;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the loop like the end of the file; a text cut short this way fails the
    // checks in Parse.
    if (got <= 0 || bytes.size() > kLargestIndex) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (bytes.size() > kLargestIndex) return IndexLook::damaged;
  return Parse(bytes, state);
}

// In place: a kill in between leaves bytes after the end line, which the
// checksum's place then tells.
void Store(const std::string& path, const IndexState& state, int journalFd) {
  std::string bytes = Encode(state);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The admin tool run as root must not leave the doors an index they
  // cannot write: it belongs to whoever owns the journal.
  struct stat journal {};
  struct stat index {};
  if (journalFd >= 0 && ::geteuid() == 0 && ::fstat(journalFd, &journal) == 0 && ::fstat(fd, &index) == 0 &&
      (index.st_uid != journal.st_uid || index.st_gid != journal.st_gid))
    (void)::fchown(fd, journal.st_uid, journal.st_gid);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  // The old tail is cut only after all new bytes are in. With 300 bytes written over 500, the last
  // 200 old ones stay until this call.
  if (done == bytes.size()) (void)::ftruncate(fd, static_cast<off_t>(bytes.size()));
  ::close(fd);
}

// Hex of up to 32 bytes that end at `length`: for 100 it reads bytes 68 to 99, for 10 bytes 0 to
// 9, and for 0 it gives an empty string. A short read gives "?", which no hex text equals.
std::string FingerprintAt(int fd, off_t length) {
  size_t size = static_cast<size_t>(std::min<off_t>(length, static_cast<off_t>(kFingerprintBytes)));
  std::string bytes(size, '\0');
  ssize_t got = ::pread(fd, bytes.data(), size, length - static_cast<off_t>(size));
  if (got != static_cast<ssize_t>(size)) return "?";
  return Hex(bytes);
}

// One whole line of the journal, at `offset`, numbered `number`.
void TakeLine(IndexState& state, size_t number, off_t offset, std::string_view text) {
  JournalLine line = ParseJournalLine(text);
  if (line.kind != JournalLineKind::entry) return;
  const JournalEntry& entry = line.entry;
  if (entry.event == journal_event::kHandOver) {
    state.intents.push_back({number, offset, std::string(text), false});
    return;
  }
  std::string id = DetailValue(entry.detail, "handover");
  if (id.empty()) return;
  for (auto it = state.intents.begin(); it != state.intents.end(); ++it) {
    // An intent already undone is passed over, so a closing line acts on the first one still open
    // with its id.
    if (it->undone || DetailValue(ParseJournalLine(it->text).entry.detail, "id") != id) continue;
    if (entry.event == journal_event::kHandOverUndone) it->undone = true;
    else state.intents.erase(it);
    return;
  }
}

// Reads the journal from what `state` covers to `to`, taking its lines in.
// A torn last line is not covered: it may yet be closed and read whole.
int ReadOn(int fd, IndexState& state, off_t to) {
  size_t number = state.lines;
  off_t covered = state.length;
  int error = ScanJournalBytes(fd, state.length, to, [&](std::string_view text, bool torn, off_t end) {
    if (torn) return;
    ++number;
    // `end` lies just past the line end, hence the extra 1: a 40-byte line with `end` at 141
    // starts at 100.
    TakeLine(state, number, end - static_cast<off_t>(text.size()) - 1, text);
    covered = end;
  });
  state.lines = number;
  state.length = covered;
  return error;
}

// A zero start and length cover the whole file, however far it grows. F_UNLCK releases the lock by
// the same call.
bool LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_SETLKW, &lock) != 0)
    if (errno != EINTR) return false;
  return true;
}

off_t LengthOf(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? status.st_size : -1;
}

// Whether the index covers the start of this journal as it now stands.
std::string WhyNotInStep(IndexLook look, const IndexState& state, const struct stat& journal, int fd) {
  if (look == IndexLook::missing) return "the index of open intents is missing";
  if (look == IndexLook::damaged) return "the index of open intents is damaged";
  if (state.device != journal.st_dev || state.inode != journal.st_ino)
    return "the journal is another file than the index covers (rotated?)";
  if (state.length > journal.st_size) return "the journal is shorter than the index covers";
  if (FingerprintAt(fd, state.length) != state.fingerprint) return "the journal differs from what the index covers";
  return "";
}

}  // namespace

std::string OpenIntentsPath(const std::string& journalPath) {
  // The path is resolved first, so the split is at '/': "/data/bank.log" gives
  // "/data/.bank.log.open", and a bare "bank.log" gives ".bank.log.open".
  std::string resolved = ResolveDosPath(journalPath);
  size_t slash = resolved.rfind('/');
  std::string directory = slash == std::string::npos ? "" : resolved.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  return directory + "." + name + ".open";
}

OpenIntentsFound FindOpenIntents(const std::string& journalPath) {
  OpenIntentsFound found;
  std::string indexPath = OpenIntentsPath(journalPath);
  LockedFile journal;
  bool mayWrite = OpenLockedExisting(journal, journalPath);
  // A journal that may be read but not written is still searched, under a shared lock; the index
  // is then not stored.
  if (!mayWrite && (journal.error == EACCES || journal.error == EROFS || journal.error == EPERM)) {
    journal.error = 0;
    // The open may have worked and only the lock failed, and the next open overwrites fd.
    if (journal.fd >= 0) ::close(journal.fd), journal.fd = -1;
    if (!OpenLockedForReading(journal, journalPath, 0, 0)) {
      found.error = journal.error;
      found.path = journalPath;
      return found;
    }
  } else if (!mayWrite) {
    IndexState state;
    if (journal.error == ENOENT) {
      // Renamed away and not begun again: what was open in it still is.
      IndexLook look = Load(indexPath, state);
      if (look == IndexLook::intact) found.intents = state.intents;
      // No journal yet: nothing is open, and its first line finds an index to go on from.
      if (look == IndexLook::missing) Store(indexPath, IndexState{}, -1);
      return found;
    }
    found.error = journal.error;
    found.path = journalPath;
    return found;
  }
  struct stat status {};
  if (::fstat(journal.fd, &status) != 0) {
    found.error = errno;
    found.path = journalPath;
    return found;
  }
  IndexState state;
  IndexLook look = Load(indexPath, state);
  std::string why = WhyNotInStep(look, state, status, journal.fd);
  if (!why.empty()) {
    std::vector<IndexedIntent> carried;
    // Intents are carried over only from an intact index of another file. For the same file, the
    // full read finds them again, and carrying them would list them twice.
    if (look == IndexLook::intact && (state.device != status.st_dev || state.inode != status.st_ino))
      for (IndexedIntent& intent : state.intents) {
        intent.offset = -1;
        carried.push_back(intent);
      }
    state = IndexState{};
    state.device = status.st_dev;
    state.inode = status.st_ino;
    state.intents = carried;
    found.fullScanWhy = why;
  }
  bool changed = !why.empty();
  // For example, with 5 MiB not yet covered the first pass reads them unlocked; if 300 bytes were
  // appended meanwhile, the second pass reads those under the lock and ends the loop.
  for (;;) {
    off_t length = LengthOf(journal.fd);
    if (length < 0) {
      found.error = errno;
      found.path = journalPath;
      return found;
    }
    if (state.length >= length) break;
    changed = true;
    // A long stretch is read with the lock let go: what lies before the
    // length taken stays as it is. The rest is read under it.
    bool letGo = length - state.length > kReadUnderLock && LockWhole(journal.fd, F_UNLCK);
    off_t before = state.length;
    if (int error = ReadOn(journal.fd, state, length)) {
      found.error = error;
      found.path = journalPath;
      return found;
    }
    if (letGo && !LockWhole(journal.fd, mayWrite ? F_WRLCK : F_RDLCK)) {
      found.error = errno;
      found.path = journalPath;
      return found;
    }
    if (!letGo || state.length == before) break;  // a torn tail: nothing more to cover now
  }
  // Must follow the loop, as it belongs to the final covered length.
  state.fingerprint = FingerprintAt(journal.fd, state.length);
  if (changed && mayWrite) Store(indexPath, state, journal.fd);
  found.intents = state.intents;
  return found;
}

// Needs an index already there: a missing or damaged one is left for FindOpenIntents to build,
// because starting here would miss earlier open intents.
void IndexAppendedLine(const std::string& journalPath, int journalFd, off_t lengthBefore) {
  std::string indexPath = OpenIntentsPath(journalPath);
  IndexState state;
  if (Load(indexPath, state) != IndexLook::intact) return;
  struct stat status {};
  if (::fstat(journalFd, &status) != 0 || status.st_size <= lengthBefore) return;
  if (lengthBefore == 0) {
    // A journal begun anew: the intents still open were open in the one
    // renamed away, and stay so.
    if (state.device == status.st_dev && state.inode == status.st_ino && state.length != 0) return;
    state.device = status.st_dev;
    state.inode = status.st_ino;
    state.length = 0;
    state.lines = 0;
    for (IndexedIntent& intent : state.intents) intent.offset = -1;
  } else if (state.device != status.st_dev || state.inode != status.st_ino || state.length != lengthBefore ||
             FingerprintAt(journalFd, lengthBefore) != state.fingerprint) {
    return;  // out of step: the next start reads what it lacks
  }
  // Stored only when every byte up to the journal's present end was covered; a torn tail leaves
  // the old index in place.
  if (ReadOn(journalFd, state, status.st_size) != 0 || state.length != status.st_size) return;
  state.fingerprint = FingerprintAt(journalFd, state.length);
  Store(indexPath, state, journalFd);
}

void ForgetUndoneIntents(const std::string& journalPath, const std::vector<size_t>& lines) {
  if (lines.empty()) return;
  LockedFile journal;
  if (!OpenLockedExisting(journal, journalPath)) return;
  std::string indexPath = OpenIntentsPath(journalPath);
  IndexState state;
  struct stat status {};
  if (Load(indexPath, state) != IndexLook::intact || ::fstat(journal.fd, &status) != 0 ||
      !WhyNotInStep(IndexLook::intact, state, status, journal.fd).empty())
    return;
  std::erase_if(state.intents, [&](const IndexedIntent& intent) {
    // Both tests are needed: a line number alone must not drop an intent that is still open.
    return intent.undone && std::find(lines.begin(), lines.end(), intent.line) != lines.end();
  });
  Store(indexPath, state, journal.fd);
}
