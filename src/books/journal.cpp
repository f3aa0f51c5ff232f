/*
 * Turns journal entries into tab-separated lines and back, appends them to the journal, and reads
 * it forwards or from its end. An append takes the exclusive lock, writes the encoded line and
 * passes its offset to the index. Reading starts with a snapshot, which fixes a length under a
 * short lock; the scan then works without the lock up to that length and gives each line to
 * ParseJournalLine. Texts are escaped before they are joined and unescaped after the split, so a
 * tab or line end inside a name cannot break a line.
 */
#include "books/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "books/locked_file.h"
#include "books/open_intents.h"
#include "platform/dos_files.h"

namespace {

// The order is shared by three places: these names, the writes in EncodeJournalLine and the
// indexes in ParseJournalLine. Moving or adding a field means changing them all, and kFieldCount
// with them.
constexpr const char* kFieldNames = "time\tnode\tname\tevent\tamount\tsavings\tloan\ttimeAdjust\trecord\tdetail";
constexpr size_t kFieldCount = 10;
constexpr int kMaxRecordNumber = 32767;
constexpr const char* kHexDigits = "0123456789abcdef";

// An event left out of this table still parses, but as unknownEvent, so a new constant in
// journal_event needs its entry here too.
const char* const kKnownEvents[] = {
    journal_event::kNewAccount, journal_event::kDeposit,      journal_event::kWithdraw,
    journal_event::kBorrow,     journal_event::kPayBack,      journal_event::kSafeVisit,
    journal_event::kSafeTry,    journal_event::kSafeWon,      journal_event::kSafeNew,
    journal_event::kAdminSet,   journal_event::kAdminJackpot, journal_event::kAdminCombination,
    journal_event::kHandOver,   journal_event::kHandOverUndone, journal_event::kLeagueRound,
    journal_event::kLeagueRefused,
};

bool KnownEvent(std::string_view event) {
  for (const char* known : kKnownEvents)
    if (event == known) return true;
  return false;
}

// from_chars ignores the locale and takes no leading blank or plus sign. The number must also end
// where the text ends, so "12x" is refused.
bool ParseSingle(std::string_view text, float& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

// Gives -1 for anything but a hex digit. Both cases are read, although EscapeJournalText writes
// small letters.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields are views into `line` and live no longer than it does. An empty line counts as one
// empty field.
size_t SplitFields(std::string_view line, std::string_view (&fields)[kFieldCount]) {
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // Tested before the store, so an eleventh field is never written past the array; the caller
    // sees 11, which is not kFieldCount.
    if (count == kFieldCount) return count + 1;  // too many fields
    fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) return count;
    start = tab + 1;
  }
}

// Looks at the shape, not the calendar: month 99 would pass. The length test comes first because
// the indexes after it need 19 characters.
bool PlausibleTime(std::string_view time) {
  // Date and time as the journal writes them, with any offset after them.
  if (time.size() < 19 || time[4] != '-' || time[7] != '-' || time[10] != 'T' || time[13] != ':' ||
      time[16] != ':')
    return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (time[i] < '0' || time[i] > '9') return false;
  return true;
}

}  // namespace

std::string JournalPath(const std::string& directory) {
  const char* named = std::getenv(kJournalPathVariable);
  // A variable set to nothing counts as unset, so `path` is never empty and front() below has a
  // character to look at.
  std::string path = named != nullptr && *named != '\0' ? named : kJournalFileName;
  if (directory.empty() || path.front() == '/') return path;
  return directory + "/" + path;
}

std::string JournalTime(const ClockReading& local, long utcOffsetSeconds) {
  // The sign is written apart from the digits, so the division works on a positive number: -12600
  // seconds give 210 minutes, written as "-03:30".
  long offsetMinutes = (utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds) / 60;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.year, local.month, local.day,
                local.hour, local.minute, local.second, utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
                offsetMinutes % 60);
  return text;
}

std::string JournalNumber(float value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : "nan";
}

std::string JournalHeader() { return std::string(kJournalFormat) + "\t" + kFieldNames + "\n"; }

std::string EncodeJournalLine(const JournalEntry& entry) {
  std::string line;
  line.reserve(96);
  for (const std::string* text : {&entry.time, &entry.node, &entry.name, &entry.event}) {
    line += EscapeJournalText(*text);
    line += '\t';
  }
  for (float value : {entry.amount, entry.savings, entry.loan}) {
    line += JournalNumber(value);
    line += '\t';
  }
  // A lone "-" stands for no value; a negative adjustment such as "-5" has digits after it and
  // cannot be mistaken for it.
  line += entry.timeAdjust ? std::to_string(*entry.timeAdjust) : "-";
  line += '\t';
  line += std::to_string(entry.record);
  line += '\t';
  line += EscapeJournalText(entry.detail);
  line += '\n';
  return line;
}

