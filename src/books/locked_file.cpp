/*
 * Opens shared data files under fcntl locks and does the positioned reads, writes, appends and
 * truncation on them. The OpenLocked variants differ in open flags, range and lock type and meet
 * in OpenAndLock; TryLockByte goes its own way, with a lock tied to the open file. The remaining
 * functions use the descriptor kept in the LockedFile, so one of the opens must have succeeded
 * first. A failure leaves an errno value in file.error, and the destructor closes the descriptor.
 */
#include "books/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "door/error_log.h"
#include "platform/dos_files.h"

LockedFile::~LockedFile() {
  // Closing releases the lock as well.
  if (fd >= 0) ::close(fd);
}

namespace {

// Expects a LockedFile that is not open yet, since fd is overwritten. If the lock fails, fd stays
// open until the destructor closes it. The lock belongs to the process, so closing another
// descriptor of the same file in this process drops it.
bool OpenAndLock(LockedFile& file, const std::string& dosPath, int flags, off_t start, off_t length, bool shared) {
  std::string path = ResolveDosPath(dosPath);
  do {
    file.fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) {
    file.error = errno;
    return false;
  }
  struct flock lock {};
  lock.l_type = shared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  while (::fcntl(file.fd, F_SETLKW, &lock) != 0) {
    if (errno == EINTR) continue;
    file.error = errno;
    return false;
  }
  return true;
}

}  // namespace

bool OpenLocked(LockedFile& file, const std::string& dosPath, off_t start, off_t length, bool shared) {
  return OpenAndLock(file, dosPath, O_RDWR | O_CREAT, start, length, shared);
}

bool OpenLockedForReading(LockedFile& file, const std::string& dosPath, off_t start, off_t length) {
  // Shared, because fcntl refuses a write lock on a descriptor opened read-only.
  return OpenAndLock(file, dosPath, O_RDONLY, start, length, true);
}

bool OpenLockedForAppending(LockedFile& file, const std::string& dosPath) {
  return OpenAndLock(file, dosPath, O_RDWR | O_APPEND | O_CREAT, 0, 0, false);
}

bool OpenLockedExisting(LockedFile& file, const std::string& dosPath) {
  return OpenAndLock(file, dosPath, O_RDWR, 0, 0, false);
}

bool SyncLocked(LockedFile& file) {
  if (::fdatasync(file.fd) == 0) return true;
  file.error = errno;
  return false;
}

off_t LockedFileLength(LockedFile& file) {
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    file.error = errno;
    return -1;
  }
  return status.st_size;
}

ssize_t ReadLockedAt(LockedFile& file, off_t offset, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(file.fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.error = errno;
      return -1;
    }
    // End of file gives a short count, not an error: 100 bytes asked of a 40-byte file return 40.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool WriteLockedAt(LockedFile& file, off_t offset, const char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::pwrite(file.fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    // A write that moves nothing is reported as a full disk instead of looping forever. Pieces
    // written before the failure stay in the file.
    if (put <= 0) {
      file.error = put < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}


bool AppendLocked(LockedFile& file, const std::string& bytes) {
  // One write, so a reader or another node never sees half a line between
  // two pieces; a short write is a failure, not something to finish later.
  ssize_t put;
  do {
    put = ::write(file.fd, bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);
  if (put == static_cast<ssize_t>(bytes.size())) return true;
  // After a short write, the bytes that did go out remain at the end of the file.
  file.error = put < 0 ? errno : ENOSPC;
  return false;
}

bool TruncateLocked(LockedFile& file, off_t length) {
  if (::ftruncate(file.fd, length) == 0) return true;
  file.error = errno;
  return false;
}

bool ReadWholeLocked(LockedFile& file, std::string& bytes) {
  off_t length = LockedFileLength(file);
  if (length < 0) return false;
  bytes.assign(static_cast<size_t>(length), '\0');
  ssize_t got = ReadLockedAt(file, 0, bytes.data(), bytes.size());
  if (got < 0) return false;
  // Cuts the zero filling if the read met the end of the file before the length taken above.
  bytes.resize(static_cast<size_t>(got));
  return true;
}

bool TryLockByte(LockedFile& file, const std::string& dosPath, off_t offset) {
  std::string path = ResolveDosPath(dosPath);
  do {
    file.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) {
    file.error = errno;
    return false;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  while (::fcntl(file.fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    // POSIX lets a held lock be reported by either errno; callers need to test for EAGAIN alone.
    file.error = errno == EACCES ? EAGAIN : errno;
    return false;
  }
  return true;
}
