/*
 * Keeps the login secret in a file and offers the random and comparison helpers that go with it.
 * LoadOrMakeSecret reads an existing file through ReadSecret, which checks owner and mode before
 * it returns the content, or has MakeSecret create one from RandomHex. When two starts race, the
 * loser goes back to ReadSecret, so both end up with the same secret.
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

// Exactly 64 lower-case digits, as RandomHex writes them; upper case is refused.
bool IsHexSecret(const std::string& text) {
  if (text.size() != 2 * kSecretBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

SecretLoading ReadSecret(const std::string& path) {
  SecretLoading loading;
  // O_NOFOLLOW makes the open fail when the path itself is a symbolic link. The checks below use
  // the open descriptor, so the file checked is the file read.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {"", false, Problem(path, SystemErrorText(errno))};
  struct stat info {};
  // Room for 64 digits, the line feed and one byte more, so that a longer file shows up as too
  // long instead of being cut to fit.
  std::string text(2 * kSecretBytes + 2, '\0');
  ssize_t got = fstat(fd, &info) == 0 ? read(fd, text.data(), text.size()) : -1;
  // Saved because close() may overwrite errno.
  int error = errno;
  close(fd);
  if (got < 0) return {"", false, Problem(path, SystemErrorText(error))};
  if (!S_ISREG(info.st_mode)) return {"", false, Problem(path, "not a regular file")};
  if (info.st_uid != geteuid())
    return {"", false, Problem(path, "belongs to another user (uid " + std::to_string(info.st_uid) + ")")};
  // Any right for group or others counts, not just reading: mode 0640 leaves 040 and is refused.
  if ((info.st_mode & 077) != 0)
    return {"", false, Problem(path, "group or others may read it; make it mode 0600 (chmod 600) or delete it")};
  text.resize(static_cast<size_t>(got));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!IsHexSecret(text)) return {"", false, Problem(path, "does not hold a secret; delete it to make a new one")};
  loading.secret = text;
  return loading;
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
  // Synced before the file gets its final name, so that the name does not appear ahead of the
  // content.
  bool written = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 fsync(fd) == 0;
  int error = errno;
  close(fd);
  // link() fails with EEXIST where rename() would replace the file, so a secret already in use is
  // never overwritten. The temporary name goes in either case.
  int linked = written ? link(temporary.c_str(), path.c_str()) : -1;
  if (linked != 0 && written) error = errno;
  unlink(temporary.c_str());
  if (linked != 0 && error == EEXIST) return ReadSecret(path);  // another start made it first
  if (linked != 0) return {"", false, Problem(path, SystemErrorText(error))};
  return {secret, true, ""};
}

}  // namespace

std::string SecretPath(const std::string& runDirectory) {
  fs::path run = fs::absolute(runDirectory).lexically_normal();
  // "/bbs/run/" has no last name part; its parent is "/bbs/run", which gives
  // "/bbs/run.web-secret".
  if (!run.has_filename()) run = run.parent_path();  // "run/" names "run"
  return run.string() + ".web-secret";
}

SecretLoading LoadOrMakeSecret(const std::string& path) {
  struct stat info {};
  // lstat() sees a dangling link as existing, so it goes to ReadSecret and is refused. Other
  // errors take that way too and are reported by its open().
  if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return MakeSecret(path);
  return ReadSecret(path);
}

std::string RandomHex(size_t count) {
  std::string bytes(count, '\0');
  // getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so it is
  // repeated until all are there.
  for (size_t done = 0; done < count;) {
    ssize_t got = getrandom(bytes.data() + done, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return "";
    done += static_cast<size_t>(got);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += kDigits[c >> 4], hex += kDigits[c & 15];
  return hex;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;  // the length is no secret
  unsigned char differ = 0;
  // Differences are collected without leaving the loop early, which keeps the time independent of
  // the first wrong character.
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}