// The kind stays foreign until the last check has passed. A refused line may already have numbers
// in its entry, so callers must look at the kind first.
JournalLine ParseJournalLine(std::string_view line) {
  JournalLine parsed;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The prefix stops before the version number, so a header of another version is still taken as a
  // header.
  if (line.starts_with("#hourhoard-journal ")) {
    parsed.kind = JournalLineKind::header;
    return parsed;
  }
  std::string_view fields[kFieldCount];
  if (SplitFields(line, fields) != kFieldCount || !PlausibleTime(fields[0]) || fields[3].empty()) return parsed;
  JournalEntry& entry = parsed.entry;
  int timeAdjust = 0;
  bool timeAdjustGiven = fields[7] != "-";
  if (!ParseSingle(fields[4], entry.amount) || !ParseSingle(fields[5], entry.savings) ||
      !ParseSingle(fields[6], entry.loan) || (timeAdjustGiven && !ParseInt(fields[7], timeAdjust)) ||
      !ParseInt(fields[8], entry.record) || entry.record < 0 || entry.record > kMaxRecordNumber)
    return parsed;
  if (timeAdjustGiven) entry.timeAdjust = timeAdjust;
  entry.time = fields[0];
  entry.node = UnescapeJournalText(fields[1]);
  entry.name = UnescapeJournalText(fields[2]);
  entry.event = UnescapeJournalText(fields[3]);
  entry.detail = UnescapeJournalText(fields[9]);
  parsed.kind = KnownEvent(entry.event) ? JournalLineKind::entry : JournalLineKind::unknownEvent;
  return parsed;
}

// Creates the journal or appends to it; both ways end by telling the index where the new bytes
// begin.
int AppendJournal(const std::string& path, const JournalEntry& entry, bool sync) {
  // A new journal comes into being with its header and first line at once.
  std::string resolved = ResolveDosPath(path);
  if (::access(resolved.c_str(), F_OK) != 0 && errno == ENOENT) {
    int created = CreateFileHolding(resolved, JournalHeader() + EncodeJournalLine(entry));
    if (created == 0) {
      LockedFile begun;
      if (OpenLockedExisting(begun, path)) IndexAppendedLine(path, begun.fd, 0);
    }
    // EEXIST means another process created the journal after the look above. Its file is then
    // appended to like an older one; any other result, success included, is final.
    if (created != EEXIST) return created;
  }
  LockedFile file;
  if (!OpenLockedForAppending(file, path)) return file.error;
  // Taken under the lock, this length is both the point a failed write is cut back to and the
  // offset given to the index.
  off_t length = LockedFileLength(file);
  if (length < 0) return file.error;
  std::string bytes;
  if (length == 0) {
    bytes = JournalHeader();
  } else {
    // A line torn by a crash or a full disk must not swallow this one.
    char last = '\n';
    // With a torn end at byte 500, the added line end sits at 500 and the entry starts at 501,
    // while the index is given 500.
    if (ReadLockedAt(file, length - 1, &last, 1) == 1 && last != '\n') bytes = "\n";
  }
  bytes += EncodeJournalLine(entry);
  if (!AppendLocked(file, bytes)) {
    // Kept before the truncation, which works on the same LockedFile and could replace the error
    // of the write.
    int error = file.error;
    // Part of a line would be read as a torn one, or join the next.
    TruncateLocked(file, length);
    return error;
  }
  if (sync && !SyncLocked(file)) return file.error;
  IndexAppendedLine(path, file.fd, length);
  return 0;
}

// The percent sign is escaped as well, so that reading reverses writing: "a%20b" is stored as
// "a%2520b" and comes back unchanged. The key is written as it is.
std::string DetailWord(std::string_view key, std::string_view value) {
  std::string word(key);
  word += '=';
  for (char c : value) {
    if (c == ' ') word += "%20";
    else if (c == '%') word += "%25";
    else word += c;
  }
  return word;
}

void AddDetail(std::string& detail, std::string_view key, std::string_view value) {
  if (!detail.empty()) detail += ' ';
  detail += DetailWord(key, value);
}

