#include "dropfiles/fixed_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "door/door_context.h"
#include "door/error_log.h"
#include "platform/dos_files.h"
#include "platform/unique_fd.h"

namespace {

// Opens the file as a fixed-record open does: created when missing, never
// truncated. -1 with `error` set to the run-time error number on failure.
int OpenRecordFile(const std::string& dosPath, int access, int& error) {
  std::string path = ResolveDosPath(Trimmed(dosPath));
  if (path.empty()) {
    // Both values are set because the callers pass `error` to LogError as the run-time number and
    // errno to FileFailure for the reason.
    error = kErrFileNotFound;
    errno = ENOENT;
    return -1;
  }
  int fd;
  do fd = open(path.c_str(), access | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) error = ErrorNumberOfErrno(errno);
  return fd;
}

}  // namespace

uint8_t GetByte(const RecordBytes& record, size_t offset) { return offset < record.size() ? record[offset] : 0; }

int16_t GetInt16(const RecordBytes& record, size_t offset) {
  // The low byte comes first: 2C 01 reads as 300, and FF FF as -1.
  return static_cast<int16_t>(GetByte(record, offset) | GetByte(record, offset + 1) << 8);
}

int32_t GetInt32(const RecordBytes& record, size_t offset) {
  uint32_t value = 0;
  // Widened to unsigned before the shift, since a high byte of 80 hex or more would not fit a
  // signed int after moving up 24 bits.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(GetByte(record, offset + i)) << (8 * i);
  return static_cast<int32_t>(value);
}

std::string GetText(const RecordBytes& record, size_t offset, size_t width) {
  std::string text(width, '\0');
  for (size_t i = 0; i < width; ++i) text[i] = static_cast<char>(GetByte(record, offset + i));
  return text;
}

// at() throws std::out_of_range past the end; the record is never extended.
void PutByte(RecordBytes& record, size_t offset, uint8_t value) { record.at(offset) = value; }

void PutInt16(RecordBytes& record, size_t offset, int16_t value) {
  // Going through the unsigned type keeps the two's complement bits, so -1 is stored as FF FF.
  auto bits = static_cast<uint16_t>(value);
  PutByte(record, offset, static_cast<uint8_t>(bits & 0xFF));
  PutByte(record, offset + 1, static_cast<uint8_t>(bits >> 8));
}

void PutInt32(RecordBytes& record, size_t offset, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) PutByte(record, offset + i, static_cast<uint8_t>((bits >> (8 * i)) & 0xFF));
}

void PutText(RecordBytes& record, size_t offset, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) PutByte(record, offset + i, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

// 300 becomes 255 and -5 becomes 0, where a plain cast would give 44 and 251.
uint8_t ByteClamped(int32_t value) { return static_cast<uint8_t>(std::clamp<int32_t>(value, 0, 255)); }

std::string ZerosToBlanksTrimmed(std::string_view text) {
  std::string blanked(text);
  // Done before trimming so that zero padding at the ends is removed too; a zero inside the text
  // stays as a blank.
  std::replace(blanked.begin(), blanked.end(), '\0', ' ');
  return Trimmed(blanked);
}

RecordBytes BytesOf(std::string_view text) { return RecordBytes(text.begin(), text.end()); }

std::string TextOf(const RecordBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

RecordBytes ReadFixedRecord(DoorContext& door, const std::string& dosPath, off_t offset, size_t length,
                            int locationCode) {
  int error = 0;
  // Opened for random access as DOS does, which creates a missing file;
  // a set-up check creates nothing.
  UniqueFd file(OpenRecordFile(dosPath, door.checkOnly ? O_RDONLY : O_RDONLY | O_CREAT, error));
  int fd = file.Get();
  if (fd < 0) LogError(door, error, locationCode, FileFailure(dosPath, errno));
  RecordBytes record(length);
  size_t got = 0;
  while (got < length) {
    ssize_t n = pread(fd, record.data() + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) LogFileError(door, errno, locationCode, dosPath);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  record.resize(got);
  return record;
}

void WriteFixedRecord(DoorContext& door, const std::string& dosPath, off_t offset, const RecordBytes& record,
                      int openLocation, int writeLocation) {
  int error = 0;
  UniqueFd file(OpenRecordFile(dosPath, O_WRONLY | O_CREAT, error));
  int fd = file.Get();
  if (fd < 0) LogError(door, error, openLocation, FileFailure(dosPath, errno));
  size_t done = 0;
  while (done < record.size()) {
    ssize_t n = pwrite(fd, record.data() + done, record.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) LogFileError(door, n < 0 ? errno : ENOSPC, writeLocation, dosPath);
    done += static_cast<size_t>(n);
  }
  if (file.Close() != 0) LogFileError(door, errno, writeLocation, dosPath);
}
