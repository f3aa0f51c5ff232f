// Fixed-length records of the BBS's binary files: little-endian numbers,
// blank-filled texts, and one record read or rewritten in place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/drop_file_text.h"  // Trimmed

struct DoorContext;

using RecordBytes = std::vector<uint8_t>;

// Field readers; bytes beyond the end of the record read as 0.
uint8_t GetByte(const RecordBytes& record, size_t offset);
int16_t GetInt16(const RecordBytes& record, size_t offset);
int32_t GetInt32(const RecordBytes& record, size_t offset);
// The `width` bytes at `offset` as they are.
std::string GetText(const RecordBytes& record, size_t offset, size_t width);

// Field writers; the record must hold the whole field.
void PutByte(RecordBytes& record, size_t offset, uint8_t value);
void PutInt16(RecordBytes& record, size_t offset, int16_t value);
void PutInt32(RecordBytes& record, size_t offset, int32_t value);
// `text` cut or blank-filled to exactly `width` bytes.
void PutText(RecordBytes& record, size_t offset, size_t width, std::string_view text);

// The value as a single byte, held to 0-255 rather than wrapped.
uint8_t ByteClamped(int32_t value);
// Every zero byte turned into a blank, then trimmed.
std::string ZerosToBlanksTrimmed(std::string_view text);

RecordBytes BytesOf(std::string_view text);
std::string TextOf(const RecordBytes& bytes);


// Up to `length` bytes at `offset` of the DOS file, which is created empty
// when missing and never truncated; fewer (or none) at the end of the file.
// A failure goes to LogError with `locationCode` and ends the door.
RecordBytes ReadFixedRecord(DoorContext& door, const std::string& dosPath, off_t offset, size_t length,
                            int locationCode);

// Writes the record at `offset` of the DOS file in place, created empty when
// missing; no other byte of the file changes. A failure to open goes to
// LogError with `openLocation`, a failure to write with `writeLocation`.
void WriteFixedRecord(DoorContext& door, const std::string& dosPath, off_t offset, const RecordBytes& record,
                      int openLocation, int writeLocation);
