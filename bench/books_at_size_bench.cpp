// The bank at the sizes a BBS reaches: user.dat full (32,767 accounts) and
// a journal of 1k, 100k, 1M and 5M lines, each change a hand-over (its
// intent and closing line) as the door writes them. For each size, with
// the real door and admin tool:
//   - exec to the first byte the caller gets, on the first start (no index
//     of open intents yet: the journal is read once) and then (median of 5);
//   - the terminal check's answer to the title, and RSS at the menu;
//   - another node's deposit (Enter to "Thank You") alone, and while a
//     node starts (sent 5 ms after its exec; worst of 5);
//   - `hourhoard-admin check`'s time and peak memory, and replay's.
// Targets at 5M lines: first byte within 2x of the 1k figure, RSS at the
// menu <= 8 MB, the concurrent deposit <= 5 ms, check <= 64 MB.
// Run by hand (the bank in /dev/shm: about 1 GB of memory at 5M lines, a few minutes):
//   cmake --build build/plain --target hourhoard hourhoard-admin books_at_size_bench
//   build/plain/books_at_size_bench [LINES...]        (default 1000 100000 1000000 5000000)
// HOURHOARD_BINARY and HOURHOARD_ADMIN_BINARY name other programs (an
// older build, for the figures before).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "books/account_file.h"
#include "books/journal.h"
#include "bench_node.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Expect;
using bench::kPatienceMs;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string AdminBinary() {
  if (const char* given = std::getenv("HOURHOARD_ADMIN_BINARY")) return given;
  return (fs::read_symlink("/proc/self/exe").parent_path() / "hourhoard-admin").string();
}

std::vector<std::string> DoorSys(const std::string& name, const std::string& node) {
  std::vector<std::string> lines = {"COM1:", "38400", "8", node, "38400", "Y", "N", "Y", "Y", name};
  lines.resize(52, "0");
  lines[18] = "120";
  lines[19] = "GR";
  lines[43] = "10:00";
  return lines;
}

// Record 1 and 2 are the two nodes' callers; every change after the new
// accounts is a deposit of 1 handed over as the door does it.
void WriteBank(const fs::path& dir, size_t lines) {
  std::vector<AccountRecord> records(kMaxAccountRecords);
  auto nameOf = [](int number) {
    return number == 1 ? std::string("Bench Caller") : number == 2 ? std::string("Second Caller")
                                                                     : "Caller Number " + std::to_string(number);
  };
  for (int number = 1; number <= kMaxAccountRecords; ++number) {
    records[number - 1].accountName = StoredAccountName(nameOf(number));
    records[number - 1].openedDate = "12-01-2026";
  }
  std::ofstream journal(dir / "bank.log", std::ios::binary);
  journal << JournalHeader();
  JournalEntry entry;
  entry.time = "2026-12-23T10:00:00+01:00";
  entry.node = "3";
  entry.timeAdjust = 0;
  size_t written = 1;
  std::string buffer;
  for (size_t n = 0; written < lines; ++n) {
    int number = static_cast<int>(n % kMaxAccountRecords) + 1;
    AccountRecord& record = records[number - 1];
    entry.name = nameOf(number);
    entry.record = number;
    entry.loan = 0;
    if (n < static_cast<size_t>(kMaxAccountRecords)) {
      entry.event = journal_event::kNewAccount;
      entry.amount = 0;
      entry.savings = 0;
      entry.detail.clear();
      buffer += EncodeJournalLine(entry);
      ++written;
    } else {
      std::string id = "1." + std::to_string(n) + ".1";
      entry.event = journal_event::kHandOver;
      entry.amount = 1;
      entry.savings = record.savingsBalance + 1;
      entry.detail = "id=" + id + " change=deposit savings-before=" + JournalNumber(record.savingsBalance) +
                     " loan-before=0 time-adjust-before=0 temp=node1/.DOOR.SYS.aaaaaa";
      buffer += EncodeJournalLine(entry);
      entry.event = journal_event::kDeposit;
      entry.detail = "handover=" + id;
      buffer += EncodeJournalLine(entry);
      record.savingsBalance += 1;
      written += 2;
    }
    if (buffer.size() > (1 << 20)) {
      journal << buffer;
      buffer.clear();
    }
  }
  journal << buffer;
  std::ofstream(dir / "user.dat", std::ios::binary) << EncodeAccountFile(records);
}

void WriteNodes(const fs::path& dir) {
  auto write = [&](const fs::path& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; };
  fs::create_directories(dir / "node1");
  fs::create_directories(dir / "node2");
  write("node1/DOOR.SYS", JoinCrLfLines(DoorSys("Bench Caller", "1")));
  write("node2/DOOR.SYS", JoinCrLfLines(DoorSys("Second Caller", "2")));
  for (const char* node : {"1", "2"})
    write(std::string("bank") + node + ".cfg",
          JoinCrLfLines({std::string("node") + node + "\\DOOR.SYS", "Bench BBS", "Sam", "Sysop", "", "", "", "", "1", "1",
                         "5", "10"}));
  write("security.dat", "\"\",90,45\r\n");
  const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  for (const char* name : kBankScreens) {
    std::error_code error;
    fs::copy_file(demo / name, dir / name, error);
  }
}

