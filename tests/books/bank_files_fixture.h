// A scratch directory for the bank's data files, removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_directory.h"

class BankFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("bankfiles");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir;
};

// The little-endian bytes of a single.
inline std::string SingleBytes(float value) {
  std::string bytes(4, '\0');
  uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string Padded(const std::string& text, size_t width, char pad = ' ') {
  std::string padded = text.substr(0, width);
  padded.resize(width, pad);
  return padded;
}

// A caller's record of "user.dat" as the door stores it, field by field.
inline std::string StoredAccount(const std::string& name, float loan, float savings, const std::string& opened,
                                 const std::string& lastSafe) {
  return Padded(name, 60)              // accountName, blank-padded
         + SingleBytes(loan)           // loanBalance
         + SingleBytes(savings)        // savingsBalance
         + Padded(opened, 10, '\0')    // openedDate
         + Padded(lastSafe, 10, '\0');  // lastSafeDate
}

// The record of "safe.dat" as the door stores it, field by field.
inline std::string StoredSafe(float a, float b, float c, const std::string& winner, const std::string& date,
                              float jackpot) {
  return SingleBytes(a) + SingleBytes(b) + SingleBytes(c)  // combination
         + Padded(winner, 80)                             // winnerName, blank-padded
         + Padded(date, 10, '\0')                         // winDate
         + SingleBytes(jackpot);                          // jackpot
}
