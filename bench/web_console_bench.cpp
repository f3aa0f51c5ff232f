// What the web console costs a node and how fresh its pages are: the real
// door with the caller on a socket pair ("/FD") and the real hourhoard-web,
// with pages played by HTTP clients reading its event stream.
//   1. Latency: at the deposit prompt the caller types a digit; timed from
//      the byte sent to the page's event carrying the changed screen (goal:
//      p99 under 100 ms), then a backspace puts the input back.
//   2. Fan-out: the title screen is a 1 MB ANSI file; the door's CPU time
//      from the terminal check's answer to the title's prompt, watched by no
//      page, by one and by 20 pages of one node (goal: under 10% more).
//   3. Books: a bank of 32767 accounts and a 100,000-line journal; each
//      answer of the books page timed in-process (goal: under 300 ms).
// Run by hand:
//   cmake --build build/plain --target hourhoard hourhoard-web web_console_bench
//   build/plain/web_console_bench [KEYSTROKES] [RUNS]     (default 300 and 9; about 4 minutes)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_node.h"
#include "books/account_file.h"
#include "books/journal.h"
#include "support/web_client.h"
#include "web/book_plots.h"
#include "web/books.h"

namespace {

namespace fs = std::filesystem;
using bench::CallToMenu;
using bench::CpuSeconds;
using bench::Expect;
using bench::MakeNode;
using bench::NodeDoor;
using bench::Percentile;
using bench::QuitFromDeposit;
using Clock = std::chrono::steady_clock;

// hourhoard-web on a free port for the node directory `dir`.
struct Console {
  std::unique_ptr<DoorProcess> process;
  int port = 0;
  std::string cookie;
};

Console StartConsole(const std::string& dir) {
  DoorProcessOptions options;
  options.binary = (fs::read_symlink("/proc/self/exe").parent_path() / "hourhoard-web").string();
  options.args = {"--listen", "127.0.0.1:0", "--run-dir", dir + "/run", dir};
  Console console;
  console.process = std::make_unique<DoorProcess>(options);
  if (!console.process->ReadUntil("/ (nodes in", bench::kPatienceMs)) throw std::runtime_error("hourhoard-web did not start");
  const std::string& said = console.process->received;
  console.port = std::stoi(said.substr(said.find("127.0.0.1:") + 10));
  std::ifstream secretFile(dir + "/run.web-secret");
  std::string secret;
  secretFile >> secret;
  WebCallOptions login;
  login.body = "{\"secret\":\"" + secret + "\"}";
  WebReply answer = WebCall(console.port, "POST", "/api/login", login);
  if (answer.status != 200) throw std::runtime_error("cannot log in to hourhoard-web");
  std::string cookie = ReplyHeader(answer, "set-cookie");
  console.cookie = cookie.substr(0, cookie.find(';'));
  return console;
}

// A page watching node 1: its event stream read on a thread of its own,
// keeping the text of rows 1-23 of the newest screen and when it came.
struct Page {
  std::mutex lock;
  std::condition_variable arrived;
  std::string textArea;
  long screens = 0;
  std::atomic<bool> stop{false};
  std::thread reader;
};

void Watch(Page& page, const Console& console) {
  page.reader = std::thread([&page, port = console.port, cookie = console.cookie] {
    std::string pending;
    ReadEventStream(port, "/api/events?node=1", cookie, [&](std::string_view data) {
      pending.append(data);
      for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        std::string event = pending.substr(0, end);
        if (event.rfind("event: screen\ndata: ", 0) != 0) continue;
        nlohmann::json screen = nlohmann::json::parse(event.substr(20));
        std::string text;
        for (int row = 0; row < 23; ++row) text += screen["text"][row].get<std::string>();
        std::lock_guard<std::mutex> held(page.lock);
        page.textArea = text;
        ++page.screens;
        page.arrived.notify_all();
      }
      return !page.stop;
    });
  });
}

