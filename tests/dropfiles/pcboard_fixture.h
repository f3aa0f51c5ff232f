// A scratch BBS directory for the PCBOARD.SYS family and byte builders for
// its fixed records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "door/door_context.h"
#include "door/system_services.h"
#include "support/door_harness.h"

// Wraps the door harness with the file and error-log checks these tests share.
class PcboardFilesTest : public ::testing::Test {
 public:
  void WriteFile(const std::string& name, const std::string& bytes) { h.WriteFile(name, bytes); }
  std::string ReadFile(const std::string& name) const { return h.ReadFile(name); }
  bool Exists(const std::string& name) const { return h.FileExists(name); }

  // The exit code when the door ended, nothing when the body returned.
  std::optional<int> Run(const std::function<void()>& body) {
    int code = h.Run([&](DoorContext&) { body(); });
    return code == -1 ? std::nullopt : std::optional<int>(code);
  }

  // True when the error log holds the error number at the location code.
  bool Logged(int errorNumber, int locationCode) const {
    std::string log = ReadFile("LINTEL.ERR");
    return log.find("ERROR # " + NumberText(errorNumber) + " ") != std::string::npos &&
           log.find("in Line" + NumberText(locationCode) + " ") != std::string::npos;
  }

  DoorHarness h;
  DoorContext& door = h.door;
  std::filesystem::path dir = h.dir;
};

// Overwrites bytes of a record at an offset.
inline void Put(std::string& record, size_t offset, const std::string& bytes) {
  record.replace(offset, bytes.size(), bytes);
}
inline std::string Int16Bytes(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string Int32Bytes(int64_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}
inline std::string Padded(const std::string& text, size_t width, char pad = ' ') {
  std::string padded = text.substr(0, width);
  padded.resize(width, pad);
  return padded;
}

// A PCBOARD.SYS record as a BBS leaves it for a caller on node 3, COM2.
inline std::string SamplePcboardSys() {
  std::string r(128, ' ');
  Put(r, 0, "-1");                            // screen display on
  Put(r, 2, " 0");                            // printer off
  Put(r, 4, "-1");                            // page bell on
  Put(r, 6, " 0");                            // caller alarm off
  Put(r, 8, " ");                             // sysop flag blank
  Put(r, 9, "-1");                            // error corrected
  Put(r, 11, "Y");                            // ANSI graphics
  Put(r, 12, "U");                            // node chat
  Put(r, 13, "38400");                        // port rate
  Put(r, 18, "14400");                        // connect rate
  Put(r, 23, Int16Bytes(2));                  // user record 2
  Put(r, 25, Padded("JOHN", 15));             // first name
  Put(r, 40, Padded("SECRET", 12));           // password
  Put(r, 52, Int16Bytes(13 * 60 + 50));       // logon minute 13:50
  Put(r, 54, Int16Bytes(17));                 // minutes used
  Put(r, 56, "13:50");                        // logon time
  Put(r, 61, Int16Bytes(90));                 // minutes allowed
  Put(r, 63, Int16Bytes(2048));               // download allowance K
  Put(r, 65, "\x03");                         // conference
  Put(r, 66, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 14));  // unread
  Put(r, 80, "ENG ");                         // language
  Put(r, 84, Padded("JOHN DOE", 25));         // full name
  Put(r, 109, Int16Bytes(73));                // minutes remaining
  Put(r, 111, "\x03");                        // node 3
  Put(r, 112, "\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2");  // unread
  Put(r, 125, "2");                           // COM2
  Put(r, 126, "\x11\x22");                    // unread
  return r;
}

// A 400-byte user-file record; `fill` marks the bytes the door never reads.
inline std::string SampleUserRecord(char fill) {
  std::string r(400, fill);
  Put(r, 25, Padded("SPRINGFIELD IL", 24));   // city
  Put(r, 61, Padded("555-0100", 13));         // data phone
  Put(r, 74, Padded("555-0199", 13));         // home phone
  Put(r, 87, "960131");                       // last call yymmdd
  Put(r, 98, "Y");                            // expert mode
  Put(r, 99, "Z");                            // protocol
  Put(r, 101, "960130");                      // last file scan
  Put(r, 107, "\x32");                        // security level 50
  Put(r, 108, Int16Bytes(321));               // times on
  Put(r, 110, "\x17");                        // page length 23
  Put(r, 111, Int16Bytes(12));                // uploads
  Put(r, 113, Int16Bytes(-2));                // downloads (65534 as the BBS counts)
  Put(r, 123, Padded("  likes doors", 30));   // comment, kept untrimmed
  Put(r, 183, Int16Bytes(44));                // minutes used today
  Put(r, 185, "960315");                      // expiration yymmdd
  return r;
}

// PCBOARD.DAT with `lines` lines, line 29 naming the user file.
inline std::string SamplePcboardDat(const std::string& usersPath, int lines = 119) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += (i == 29 ? usersPath : "line " + std::to_string(i)) + "\r\n";
  return text;
}
