#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/utc_offset.h"

namespace {

// Both slashes separate, and runs of them yield no empty parts: "a//b\c" gives a, b, c.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat rather than stat, so a link counts as existing even when it points nowhere.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case.
std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

// The path as written wins if it exists; otherwise each missing part is looked up without regard
// to case. With only /bbs/door.sys on disk, "C:\BBS\Door.Sys" loses its drive, fails as
// /BBS/Door.Sys, then becomes /bbs and /bbs/door.sys. A part that matches nothing stays as
// written, so a file yet to be created still gets a usable name.
std::string ResolveDosPath(const std::string& dosPath) {
  std::string path = dosPath;
  if (path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]))) path = path.substr(2);
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::string exact = path;
  for (char& c : exact) if (c == '\\') c = '/';
  if (exact.empty()) return exact;
  if (Exists(exact)) return exact;

  std::string result = absolute ? "/" : "";
  std::vector<std::string> parts = PathParts(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string dir = result.empty() ? "." : result;
    std::string candidate = result + part;
    if (part != "." && part != ".." && !Exists(candidate)) {
      if (auto match = FindIgnoringCase(dir, part)) candidate = result + *match;
    }
    result = candidate;
    if (i + 1 < parts.size()) result += "/";
  }
  return result;
}

// Negative when the file's time lies ahead of `now`; empty when the file cannot be examined.
std::optional<int64_t> DosFileAgeSeconds(const std::string& dosPath, const ClockReading& now) {
  struct stat info {};
  if (stat(ResolveDosPath(dosPath).c_str(), &info) != 0) return std::nullopt;
  return EpochSecondsOfLocal(now) - static_cast<int64_t>(info.st_mtime);
}

bool DosFileReadable(const std::string& dosPath) { return DosFileReadError(dosPath) == 0; }

