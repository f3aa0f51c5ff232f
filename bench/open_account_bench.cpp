// Times the account lookup of OpenAccount in a full "user.dat" of 32767
// records: the caller in the last record, and a newcomer refused by the
// full file (both read the whole file). Run by hand:
//   cmake --build build/plain --target open_account_bench && build/plain/open_account_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "books/account_file.h"

namespace {

double MillisecondsOf(const std::string& path, const std::string& name, int rounds) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    FindOrAddAccount(path, name, "01-01-2024");
    auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "openaccount.XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  std::string path = dir + "/user.dat";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= kMaxAccountRecords; ++i) {
      AccountRecord record;
      record.accountName = StoredAccountName("CALLER NUMBER " + std::to_string(i));
      out << EncodeAccountRecord(record);
    }
  }
  const int rounds = 20;
  double last = MillisecondsOf(path, "CALLER NUMBER 32767", rounds);
  double full = MillisecondsOf(path, "A NEWCOMER", rounds);
  std::printf("full user.dat (%d records), best of %d:\n", kMaxAccountRecords, rounds);
  std::printf("  caller in the last record: %.3f ms\n", last);
  std::printf("  newcomer, file full:       %.3f ms\n", full);
  std::filesystem::remove_all(dir);
  return last < 10 && full < 10 ? 0 : 2;
}
