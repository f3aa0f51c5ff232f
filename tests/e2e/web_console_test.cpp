// The real door started as a BBS starts it (the caller on a socket pair,
// /FD, a DOOR.SYS), watched and steered from a real headless chromium
// through the real hourhoard-web.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "support/browser_driver.h"
#include "support/crlf_lines.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"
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
  void Screenshot(const std::string& name) {
    std::string path = (fs::path(dir) / (name + ".png")).string();
    Browse({{"do", "screenshot"}, {"path", path}});
    if (const char* keep = std::getenv("HOURHOARD_SCREENSHOTS")) fs::copy_file(path, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
  }
  // Status of a request the page makes with fetch().
  int StatusOf(const std::string& fetchCall) {
    json value = Browse({{"do", "evaluate"}, {"script", fetchCall + ".then((r) => r.status)"}});
    return value.is_number() ? value.get<int>() : -1;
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

  // Up: 5 more minutes, in the DOOR.SYS the door writes back at once.
  Browse({{"do", "click"}, {"selector", "button[data-key='time-up']"}});
  int minutes = -1;
  for (int64_t waited = 0; waited < kPatienceMs && minutes < 49; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    minutes = DoorSysMinutes();
  }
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

  EXPECT_EQ(Browse({{"do", "problems"}}), json::array()) << "the page reported errors";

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
  EXPECT_TRUE(Shows("#node-list-note", "No door is running."));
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
