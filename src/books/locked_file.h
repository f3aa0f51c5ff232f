// A data file shared by all nodes, opened for one operation and held under
// a POSIX record lock (fcntl) for as long as the operation runs.
#pragma once

#include <sys/types.h>

#include <string>

struct LockedFile {
  int fd = -1;
  int error = 0;  // errno of the failed open, lock, read or write
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();
};

// Opens the DOS path for reading and writing (created when missing) and
// waits for a lock of `length` bytes from `start` (0: to the end of the
// file); exclusive unless `shared`. False with file.error set on failure.
bool OpenLocked(LockedFile& file, const std::string& dosPath, off_t start, off_t length, bool shared);

// Opens an existing DOS path for reading only under a shared lock of
// `length` bytes from `start`; never creates it. False with file.error set.
bool OpenLockedForReading(LockedFile& file, const std::string& dosPath, off_t start, off_t length);

// Opens the DOS path for appending, and reading, (created when missing)
// under an exclusive lock of the whole file. False with file.error set.
bool OpenLockedForAppending(LockedFile& file, const std::string& dosPath);

// Opens an existing DOS path for reading and writing under an exclusive
// lock of the whole file; never creates it. False with file.error set.
bool OpenLockedExisting(LockedFile& file, const std::string& dosPath);

// Waits until what was written is on the disk; false on failure.
bool SyncLocked(LockedFile& file);

// Length of the open file in bytes, or -1.
off_t LockedFileLength(LockedFile& file);

// Reads up to `size` bytes at `offset`; the count read, or -1.
ssize_t ReadLockedAt(LockedFile& file, off_t offset, char* buffer, size_t size);

// Writes all `size` bytes at `offset`; false on failure.
bool WriteLockedAt(LockedFile& file, off_t offset, const char* buffer, size_t size);

// Appends `bytes` in one write (a file opened for appending); false, with
// file.error set, unless every byte went out.
bool AppendLocked(LockedFile& file, const std::string& bytes);

// Cuts or extends the file to `length` bytes; false on failure.
bool TruncateLocked(LockedFile& file, off_t length);

// The whole file's bytes; false on failure.
bool ReadWholeLocked(LockedFile& file, std::string& bytes);

// Opens the DOS path (created when missing) and takes an exclusive lock of
// one byte at `offset` without waiting. The lock belongs to this open file,
// not the process, so it holds against a second open in the same program
// too, and it goes with the descriptor: a door that dies lets it go. False
// with file.error set (EAGAIN when another holds the byte).
bool TryLockByte(LockedFile& file, const std::string& dosPath, off_t offset);