void Unwatch(Page& page) {
  page.stop = true;
  page.reader.join();
}

// Waits for a screen whose rows 1-23 differ from `shown`; false at the time-out.
bool AwaitChange(Page& page, std::string& shown, int timeoutMs) {
  std::unique_lock<std::mutex> held(page.lock);
  bool changed = page.arrived.wait_for(held, std::chrono::milliseconds(timeoutMs),
                                       [&] { return page.textArea != shown; });
  shown = page.textArea;
  return changed;
}

bool AwaitScreens(Page& page, long count, int timeoutMs) {
  std::unique_lock<std::mutex> held(page.lock);
  return page.arrived.wait_for(held, std::chrono::milliseconds(timeoutMs), [&] { return page.screens >= count; });
}

void MeasureLatency(int keystrokes, int pauseMs) {
  const std::string dir = MakeNode();
  DoorProcess door(NodeDoor(dir));
  CallToMenu(door);
  Console console = StartConsole(dir);
  Page page;
  Watch(page, console);
  std::string shown;
  door.Send("1");
  Expect(door, "How much time do you wish to deposit?");
  while (AwaitChange(page, shown, 300)) {
  }
  std::vector<double> ms;
  for (int i = 0; i < keystrokes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    auto start = Clock::now();
    door.Send(std::string(1, static_cast<char>('1' + i % 9)));
    if (!AwaitChange(page, shown, 2000)) throw std::runtime_error("the page never saw a digit");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    door.Send("\b");
    if (!AwaitChange(page, shown, 2000)) throw std::runtime_error("the page never saw a backspace");
    door.ReadFor(1);
    door.received.clear();
  }
  std::printf("screen change to page, %3d ms after the last: %d keystrokes  p50 %.2f ms  p99 %.2f ms  worst %.2f ms  (goal p99 < 100 ms)\n",
              pauseMs, keystrokes, Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
  Unwatch(page);
  QuitFromDeposit(door);
  fs::remove_all(dir);
}

// CPU seconds the door spends sending the 1 MB title while `pages` watch it.
double TitleCpu(const std::string& dir, const Console& console, int pages) {
  DoorProcess door(NodeDoor(dir));
  Expect(door, "\x1b[6n");
  std::vector<std::unique_ptr<Page>> watching;
  for (int i = 0; i < pages; ++i) {
    watching.push_back(std::make_unique<Page>());
    Watch(*watching.back(), console);
  }
  for (auto& page : watching)
    if (!AwaitScreens(*page, 1, 5000)) throw std::runtime_error("a page never got the node's screen");
  double before = CpuSeconds(door.pid);
  door.Send("\x1b[1;1R");
  Expect(door, "to Continue");
  double cpu = CpuSeconds(door.pid) - before;
  long screens = 0;
  for (auto& page : watching) {
    screens += page->screens;
    Unwatch(*page);
  }
  door.Send("\r");
  Expect(door, "to Continue");
  door.Send("\r");
  Expect(door, "Current Loan:");
  door.Send("Q");
  door.WaitExit(bench::kPatienceMs);
  if (pages > 1) std::printf("    (%d pages: %ld screen events in all)\n", pages, screens);
  return cpu;
}

void MeasureFanOut(int runs) {
  const std::string dir = MakeNode();
  std::string title;
  const std::string row = "\x1b[5;5H\x1b[1;33;44m" + std::string(60, '=') + "\x1b[0m";
  while (title.size() < 1'000'000) title += row;
  std::ofstream(fs::path(dir) / "title.ans", std::ios::binary) << title;
  Console console = StartConsole(dir);
  // One page costs the door what one terminal monitor costs it; twenty
  // pages must cost it no more than one (the console pays for the fan-out).
  std::vector<double> alone, one, twenty;
  for (int i = 0; i < runs; ++i) {
    alone.push_back(TitleCpu(dir, console, 0));
    one.push_back(TitleCpu(dir, console, 1));
    twenty.push_back(TitleCpu(dir, console, 20));
  }
  double a = Percentile(alone, 0.5), o = Percentile(one, 0.5), w = Percentile(twenty, 0.5);
  std::printf("1 MB ANSI screen, door cpu (median of %d): %.4f s unwatched, %.4f s with 1 page (%+.1f%%), "
              "%.4f s with 20 pages (%+.1f%%; %+.1f%% against 1 page; goal < 10%%)\n",
              runs, a, o, (o - a) / a * 100, w, (w - a) / a * 100, (w - o) / o * 100);
  fs::remove_all(dir);
}

double BestMilliseconds(int rounds, const std::function<void()>& body) {
  double best = 1e12;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

void MeasureBooks() {
  std::string dir = (fs::temp_directory_path() / "hourhoard-web-books-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp");
  std::string accounts;
  for (int i = 1; i <= kMaxAccountRecords; ++i) {
    AccountRecord record;
    record.accountName = StoredAccountName("Caller Number " + std::to_string(i));
    record.savingsBalance = static_cast<float>(i % 120);
    record.loanBalance = static_cast<float>(i % 45);
    record.openedDate = "12-01-2026";
    accounts += EncodeAccountRecord(record);
  }
  std::ofstream(dir + "/user.dat", std::ios::binary) << accounts;
  std::string journal = JournalHeader();
  for (int i = 0; i < 100'000; ++i) {
    int record = i % kMaxAccountRecords + 1;
    JournalEntry entry{"2026-12-" + std::to_string(10 + i / 10'000) + "T10:00:00+01:00", "1",
                       "Caller Number " + std::to_string(record), i % 2 ? "deposit" : "withdraw", 5,
                       static_cast<float>(record % 120), static_cast<float>(record % 45), 0, record, ""};
    if (i % 50 == 0) entry = {entry.time, "1", entry.name, "safe-try", 5, entry.savings, entry.loan, 0, record, "jackpot=" + std::to_string(i % 500)};
    journal += EncodeJournalLine(entry);
  }
  std::ofstream(dir + "/bank.log", std::ios::binary) << journal;
  struct Answer {
    const char* what;
    std::function<void()> body;
  } answers[] = {
      {"accounts, sorted by name, first 100", [&] { AccountsJson(dir, {"", "name", false, 0, 100}); }},
      {"accounts, search \"number 12\"", [&] { AccountsJson(dir, {"number 12", "savings", true, 0, 100}); }},
      {"the safe", [&] { SafeJson(dir, "12-25-2026"); }},
      {"the bank check", [&] { BankCheckJson(dir); }},
      {"the plots (100,000 journal lines)", [&] { PlotsJson(dir, "2026-12-25"); }},
      {"one account's history (its newest page)", [&] {
         HistoryQuery query;
         query.record = 77;
         AccountHistoryJson(dir, query);
       }},
  };
  double page = 0;
  for (const Answer& answer : answers) {
    double ms = BestMilliseconds(5, answer.body);
    if (std::string(answer.what) != "one account's history") page = std::max(page, ms);
    std::printf("  %-40s %8.1f ms\n", answer.what, ms);
  }
  std::printf("books page of %d accounts and 100,000 journal lines: slowest answer %.1f ms (asked at once; goal < 300 ms)\n",
              kMaxAccountRecords, page);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  int keystrokes = argc > 1 ? std::atoi(argv[1]) : 300;
  int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  if (keystrokes < 1 || keystrokes > 100'000 || runs < 1 || runs > 100) {
    std::fprintf(stderr, "usage: %s [KEYSTROKES] [RUNS]\n", argv[0]);
    return 2;
  }
  try {
    MeasureLatency(keystrokes, 0);
    MeasureLatency(keystrokes, 100);
    MeasureFanOut(runs);
    MeasureBooks();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "web_console_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
