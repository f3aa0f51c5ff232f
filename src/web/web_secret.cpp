/*
 * Keeps the console's private files: it reads or makes the login secret, and reads and replaces
 * small files only their owner may use. LoadOrMakeSecret sends an existing path to ReadSecret and
 * an absent one to MakeSecret, and both report through a SecretLoading. New content is written to
 * a temporary file beside the target and then given its name, so a reader finds a whole file or
 * none. No state is kept between calls, but umask is changed for a moment, and that applies to the
 * whole process.
 */
#include "web/web_secret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/system_log.h"

namespace {

namespace fs = std::filesystem;

std::string Problem(const std::string& path, const std::string& reason) { return path + ": " + reason; }

// Exactly 64 digits, lower case only, which is the form RandomHex writes.
bool IsHexSecret(const std::string& text) {
  if (text.size() != 2 * kSecretBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

SecretLoading ReadSecret(const std::string& path) {
  // 66 bytes leave room for the 64 digits and a line end. Only one '\n' is dropped, so a file
  // ending in "\r\n" can be read but is then refused as no secret.
  PrivateFileReading file = ReadPrivateFile(path, 2 * kSecretBytes + 2);
  if (!file.problem.empty()) return {"", false, file.problem};
  std::string text = file.text;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!IsHexSecret(text)) return {"", false, Problem(path, "does not hold a secret; delete it to make a new one")};
  return {text, false, ""};
}

// Writes the secret to a private temporary file and links it into place, so
// the file never exists half-written or with looser rights.
SecretLoading MakeSecret(const std::string& path) {
  std::string secret = RandomHex(kSecretBytes);
  if (secret.empty()) return {"", false, Problem(path, "no random bits: " + SystemErrorText(errno))};
  std::string temporary = path + ".XXXXXX";
  mode_t oldMask = umask(0077);
  int fd = mkstemp(temporary.data());
  umask(oldMask);
  if (fd < 0) return {"", false, Problem(path, SystemErrorText(errno))};
  std::string text = secret + "\n";
  bool written = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 fsync(fd) == 0;
  // Kept now, because close and unlink may change errno.
  int error = errno;
  close(fd);
  // link fails when the name exists, where rename would replace it. Of two consoles starting
  // together, one makes the file and the other gets EEXIST and reads that secret, so both end up
  // with the same one.
  int linked = written ? link(temporary.c_str(), path.c_str()) : -1;
  if (linked != 0 && written) error = errno;
  unlink(temporary.c_str());
  if (linked != 0 && error == EEXIST) return ReadSecret(path);  // another start made it first
  if (linked != 0) return {"", false, Problem(path, SystemErrorText(error))};
  return {secret, true, ""};
}

}  // namespace

PrivateFileReading ReadPrivateFile(const std::string& path, size_t mostBytes) {
  // Never follows a link, and a FIFO or a device cannot make the open or
  // the read wait: anything but a regular file is refused before reading.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {"", Problem(path, SystemErrorText(errno))};
  struct stat info {};
  // Asks about the opened file, not the path, so what is checked is what is read even if the name
  // is given to another file meanwhile.
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    return {"", Problem(path, SystemErrorText(error))};
  }
  std::string refusal;
  if (!S_ISREG(info.st_mode)) refusal = "not a regular file";
  else if (info.st_uid != geteuid()) refusal = "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  else if ((info.st_mode & 077) != 0)
    refusal = "group or others may read it; make it mode 0600 (chmod 600) or delete it";
  else if (static_cast<size_t>(info.st_size) > mostBytes) refusal = "is larger than it can be; delete it";
  if (!refusal.empty()) {
    close(fd);
    return {"", Problem(path, refusal)};
  }
  // One byte more than allowed, so a file that grew after fstat shows itself: with a limit of 66,
  // reading 67 bytes is refused below.
  std::string text(mostBytes + 1, '\0');
  size_t have = 0;
  while (have < text.size()) {
    ssize_t got = read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      return {"", Problem(path, SystemErrorText(error))};
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  close(fd);
  if (have > mostBytes) return {"", Problem(path, "is larger than it can be; delete it")};
  text.resize(have);
  return {text, ""};
}

std::string ReplacePrivateFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".XXXXXX";
  mode_t oldMask = umask(0077);
  // The temporary is in the target's own directory, as rename cannot move a file to another file
  // system.
  int fd = mkstemp(temporary.data());
  umask(oldMask);
  if (fd < 0) return Problem(path, SystemErrorText(errno));
  bool written = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int error = errno;
  close(fd);
  // Unlike link in MakeSecret, this is meant to replace the old file. On failure the old one stays
  // and the temporary is removed.
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return "";
  if (written) error = errno;
  unlink(temporary.c_str());
  return Problem(path, SystemErrorText(error));
}

std::string SecretPath(const std::string& runDirectory) {
  // Made absolute and normal first: from /srv/door, "run/" and "./run" both give
  // /srv/door/run.web-secret. Without dropping the trailing slash the file would land inside the
  // run directory.
  fs::path run = fs::absolute(runDirectory).lexically_normal();
  if (!run.has_filename()) run = run.parent_path();  // "run/" names "run"
  return run.string() + ".web-secret";
}

std::string SessionsPath(const std::string& runDirectory) {
  std::string secret = SecretPath(runDirectory);
  return secret.substr(0, secret.size() - std::string(".web-secret").size()) + ".web-sessions";
}

SecretLoading LoadOrMakeSecret(const std::string& path) {
  struct stat info {};
  // lstat sees a link itself, so even a dangling one counts as present and ReadSecret refuses it.
  // Only ENOENT makes a new secret; any other error goes to ReadSecret, whose open reports it.
  if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return MakeSecret(path);
  return ReadSecret(path);
}

// Gives two digits a byte, so 32 bytes become 64 characters. getrandom may return fewer bytes than
// asked or be interrupted, hence the loop.
std::string RandomHex(size_t count) {
  std::string bytes(count, '\0');
  for (size_t done = 0; done < count;) {
    ssize_t got = getrandom(bytes.data() + done, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return "";
    done += static_cast<size_t>(got);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The high half comes first: 0xA7 becomes "a7". The unsigned type keeps the index from going
  // negative.
  for (unsigned char c : bytes) hex += kDigits[c >> 4], hex += kDigits[c & 15];
  return hex;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;  // the length is no secret
  unsigned char differ = 0;
  // Goes through all bytes and only collects the differences; leaving at the first one would let
  // the time taken show how much of a guess is right.
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}
