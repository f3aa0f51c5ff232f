// The console's secret: 256 random bits, made at the first start in a file
// of mode 0600 beside the run directory, owned by the user the console runs
// as. Whoever holds it can log in, so it is never logged; only the login
// link, printed to the sysop's terminal, carries it.
#pragma once

#include <string>
#include <string_view>

constexpr size_t kSecretBytes = 32;

// RUNDIR.web-secret, beside the run directory (not in it: the doors own that).
std::string SecretPath(const std::string& runDirectory);

// RUNDIR.web-sessions, beside the secret with the same rules: the
// sessions that outlive a restart of the console.
std::string SessionsPath(const std::string& runDirectory);

struct PrivateFileReading {
  std::string text;
  std::string problem;  // "path: reason"
};
// Reads a file only when it is a regular file of this user that group and
// others may not read, of at most `mostBytes`; a link, a FIFO or a device
// is refused without waiting on it.
PrivateFileReading ReadPrivateFile(const std::string& path, size_t mostBytes);
// Writes `text` to a private temporary and renames it into place; "" when
// done, else "path: reason".
std::string ReplacePrivateFile(const std::string& path, const std::string& text);

struct SecretLoading {
  std::string secret;   // hex; empty when there is none
  bool created = false;
  std::string problem;  // "path: reason"
};

// Reads the secret, or makes it when the file does not exist. A file that
// is not a regular file, belongs to someone else, or that group or others
// may read is refused rather than trusted.
SecretLoading LoadOrMakeSecret(const std::string& path);

// `count` bytes from the kernel's random source, as hex; empty on failure.
std::string RandomHex(size_t count);

// Compares in time that does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);