DoorProcessOptions Node(const fs::path& dir, const char* node) {
  DoorProcessOptions options;
  options.binary = bench::DoorBinary();
  options.args = {std::string("bank") + node + ".cfg", "/FD"};
  options.workDir = dir.string();
  return options;
}

long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Start {
  double firstByteMs = 0;
  double titleMs = 0;
  long rssKb = 0;
};

// One call up to the menu and out again.
Start CallOnce(const fs::path& dir) {
  Start start;
  Clock::time_point exec = Clock::now();
  DoorProcess door(Node(dir, "1"));
  if (!door.ReadUntil("\x1b", kPatienceMs)) throw std::runtime_error("no first byte");
  start.firstByteMs = MsSince(exec);
  Expect(door, "\x1b[6n");
  Clock::time_point answered = Clock::now();
  door.Send("\x1b[1;1R");
  Expect(door, "to Continue");
  start.titleMs = MsSince(answered);
  door.Send("\r");
  Expect(door, "to Continue");
  door.Send("\r");
  Expect(door, "Current Loan:");
  start.rssKb = RssKb(door.pid);
  door.Send("Q");
  door.WaitExit(kPatienceMs);
  return start;
}

// Node 2 deposits 1 minute; `during`, if given, runs between the amount
// and the Enter that commits it.
double Deposit(DoorProcess& other, const std::function<void()>& during = {}) {
  other.Send("1");
  Expect(other, "How much time");
  other.Send("1");
  other.ReadFor(20);
  other.received.clear();
  if (during) during();
  Clock::time_point sent = Clock::now();
  other.Send("\r");
  Expect(other, "Thank You");
  double ms = MsSince(sent);
  Expect(other, "Current Loan:");
  return ms;
}

struct Run {
  double ms = 0;
  long peakKb = 0;
  int status = -1;
};

Run Admin(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {AdminBinary(), "-C", dir.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::fflush(stdout);
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.ms = MsSince(start);
  run.peakKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// On tmpfs where there is one, so the figures are the door's and not the
// disk's (every intent is synced); HOURHOARD_BENCH_DIR names another place.
fs::path BenchRoot() {
  if (const char* given = std::getenv("HOURHOARD_BENCH_DIR")) return given;
  return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

void Measure(size_t lines) {
  fs::path dir = BenchRoot() / ("hourhoard-books-" + std::to_string(lines));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteNodes(dir);
  WriteBank(dir, lines);
  std::printf("%zu lines (%.0f MB), %d accounts:\n", lines, static_cast<double>(fs::file_size(dir / "bank.log")) / 1e6,
              kMaxAccountRecords);
  Start first = CallOnce(dir);
  std::printf("  first start: exec to first byte %.1f ms, answer to title %.1f ms\n", first.firstByteMs, first.titleMs);
  std::vector<double> firstBytes, titles;
  long rss = 0;
  for (int i = 0; i < 5; ++i) {
    Start start = CallOnce(dir);
    firstBytes.push_back(start.firstByteMs);
    titles.push_back(start.titleMs);
    rss = std::max(rss, start.rssKb);
  }
  std::printf("  then: exec to first byte %.1f ms, answer to title %.1f ms (medians of 5), RSS at the menu %.1f MB\n",
              Median(firstBytes), Median(titles), static_cast<double>(rss) / 1024);

  DoorProcess other(Node(dir, "2"));
  bench::CallToMenu(other);
  double alone = 0;
  for (int i = 0; i < 5; ++i) alone = std::max(alone, Deposit(other));
  double during = 0;
  for (int i = 0; i < 5; ++i) {
    std::optional<DoorProcess> starting;
    during = std::max(during, Deposit(other, [&] {
      starting.emplace(Node(dir, "1"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    starting->ReadUntil("\x1b[6n", kPatienceMs);
    starting->Signal(SIGKILL);
    starting->WaitExit(kPatienceMs);
  }
  other.Send("Q");
  other.WaitExit(kPatienceMs);
  std::printf("  node 2's deposit: alone %.2f ms, while node 1 starts %.2f ms (worst of 5)\n", alone, during);

  Run check = Admin(dir, {"check"});
  Run replay = Admin(dir, {"replay", (dir / "bank.log").string()});
  std::printf("  check: %.0f ms, peak %.1f MB (exit %d); replay: %.0f ms, peak %.1f MB (exit %d)\n", check.ms,
              static_cast<double>(check.peakKb) / 1024, check.status, replay.ms,
              static_cast<double>(replay.peakKb) / 1024, replay.status);
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1'000, 100'000, 1'000'000, 5'000'000};
  try {
    for (size_t lines : sizes) Measure(lines);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "books_at_size_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
