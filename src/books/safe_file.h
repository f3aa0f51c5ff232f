// "safe.dat": the one 106-byte record of the bank's safe, shared by all
// nodes. Every access holds a POSIX record lock, so jackpot steps and
// payouts of two nodes never overwrite each other.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "books/record_change.h"

constexpr const char* kSafeFileName = "safe.dat";
constexpr size_t kSafeRecordSize = 106;
constexpr size_t kSafeWinnerWidth = 80;
constexpr size_t kSafeDateWidth = 10;
constexpr float kSafeJackpotStart = 5;
constexpr float kSafeJackpotStep = 5;

struct SafeRecord {
  std::array<float, 3> combination{};                        // digits 0 to 9
  std::string winnerName = std::string(kSafeWinnerWidth, ' ');  // blank-padded
  std::string winDate = std::string(kSafeDateWidth, '\0');     // mm-dd-yyyy
  float jackpot = 0;                                           // minutes in the safe
  bool operator==(const SafeRecord&) const = default;
};

// A new safe: "NOBODY", "00-00-0000", 5 minutes, combination still to draw.
SafeRecord NewSafeRecord();
// The 106 bytes of the record; text fields cut or padded to their widths.
std::string EncodeSafeRecord(const SafeRecord& record);
// The record from at least 106 bytes (later bytes are ignored).
SafeRecord DecodeSafeRecord(std::string_view bytes);

// Read-change-write under one lock: `change` gets the record as it stands
// (or a NewSafeRecord when the file is empty, with `exists` false) and
// returns whether to write it back. A file that holds part of a record (a
// crash or a full disk) is torn: nothing is written over it.
RecordChange<SafeRecord> UpdateSafe(const std::string& path,
                                    const std::function<bool(SafeRecord& record, bool exists)>& change,
                                    const Committed<SafeRecord>& committed = {},
                                    const BeforeWrite<SafeRecord>& beforeWrite = {});

struct SafeFileContents {
  bool ok = false;
  int error = 0;          // errno when not ok
  bool exists = false;    // false: no file (no safe yet)
  size_t length = 0;      // bytes in the file
  bool whole = false;     // the file holds a whole record
  SafeRecord record;      // as read, when whole
};

// The record under a shared lock; never creates the file.
SafeFileContents ReadSafe(const std::string& path);