int DosFileReadError(const std::string& dosPath) {
  if (dosPath.empty()) return ENOENT;
  std::string path = ResolveDosPath(dosPath);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  UniqueFd probe(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return probe.IsOpen() ? 0 : errno;
}

std::optional<std::string> ReadDosFile(const std::string& dosPath) {
  if (!DosFileReadable(dosPath)) return std::nullopt;
  UniqueFd file(open(ResolveDosPath(dosPath).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(file.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

DosFileReader::DosFileReader(const std::string& dosPath)
    : fd_(open(ResolveDosPath(dosPath).c_str(), O_RDONLY | O_CLOEXEC)) {}

bool DosFileReader::ReadPiece(std::string& piece, size_t size) {
  piece.resize(size);
  size_t filled = 0;
  while (filled < size) {
    ssize_t n = read(fd_.Get(), piece.data() + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  piece.resize(filled);
  return true;
}

// CR, LF and CR LF each end a line, and 1Ah ends the text. "A", CR LF, "B", LF, LF, "C", 1Ah, "D"
// gives A, B, an empty line and C. A line end at the very end adds no extra empty line.
std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;  // something since the last line end
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
    pending = true;
  }
  if (pending) lines.push_back(line);
  return lines;
}

std::optional<std::vector<std::string>> ReadDosTextLines(const std::string& dosPath) {
  auto bytes = ReadDosFile(dosPath);
  if (!bytes) return std::nullopt;
  return SplitTextLines(*bytes);
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied that OutOfSpace recognises.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A BBS may hand over a drop file the door may write in a directory it may
// not add to; losing the write-back would leave the minutes the bank moved
// uncharged, so the file is then rewritten where it is.
bool RewriteInPlace(const std::string& target, const std::string& bytes) {
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The file is opened without truncation and cut only after the write, so a shorter text leaves
  // no tail of the old one.
  bool ok = WriteAll(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
  // Some file systems report a failed write only at close.
  if (close(fd) != 0) ok = false;
  return ok;
}

bool OutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

namespace {

// The file a replacement is for: a BBS that links the drop file from
// elsewhere keeps its link, and the file it points to is the one replaced.
std::string ReplacedTarget(const std::string& dosPath) {
  std::string target = ResolveDosPath(dosPath);
  struct stat link;
  if (!target.empty() && lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // For a link that points nowhere realpath fails, and the link itself remains the target.
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }
  return target;
}

// Keeps the trailing slash, so DirectoryOf followed by NameOf gives the path back; empty for a
// bare name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The zero length left by the initialiser means to the end of the file, however far it grows. With
// F_GETLK nothing is locked: the kernel sets the type to F_UNLCK when no other process's lock
// stands in the way, and that is the true result.
bool LockWhole(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, command, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return command != F_GETLK || lock.l_type == F_UNLCK;
}

}  // namespace

std::string ContentDigest(std::string_view bytes) {
  // FNV-1a, 64 bits, and the length.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

bool StageDosFile(const std::string& dosPath, const std::string& bytes, StagedFile& staged) {
  staged = StagedFile{};
  staged.target = ReplacedTarget(dosPath);
  if (staged.target.empty()) {
    errno = ENOENT;
    return false;
  }
  // Absolute, so the intent that names it can be settled from any directory.
  if (staged.target.front() != '/') {
    if (char* here = getcwd(nullptr, 0)) {
      staged.target = std::string(here) + "/" + staged.target;
      free(here);
    }
  }
  staged.digest = ContentDigest(bytes);
  std::string temp = DirectoryOf(staged.target) + "." + NameOf(staged.target) + ".XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    int refused = errno;
    if (refused != EACCES && refused != EPERM && refused != ENAMETOOLONG && !OutOfSpace(refused)) return false;
    // The old file's blocks still hold a file of about the same size.
    if (!Exists(staged.target)) {
      errno = refused;
      return false;
    }
    staged.bytes = bytes;
    return true;
  }
  staged.temp = pattern.data();
  staged.fd = fd;
  struct stat old;
  fchmod(fd, stat(staged.target.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644);
  if (LockWhole(fd, F_WRLCK, F_SETLK) && WriteAll(fd, bytes) && fsync(fd) == 0) return true;
  int failure = errno;
  bool roomless = OutOfSpace(failure);
  DiscardStagedFile(staged);
  if (roomless && Exists(staged.target)) {
    staged.bytes = bytes;
    return true;
  }
  errno = failure;
  return false;
}

bool CommitStagedFile(const StagedFile& staged) {
  if (staged.temp.empty()) return RewriteInPlace(staged.target, staged.bytes);
  return rename(staged.temp.c_str(), staged.target.c_str()) == 0;
}

void DiscardStagedFile(StagedFile& staged) {
  if (!staged.temp.empty()) unlink(staged.temp.c_str());
  staged.temp.clear();
  ReleaseStagedFile(staged);
}

void ReleaseStagedFile(StagedFile& staged) {
  if (staged.fd >= 0) close(staged.fd);
  staged.fd = -1;
}

bool StagedFileHeld(const std::string& temp) {
  UniqueFd file(open(temp.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.IsOpen()) return errno != ENOENT;  // a file the door may not open is not the door's to judge
  return !LockWhole(file.Get(), F_WRLCK, F_GETLK);
}

int CreateFileHolding(const std::string& path, const std::string& bytes) {
  std::string temp = DirectoryOf(path) + "." + NameOf(path) + ".XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  UniqueFd file(mkstemp(pattern.data()));
  if (!file.IsOpen()) return errno;
  int error = 0;
  if (fchmod(file.Get(), 0644) != 0 || !WriteAll(file.Get(), bytes) || fsync(file.Get()) != 0)
    error = errno != 0 ? errno : EIO;
  if (file.Close() != 0 && error == 0) error = errno;
  if (error == 0 && link(pattern.data(), path.c_str()) != 0) error = errno;
  unlink(pattern.data());
  return error;
}

std::string AbsolutePathFrom(const std::string& path, const std::string& base) {
  for (const std::string& part : PathParts(path))
    if (part == "." || part == "..") return "";
  if (!path.empty() && path.front() == '/') return path;
  char* real = realpath(base.empty() ? "." : base.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string absolute = real;
  free(real);
  return absolute + (absolute.back() == '/' ? "" : "/") + path;
}

bool TemporaryNameOf(const std::string& target, const std::string& temp) {
  if (target.empty() || target.front() != '/' || DirectoryOf(temp) != DirectoryOf(target)) return false;
  std::string prefix = "." + NameOf(target) + ".";
  std::string name = NameOf(temp);
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  // No "." or ".." in the directory: the name must mean what it says.
  for (const std::string& part : PathParts(DirectoryOf(target)))
    if (part == "." || part == "..") return false;
  return true;
}

long FileOwner(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_uid) : -1;
}

OwnFile LookAtOwnFile(const std::string& path, long owner) {
  OwnFile file;
  uid_t user = owner < 0 ? geteuid() : static_cast<uid_t>(owner);
  struct stat named;
  if (lstat(path.c_str(), &named) != 0) {
    if (errno != ENOENT) file.look = OwnFileLook::unreadable, file.error = errno;
    return file;
  }
  file.look = OwnFileLook::notOwn;
  if (!S_ISREG(named.st_mode) || named.st_uid != user || named.st_nlink != 1) return file;
  UniqueFd opened(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat status;
  if (!opened.IsOpen() || fstat(opened.Get(), &status) != 0) {
    file.look = OwnFileLook::unreadable;
    file.error = errno;
    return file;
  }
  // The file looked at is the one opened.
  if (status.st_dev != named.st_dev || status.st_ino != named.st_ino) return file;
  std::string bytes;
  char piece[65536];
  for (;;) {
    ssize_t got = read(opened.Get(), piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.look = OwnFileLook::unreadable;
      file.error = errno;
      return file;
    }
    if (got == 0) break;
    bytes.append(piece, static_cast<size_t>(got));
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool held = fcntl(opened.Get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  file.look = held ? OwnFileLook::ownHeld : OwnFileLook::own;
  file.digest = ContentDigest(bytes);
  return file;
}

std::vector<std::string> AbandonedTemporaries(const std::string& dosPath) {
  std::vector<std::string> found;
  std::string target = ReplacedTarget(dosPath);
  if (target.empty()) return found;
  std::string dir = DirectoryOf(target);
  std::string prefix = "." + NameOf(target) + ".";
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Six is the length mkstemp fills in: for door.sys the prefix is 10 characters, so only names
    // of 16 qualify.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!StagedFileHeld(dir + name)) found.push_back(dir + name);
  }
  closedir(d);
  return found;
}

bool WriteDosFileAtomically(const std::string& dosPath, const std::string& bytes) {
  StagedFile staged;
  if (!StageDosFile(dosPath, bytes, staged)) return false;
  bool inPlace = staged.temp.empty();
  bool ok = CommitStagedFile(staged);
  int failure = errno;
  if (ok) ReleaseStagedFile(staged);
  else DiscardStagedFile(staged);
  if (!ok && inPlace && (failure == ENOENT || failure == 0)) failure = EIO;
  errno = failure;
  return ok;
}

// The last line gets its CR LF too, and no lines give an empty text.
std::string JoinCrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