std::vector<std::string> DetailValues(std::string_view detail, std::string_view key) {
  std::vector<std::string> values;
  for (size_t start = 0; start <= detail.size();) {
    size_t end = detail.find(' ', start);
    if (end == std::string_view::npos) end = detail.size();
    std::string_view word = detail.substr(start, end - start);
    // The "=" must follow the key directly, so the key "to" does not match the word "total=5". A
    // word "to=" does match and yields an empty value.
    if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=') {
      std::string value;
      for (size_t i = key.size() + 1; i < word.size(); ++i) {
        // Decoded text is not looked at again: "%2520" gives "%" and then the plain characters
        // "20".
        if (word[i] == '%' && word.substr(i, 3) == "%20") value += ' ', i += 2;
        else if (word[i] == '%' && word.substr(i, 3) == "%25") value += '%', i += 2;
        else value += word[i];
      }
      values.push_back(value);
    }
    start = end + 1;
  }
  return values;
}

// A missing key and an empty value look the same here; a caller that must tell them apart needs
// DetailValues.
std::string DetailValue(std::string_view detail, std::string_view key) {
  std::vector<std::string> values = DetailValues(detail, key);
  return values.empty() ? std::string() : values.front();
}

JournalSnapshot::~JournalSnapshot() {
  if (fd >= 0) ::close(fd);
}

bool OpenJournalSnapshot(JournalSnapshot& snapshot, const std::string& path) {
  JournalRead& read = snapshot.read;
  if (path == "-") {
    // A duplicate is taken because the destructor closes the snapshot's descriptor, and standard
    // input itself should stay open.
    snapshot.fd = ::dup(STDIN_FILENO);
    read.ok = read.exists = snapshot.fd >= 0;
    read.error = read.ok ? 0 : errno;
    return read.ok;
  }
  LockedFile file;
  if (!OpenLockedForReading(file, path, 0, 0)) {
    // A missing journal returns false yet leaves ok true and exists false, so the return value
    // alone does not mean a failure.
    read.ok = file.error == ENOENT;
    read.error = read.ok ? 0 : file.error;
    return false;
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    read.error = errno;
    return false;
  }
  // A negative length makes ScanJournalBytes use read instead of pread, which a pipe or socket
  // does not support.
  snapshot.length = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? -1 : status.st_size;
  // Let go of the lock, keep the descriptor.
  struct flock unlock {};
  // The zeroed start and length make the unlock cover the whole file.
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  ::fcntl(file.fd, F_SETLK, &unlock);
  snapshot.fd = file.fd;
  // The descriptor now belongs to the snapshot alone; left in both, it could be closed under the
  // reader.
  file.fd = -1;
  read.ok = read.exists = true;
  return true;
}

int ScanJournalBytes(int fd, off_t from, off_t to,
                     const std::function<void(std::string_view line, bool torn, off_t end)>& visit) {
  constexpr size_t kChunk = 1 << 16;
  // No line the bank writes comes near this; garbage without line ends must
  // not fill the memory. Such a line is handed on cut, where it reads as no
  // journal line.
  constexpr size_t kLongestLine = 1 << 16;
  const std::string_view kCut = "\x01(a line too long to be the bank's)";
  std::string pending;  // a line begun in an earlier chunk
  bool cut = false;
  std::vector<char> chunk(kChunk);
  off_t at = from;
  // With a known end, pread is used and the descriptor's own position stays untouched. Otherwise
  // reading goes on from that position, moved first when `from` is above 0.
  bool seekable = to >= 0;
  if (!seekable && from > 0 && ::lseek(fd, from, SEEK_SET) < 0) return errno;
  for (;;) {
    size_t want = seekable ? static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kChunk), to - at)) : kChunk;
    if (want == 0) break;
    ssize_t got = seekable ? ::pread(fd, chunk.data(), want, at) : ::read(fd, chunk.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    std::string_view bytes(chunk.data(), static_cast<size_t>(got));
    off_t chunkStart = at;
    at += got;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
      // A chunk that starts at byte 65536 with a line end at index 9 gives 65546, where the next
      // line begins.
      off_t past = chunkStart + static_cast<off_t>(end) + 1;
      if (cut) {
        visit(kCut, false, past);
      } else if (pending.empty()) {
        // A line that lies within one chunk is handed on without a copy, so the view holds only
        // during the call. It is shorter than a chunk and needs no length check.
        visit(bytes.substr(start, end - start), false, past);
      } else {
        pending.append(bytes.substr(start, end - start));
        visit(pending.size() > kLongestLine ? kCut : std::string_view(pending), false, past);
      }
      pending.clear();
      cut = false;
    }
    if (!cut) pending.append(bytes.substr(start));
    // Checked after each chunk, so `pending` never grows past two chunks, 131072 bytes. Once `cut`
    // is set, bytes are dropped until the next line end, and the whole line is reported once as
    // kCut.
    if (pending.size() > kLongestLine) {
      cut = true;
      pending.clear();
    }
  }
  if (cut) visit(kCut, true, at);
  else if (!pending.empty()) visit(pending, true, at);
  return 0;
}

