// The real door started as a BBS starts it (the caller on a socket pair,
// /FD, a DOOR.SYS), watched and steered from a real headless chromium
// through the real hourhoard-web.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "league/league_board.h"
#include "platform/dos_files.h"
#include "support/browser_driver.h"
#include "support/crlf_lines.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"
#include "support/web_client.h"
#include "support/test_node.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int64_t kPatienceMs = 20'000;

class WebConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = BrowserMissing();
    // Skipped on a machine that has not run scripts/install-deps.sh, never
    // in CI, where a missing browser must not pass for a green run.
    if (!missing.empty() && std::getenv("CI") != nullptr) FAIL() << missing;
    if (!missing.empty()) GTEST_SKIP() << missing;
    dir = MakeScratchDirectory("hourhoard-web-e2e");
    nodeDir = fs::path(dir) / "node1";
    run = (fs::path(dir) / "run").string();
    PrepareDemoNode(nodeDir, TestCallerDoorSys("Web Tester"));
  }
  void TearDown() override {
    browser.reset();
    web.reset();
    door.reset();
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir);
  }

  void StartDoor() {
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {"bank.cfg", "/FD"};
    options.workDir = nodeDir.string();
    options.env["HOURHOARD_RUN_DIR"] = run;
    door = std::make_unique<DoorProcess>(options);
    ASSERT_TRUE(door->ReadUntil("\x1b[6n", kPatienceMs));
    door->Send("\x1b[1;1R");
    for (int screen = 0; screen < 2; ++screen) {  // title and summary
      ASSERT_TRUE(door->ReadUntil("to Continue", kPatienceMs)) << door->received;
      door->received.clear();
      door->Send("\r");
    }
    ASSERT_TRUE(door->ReadUntil("Current Loan:", kPatienceMs)) << door->received;
  }

  // hourhoard-web on a free loopback port; its standard output is read
  // like a caller's line. The login link comes from --login-url.
  void StartConsole() {
    DoorProcessOptions options;
    options.binary = HOURHOARD_WEB_BINARY;
    options.args = {"--listen", "127.0.0.1:0", "--run-dir", run, nodeDir.string()};
    web = std::make_unique<DoorProcess>(options);
    ASSERT_TRUE(web->ReadUntil("/ (nodes in", kPatienceMs)) << web->received;
    size_t at = web->received.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << web->received;
    address = web->received.substr(at, web->received.find("/ (nodes", at) + 1 - at);
    EXPECT_EQ(web->received.find("#login="), std::string::npos) << "the link went to a pipe: " << web->received;
    std::string port = address.substr(17, address.size() - 18);
    std::string command = std::string(HOURHOARD_WEB_BINARY) + " --listen 127.0.0.1:" + port + " --run-dir " + run +
                          " --login-url";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    loginUrl = line;
    while (!loginUrl.empty() && loginUrl.back() == '\n') loginUrl.pop_back();
    ASSERT_EQ(loginUrl.rfind(address + "#login=", 0), 0u) << loginUrl;
    ASSERT_EQ(fs::status(run + ".web-secret").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  // One command that must succeed; its value.
  json Browse(json command) {
    json answer = browser->Do(std::move(command));
    EXPECT_TRUE(answer.value("ok", false)) << answer.dump() << "\nproblems: " << browser->Do({{"do", "problems"}}).dump();
    return answer.value("value", json());
  }
  bool Shows(const std::string& selector, const std::string& text) {
    json answer = browser->Do({{"do", "waitText"}, {"selector", selector}, {"text", text}});
    if (answer.value("ok", false)) return true;
    ADD_FAILURE() << selector << " never showed \"" << text << "\": " << answer.dump() << "\nit shows: "
                  << browser->Do({{"do", "text"}, {"selector", selector}}).dump();
    return false;
  }
  void Screenshot(const std::string& name, bool full = true) {
    std::string path = (fs::path(dir) / (name + ".png")).string();
    Browse({{"do", "screenshot"}, {"path", path}, {"full", full}});
    if (const char* keep = std::getenv("HOURHOARD_SCREENSHOTS")) fs::copy_file(path, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
  }
  // Status of a request the page makes with fetch().
  int StatusOf(const std::string& fetchCall) {
    json value = Browse({{"do", "evaluate"}, {"script", fetchCall + ".then((r) => r.status)"}});
    return value.is_number() ? value.get<int>() : -1;
  }
  int Port() const { return std::stoi(address.substr(17)); }
  std::string Secret() const { return loginUrl.substr(loginUrl.find("#login=") + 7); }
  // Where an element is on the page, as the browser lays it out.
  json Box(const std::string& selector) {
    return Browse({{"do", "evaluate"},
                   {"script", "(() => { const r = document.querySelector(" + json(selector).dump() +
                                  ").getBoundingClientRect(); return {left: r.left, top: r.top, right: r.right, "
                                  "bottom: r.bottom, width: r.width, height: r.height}; })()"}});
  }
  // The page laid out at width x height; the screen and the keys' places.
  void SizeTo(int width, int height) {
    Browse({{"do", "viewport"}, {"width", width}, {"height", height}});
    // fitScreen runs on the resize; wait until the screen has settled.
    Browse({{"do", "waitFor"}, {"script", "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))"}});
  }
  int DoorSysMinutes() {
    std::vector<std::string> lines = LinesOf(ReadWholeFile(nodeDir / "DOOR.SYS"));
    return lines.size() == 52 ? std::stoi(lines[18]) : -1;
  }

  std::string dir, run, address, loginUrl;
  fs::path nodeDir;
  std::unique_ptr<DoorProcess> door, web;
  std::unique_ptr<BrowserDriver> browser;
};

TEST_F(WebConsoleTest, TheSysopWatchesGivesTimeChatsAndKeepsTheBooksFromABrowser) {
  const int startMinute = LocalMinuteOfDay();
  StartDoor();
  StartConsole();
  browser = std::make_unique<BrowserDriver>();

  Browse({{"do", "open"}, {"url", loginUrl}});
  ASSERT_TRUE(Shows("#node-list", "Web Tester"));
  EXPECT_EQ(Browse({{"do", "evaluate"}, {"script", "location.href"}}), address) << "the secret stays in the address bar";
  Screenshot("node-list");

  Browse({{"do", "click"}, {"selector", "#node-list tr[data-node='1']"}});
  ASSERT_TRUE(Shows("#screen", "Current Loan:"));
  ASSERT_TRUE(Shows("#screen", "Web Tester"));  // the status line, row 24
  Screenshot("node-screen");

  // The page fits: at 1280 x 800 the whole screen and every key in view
  // without scrolling; at 390 x 844 (a phone) the screen and the keys fit
  // its width and the page does not widen itself.
  SizeTo(1280, 800);
  json screen = Box("#screen"), keys = Box("#node-side");
  EXPECT_LE(screen["right"].get<double>(), 1280) << screen;
  EXPECT_LE(screen["bottom"].get<double>(), 800) << screen;
  EXPECT_GE(screen["width"].get<double>(), 640) << "the screen could be larger: " << screen;
  EXPECT_LE(keys["right"].get<double>(), 1280) << keys;
  EXPECT_LE(keys["bottom"].get<double>(), 800) << keys;
  EXPECT_LE(Box("button[data-key='exit']")["bottom"].get<double>(), 800);
  Screenshot("node-1280x800", false);
  std::cout << "measured at 1280x800: screen " << screen.dump() << ", keys " << keys.dump() << "\n";
  SizeTo(390, 844);
  screen = Box("#screen");
  EXPECT_GE(screen["left"].get<double>(), 0) << screen;
  EXPECT_LE(screen["right"].get<double>(), 390) << screen;
  EXPECT_LE(Browse({{"do", "evaluate"}, {"script", "document.documentElement.scrollWidth"}}).get<int>(), 390);
  for (const char* key : {"time-up", "farewell", "exit", "backspace"}) {
    json button = Box(std::string("button[data-key='") + key + "']");
    EXPECT_GE(button["left"].get<double>(), 0) << key;
    EXPECT_LE(button["right"].get<double>(), 390) << key << " " << button;
  }
  Screenshot("node-390x844");
  std::cout << "measured at 390x844: screen " << screen.dump() << ", keys " << Box("#node-side").dump() << "\n";
  SizeTo(1280, 1000);

  // Ending the call is asked about first: dismissed, the caller stays.
  Browse({{"do", "answerDialogs"}, {"accept", false}});
  Browse({{"do", "click"}, {"selector", "button[data-key='farewell']"}});
  Browse({{"do", "focus"}, {"selector", "#screen"}});
  Browse({{"do", "press"}, {"key", "x"}, {"modifier", "Alt"}});
  EXPECT_EQ(Browse({{"do", "dialogs"}}), json::array({"End Web Tester's call?", "End Web Tester's call?"}));
  Browse({{"do", "answerDialogs"}, {"accept", true}});

  // Up: 5 more minutes, in the DOOR.SYS the door writes back at once, even
  // while 80 wrong logins and 80 slow clients hit the console; the right
  // secret from another address logs in at once meanwhile.
  std::atomic<bool> stopAbuse{false};
  std::vector<std::thread> abuse;
  for (int n = 0; n < 80; ++n)
    abuse.emplace_back([&, port = Port()] {
      WebCallOptions guess;
      guess.body = R"({"secret":"guess"})";
      WebCall(port, "POST", "/api/login", guess);
    });
  abuse.emplace_back([&, port = Port()] {
    std::vector<int> slow;
    for (int n = 0; n < 80; ++n) {
      int fd = ConnectToConsole(port);
      std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      if (fd >= 0) send(fd, start.data(), start.size(), MSG_NOSIGNAL), slow.push_back(fd);
    }
    for (int line = 0; !stopAbuse; ++line) {
      std::string header = "X-Slow-" + std::to_string(line) + ": 1\r\n";
      for (int fd : slow) send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int fd : slow) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto started = std::chrono::steady_clock::now();
  WebCallOptions right;
  right.body = "{\"secret\":\"" + Secret() + "\"}";
  right.fromAddress = "127.0.0.2";
  WebReply login = WebCall(Port(), "POST", "/api/login", right);
  EXPECT_EQ(login.status, 200) << login.body << login.problem;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  started = std::chrono::steady_clock::now();
  Browse({{"do", "click"}, {"selector", "button[data-key='time-up']"}});
  int minutes = -1;
  for (int64_t waited = 0; waited < kPatienceMs && minutes < 49; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    minutes = DoorSysMinutes();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "the key waited behind the abuse";
  stopAbuse = true;
  for (std::thread& one : abuse) one.join();
  EXPECT_LE(minutes, 50);
  EXPECT_GE(minutes, 50 - (LocalMinuteOfDay() - startMinute + 1440) % 1440);

  // F10 from the keyboard while the screen has focus; both sides type.
  door->received.clear();
  Browse({{"do", "focus"}, {"selector", "#screen"}});
  Browse({{"do", "press"}, {"key", "F10"}});
  ASSERT_TRUE(CallerSees(*door, "Sysop CHAT active at")) << PlainText(door->received);
  Browse({{"do", "type"}, {"text", "hello caller"}});
  EXPECT_TRUE(CallerSees(*door, "hello caller")) << PlainText(door->received);
  Browse({{"do", "press"}, {"key", "Enter"}});
  // The caller types only once the sysop's line has ended, or his first
  // letter could still join it.
  Browse({{"do", "waitFor"},
          {"script", "(() => { const rows = [...document.querySelectorAll('#screen .row')];"
                     " const hello = rows.findIndex((r) => r.textContent.includes('hello caller'));"
                     " return hello >= 0 && rows.findIndex((r) => r.querySelector('.cursor')) > hello; })()"}});
  door->Send("hi sysop\r");
  EXPECT_TRUE(Shows("#screen", "hi sysop"));
  Screenshot("chat");
  Browse({{"do", "click"}, {"selector", "button[data-key='escape']"}});
  ASSERT_TRUE(CallerSees(*door, "Sysop CHAT ended at")) << PlainText(door->received);
  ASSERT_TRUE(door->ReadUntil("to Continue", kPatienceMs));
  door->Send("\r");

  // The caller deposits; the books show it, and the plot has its point.
  door->received.clear();
  door->Send("1");
  ASSERT_TRUE(door->ReadUntil("How much time", kPatienceMs)) << PlainText(door->received);
  door->Send("10\r");
  ASSERT_TRUE(door->ReadUntil("Thank You for your business!", kPatienceMs)) << PlainText(door->received);
  Browse({{"do", "click"}, {"selector", "#tab-books"}});
  ASSERT_TRUE(Shows("#accounts", "Web Tester"));
  EXPECT_EQ(Browse({{"do", "text"}, {"selector", "#accounts tr[data-record='1'] td:nth-child(3)"}}), "10");
  EXPECT_EQ(Browse({{"do", "evaluate"}, {"script", "document.getElementById('league-panel').hidden"}}), true)
      << "a board in no league shows no league";
  Browse({{"do", "waitSelector"}, {"selector", "#plot-balances circle[data-series='savings'][data-value='10']"}});
  Browse({{"do", "waitSelector"}, {"selector", "#plot-days rect[data-series='deposits'][data-value='10']"}});
  Screenshot("books");

  // The sysop changes the account; the journal says the web did it.
  Browse({{"do", "click"}, {"selector", "#accounts tr[data-record='1']"}});
  ASSERT_TRUE(Shows("#history", "deposit"));
  Browse({{"do", "evaluate"}, {"script", "document.getElementById('set-savings').value = '25'"}});
  Browse({{"do", "click"}, {"selector", "#account-form button"}});
  ASSERT_TRUE(Shows("#account-note", "savings 10 -> 25"));
  EXPECT_NE(ReadWholeFile(nodeDir / "bank.log").find("\tweb\tWeb Tester\tadmin-set\t"), std::string::npos)
      << ReadWholeFile(nodeDir / "bank.log");
  Screenshot("account");

  // A rotated journal: nothing to plot or list, said in words, no script error.
  { std::ofstream(nodeDir / "bank.log", std::ios::trunc); }
  Browse({{"do", "click"}, {"selector", "#books-refresh"}});
  EXPECT_TRUE(Shows("#plot-balances", "no journal lines"));
  EXPECT_TRUE(Shows("#history", "no journal lines"));
  EXPECT_TRUE(Shows("#totals", "25"));  // the balances still standing
  EXPECT_EQ(Browse({{"do", "problems"}}), json::array()) << "the page reported errors";

  // 48 pages open (47 streams here and this page's own): a 49th is told so,
  // and tries again, later and later, until one closes.
  WebReply second = WebCall(Port(), "POST", "/api/login", right);
  std::string cookie = ReplyHeader(second, "set-cookie");
  cookie = cookie.substr(0, cookie.find(';'));
  std::vector<int> streams;
  for (int n = 0; n < 47; ++n) {
    int fd = ConnectToConsole(Port());
    std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    streams.push_back(fd);
  }
  Browse({{"do", "waitFor"}, {"script", "fetch('/api/session').then((r) => r.json()).then((s) => s.pages >= 48)"}});
  Browse({{"do", "evaluate"}, {"script", "location.reload()"}});
  EXPECT_TRUE(Shows("#status", "too many pages are open"));
  for (int fd : streams) close(fd);
  EXPECT_TRUE(Shows("#status", "live"));

  // Without the cookie: 401; a change without the CSRF token: 403.
  EXPECT_EQ(StatusOf("fetch('/api/books/accounts', {credentials: 'omit'})"), 401);
  EXPECT_EQ(StatusOf("fetch('/api/events', {credentials: 'omit'})"), 401);
  EXPECT_EQ(StatusOf("fetch('/api/books/accounts/1', {method: 'POST', headers: {'Content-Type': 'application/json'}, "
                     "body: JSON.stringify({savings: 0})})"),
            403);
  EXPECT_EQ(StatusOf("fetch('/api/nodes/1/keys', {method: 'POST', headers: {'Content-Type': 'application/json'}, "
                     "body: JSON.stringify({key: 'farewell'})})"),
            403);

  // The caller leaves; the page says the node is gone.
  Browse({{"do", "click"}, {"selector", "#tab-nodes"}});
  Browse({{"do", "click"}, {"selector", "#node-list tr[data-node='1']"}});
  ASSERT_TRUE(Shows("#screen", "Current Loan:"));
  ASSERT_TRUE(door->ReadUntil("Current Loan:", kPatienceMs));
  door->Send("Q");
  EXPECT_EQ(door->WaitExit(kPatienceMs), 0);
  EXPECT_TRUE(Shows("#node-note", "the door has ended"));
  EXPECT_EQ(Browse({{"do", "evaluate"}, {"script", "document.getElementById('node-view').classList.contains('ended')"}}), true);
  EXPECT_EQ(Browse({{"do", "evaluate"}, {"script", "document.querySelector(\"button[data-key='time-up']\").disabled"}}), true);
  EXPECT_TRUE(Shows("#node-list-note", "No door is running."));

  // The board joins a league: the books show its round and jackpot, and
  // names other boards' callers chose stay text, however they look.
  json problemsBefore = Browse({{"do", "problems"}});  // the refusals asked for above
  WriteDosFileAtomically((nodeDir / "league.cfg").string(),
                         "league Hour League\naddress 1:100/2\nhub 1:100/1\noutbound /nonexistent\n"
                         "inbound /nonexistent\nkey-file league.key\n");
  LeagueMemberBook book{.nextSequence = 4};
  book.heard = {.stateSequence = 9, .round = 7, .combination = {4, 0, 7}, .jackpot = 35, .acknowledged = 3};
  const std::string markup = "<img src=x onerror=\"window.injected=1\">Eve";
  book.heard.wins = {{.round = 6, .board = {1, 100, 3, 0}, .date = "12-21-2026", .jackpot = 20, .name = "Jos\x82 <b>Bold</b>",
                      .first = false},
                     {.round = 6, .board = {1, 100, 3, 0}, .date = "12-20-2026", .jackpot = 25, .name = markup}};
  book.heard.boards = {{.address = {1, 100, 3, 0}, .failed = 11, .won = 2, .lastHeard = "12-21-2026"}};
  RecordLeagueFailure(book, "12-22-2026");
  WriteDosFileAtomically((nodeDir / "league.dat").string(), EncodeLeagueMemberBook(book));
  Browse({{"do", "click"}, {"selector", "#tab-books"}});
  ASSERT_TRUE(Shows("#league-title", "League: Hour League"));
  EXPECT_TRUE(Shows("#league [data-league='round']", "7"));
  EXPECT_TRUE(Shows("#league [data-league='jackpot']", "40 minutes"));  // as heard, and this board's failure
  EXPECT_TRUE(Shows("#league [data-league='winner']", markup + " of 1:100/3"));
  EXPECT_TRUE(Shows("#league-wins", "Jos\u00e9 <b>Bold</b>"));
  EXPECT_TRUE(Shows("#league-wins", "also cracked"));
  EXPECT_TRUE(Shows("#league-boards", "1:100/3"));
  EXPECT_TRUE(Shows("#league-pending", "failed visit"));
  EXPECT_EQ(Browse({{"do", "count"}, {"selector", "#league-panel img, #league-panel b"}}), 0);
  EXPECT_EQ(Browse({{"do", "evaluate"}, {"script", "window.injected === undefined"}}), true);
  SizeTo(390, 844);
  EXPECT_LE(Browse({{"do", "evaluate"}, {"script", "document.documentElement.scrollWidth"}}).get<int>(), 390);
  EXPECT_LE(Box("#league-panel")["right"].get<double>(), 390);
  Screenshot("league-390x844");
  EXPECT_EQ(Browse({{"do", "problems"}}), problemsBefore) << "the page reported errors";
}

// Two door directories, both left at the default address: the second
// console must not share the first one's port and answer half its logins.
TEST(WebConsoleAddress, ASecondConsoleOnTheSameAddressExitsOne) {
  std::string dir = MakeScratchDirectory("hourhoard-web-twice");
  fs::create_directories(dir + "/a");
  fs::create_directories(dir + "/b");
  DoorProcessOptions options;
  options.binary = HOURHOARD_WEB_BINARY;
  options.args = {"--listen", "127.0.0.1:0", "--run-dir", dir + "/a/run", dir};
  DoorProcess first(options);
  ASSERT_TRUE(first.ReadUntil("/ (nodes in", kPatienceMs)) << first.received;
  size_t at = first.received.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << first.received;
  std::string port = std::to_string(std::stoi(first.received.substr(at + 17)));
  std::string said;
  int status = RunProgram(HOURHOARD_WEB_BINARY, "--listen 127.0.0.1:" + port + " --run-dir " + dir + "/b/run " + dir, said);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("address in use"), std::string::npos) << said;
  fs::remove_all(dir);
}

}  // namespace
