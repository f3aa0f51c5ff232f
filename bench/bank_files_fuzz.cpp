// Feeds the readers of the bank's files mangled bytes, to be run by hand
// (under the sanitizer build for best effect):
//   bank_files_fuzz [iterations] [seed]
// "security.dat" goes through the item reader, "user.dat" through the
// account lookup and "safe.dat" through the safe's locked update. A crash
// or a sanitizer report is a fault; defaults and refusals are not.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bank/security_limits.h"
#include "books/account_file.h"
#include "books/safe_file.h"

namespace {

std::string Mangled(std::mt19937& random, const std::string& seed) {
  std::string bytes = seed;
  int edits = static_cast<int>(random() % 16);
  for (int i = 0; i < edits; ++i) {
    size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (random() % 4) {
      case 0: if (!bytes.empty()) bytes[at] = static_cast<char>(random()); break;
      case 1: bytes.insert(at, 1, "\r\n,\"\x1a "[random() % 6]); break;
      case 2: if (!bytes.empty()) bytes.erase(at, 1 + random() % 8); break;
      default: bytes.resize(random() % (seed.size() * 2 + 1), static_cast<char>(random())); break;
    }
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = argc > 1 ? std::atol(argv[1]) : 20000;
  std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1);
  std::string dir = (std::filesystem::temp_directory_path() / "bankfuzz.XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  AccountRecord someone;
  someone.accountName = StoredAccountName("SOMEONE");
  const std::string security = "NORMAL,120,60\r\n\"SYS, OP\",500,200\r\n,10,5\r\n";
  const std::string accounts = EncodeAccountRecord(someone) + EncodeAccountRecord(AccountRecord{});
  const std::string safe = EncodeSafeRecord(NewSafeRecord());
  long matched = 0;
  for (long i = 0; i < iterations; ++i) {
    SecurityLookup lookup = FindSecurityLimits(Mangled(random, security), i % 2 ? "NORMAL" : "");
    if (lookup.status == SecurityLookupStatus::matched) ++matched;
    WriteFile(dir + "/user.dat", Mangled(random, accounts));
    FindOrAddAccount(dir + "/user.dat", i % 3 ? "SOMEONE" : "NEW CALLER", "01-01-2024");
    WriteFile(dir + "/safe.dat", Mangled(random, safe));
    UpdateSafe(dir + "/safe.dat", [](SafeRecord& record, bool) {
      record.jackpot += kSafeJackpotStep;
      return true;
    });
  }
  std::filesystem::remove_all(dir);
  std::printf("%ld rounds, %ld security.dat lookups matched\n", iterations, matched);
  return 0;
}