JournalRead ReadJournalSnapshot(JournalSnapshot& snapshot, const JournalVisit& visit, size_t numberBefore) {
  JournalRead read = snapshot.read;
  if (!read.ok || !read.exists) return read;
  // Headers and foreign lines are numbered too. With numberBefore 100 the first line is 101, while
  // `lines` counts this snapshot's alone.
  size_t number = numberBefore;
  int error = ScanJournalBytes(snapshot.fd, 0, snapshot.length, [&](std::string_view line, bool torn, off_t) {
    visit(++number, ParseJournalLine(line), torn);
  });
  read.lines = number - numberBefore;
  read.ok = error == 0;
  read.error = error;
  return read;
}

JournalRead ReadJournal(const std::string& path, const JournalVisit& visit) {
  JournalSnapshot snapshot;
  // The result can be ignored: snapshot.read carries the outcome, and ReadJournalSnapshot returns
  // it without reading if the open failed or there is no journal.
  OpenJournalSnapshot(snapshot, path);
  return ReadJournalSnapshot(snapshot, visit);
}

JournalRead ReadJournalBackwards(const std::string& path, const std::function<bool(const JournalLine& line)>& visit) {
  constexpr size_t kBlockBytes = 64 * 1024;
  JournalSnapshot snapshot;
  if (!OpenJournalSnapshot(snapshot, path) || snapshot.length < 0) return snapshot.read;
  JournalRead read = snapshot.read;
  off_t at = snapshot.length;
  std::string pending;  // the end of a line whose start is in an earlier block
  std::string block(kBlockBytes, '\0');
  bool last = true;  // the file's last line: nothing after a final line end
  while (at > 0) {
    size_t want = std::min<size_t>(block.size(), static_cast<size_t>(at));
    ssize_t got = ::pread(snapshot.fd, block.data(), want, at - static_cast<off_t>(want));
    // The snapshot's bytes should all be there, so a short read counts as a failure, with EIO when
    // the system gave no error of its own.
    if (got != static_cast<ssize_t>(want)) {
      read.ok = false;
      read.error = got < 0 ? errno : EIO;
      return read;
    }
    at -= static_cast<off_t>(want);
    pending.insert(0, block.data(), want);
    size_t first = pending.find('\n');
    if (first == std::string::npos) continue;  // all of it is one line's middle
    // Every line after the first line end is whole; the part before it may
    // go on in the block before.
    for (size_t end = pending.size(); end > first;) {
      // For "a\nb\nc\n" the empty piece after the last line end is skipped, then "c" and "b" are
      // visited. "a" stays in `pending`, as its start may lie in an earlier block. rfind always
      // finds something, since `end` is past `first`.
      size_t newline = pending.rfind('\n', end - 1);
      std::string_view line = std::string_view(pending).substr(newline + 1, end - newline - 1);
      if (!(last && line.empty()) && !visit(ParseJournalLine(line))) return read;
      last = false;
      end = newline;
    }
    pending.resize(first);
  }
  // What remains is the file's first line, which has no line end before it to set it off in the
  // loop.
  if (!pending.empty()) visit(ParseJournalLine(pending));
  return read;
}

std::string EscapeJournalText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // char may be signed; the unsigned value keeps bytes from 0x80 up out of the printable range
    // and makes the shift a valid index. Byte 0x82 becomes "\x82".
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      escaped += c;
      continue;
    }
    escaped += "\\x";
    escaped += kHexDigits[byte >> 4];
    escaped += kHexDigits[byte & 0x0F];
  }
  return escaped;
}

std::string UnescapeJournalText(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Four characters must remain for an escape. Since `i` then skips all of them, "\x5cx41"
    // yields the text "\x41" and is not decoded a second time to "A".
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
      continue;
    }
    bytes += text[i];
  }
  return bytes;
}
