// The console's HTTP server in-process: who gets in, and what bad clients
// get while the sysop is still served.
#include "web/web_console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/scratch_directory.h"
#include "support/web_client.h"
#include "web/web_secret.h"

namespace {

using Clock = std::chrono::steady_clock;
// Assigned straight to console.secret in SetUp, so no secret file is made or read in these tests.
constexpr const char* kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The body LoginFrom sends unless a test passes another, so a plain LoginFrom(address) is a
// correct login.
const std::string kRightLogin = std::string(R"({"secret":")") + kSecret + "\"}";

// Taken from the steady clock, so setting the machine's time during a test can't upset the limits
// checked with it.
long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The resident memory of this process (the console is in it), in KB.
long ResidentKb() {
  // The kernel writes this file afresh when it is read, so each call sees the memory held at that
  // moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  // "VmRSS:" is six characters, so substr(6) leaves the padded number and its unit; stol skips the
  // blanks and stops at the unit.
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The console must already be listening. Returning only once it reports that it serves means a
// request or a stop that follows can't come too early. The thread holds the console by reference,
// so the console has to outlive the join.
void Serve(WebConsole& console, std::thread& serving) {
  serving = std::thread([&console] { ServeWebConsole(console); });
  while (!WebConsoleServing(console)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Gives each test its own console, scratch directory and server thread. Tests reach into the
// console's fields directly, which works because the server runs in the same process.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-web-server");
    console.runDirectory = dir + "/run";
    console.doorDirectory = dir;
    console.secret = kSecret;
    console.sessionsPath = SessionsPath(console.runDirectory);
    std::string problem;
    // Port 0 lets the kernel choose a free port, so test runs don't collide; Call reads the chosen
    // one from console.port.
    ASSERT_TRUE(ListenWebConsole(console, "127.0.0.1", 0, problem)) << problem;
    Serve(console, serving);
  }
  // The server thread must have ended before its directory is removed and the console destroyed.
  // The thread isn't joinable when SetUp failed before Serve, or when a test has already stopped
  // and joined the server itself.
  void TearDown() override {
    StopWebConsole(console);
    if (serving.joinable()) serving.join();
    std::filesystem::remove_all(dir);
  }
  WebReply Call(const std::string& method, const std::string& target, WebCallOptions options = {}) {
    return WebCall(console.port, method, target, options);
  }
  WebReply LoginFrom(const std::string& address, const std::string& body = kRightLogin) {
    WebCallOptions options;
    options.body = body;
    options.fromAddress = address;
    return Call("POST", "/api/login", options);
  }
  // Logs in; the cookie and the CSRF token of the session.
  std::pair<std::string, std::string> LogIn(const std::string& from = "127.0.0.1") {
    WebReply answer = LoginFrom(from);
    EXPECT_EQ(answer.status, 200) << answer.body << answer.problem;
    std::string cookie = ReplyHeader(answer, "set-cookie");
    // Keeps the name=value pair and drops the attributes after the first semicolon, since a client
    // sends back only the pair.
    cookie = cookie.substr(0, cookie.find(';'));
    WebReply session = Call("GET", "/api/session", WithHeaders({{"Cookie", cookie}}));
    EXPECT_EQ(session.status, 200);
    // An error answer has no token to read, so the caller gets an empty one and the failed check
    // above tells why.
    if (session.status != 200) return {cookie, ""};
    return {cookie, nlohmann::json::parse(session.body)["csrfToken"]};
  }
  // While the abuse goes on: the right secret from another address logs
  // in, and the sysop's logged-in read and key are answered, each at once.
  void SysopIsServedWithinASecond(const std::string& cookie, const std::string& token) {
    auto start = Clock::now();
    WebReply login = LoginFrom("127.0.0.2");
    EXPECT_EQ(login.status, 200) << login.body << login.problem;
    EXPECT_LT(MsSince(start), 1000) << "the right secret waited";
    // The login had a second to itself; the read and the key share the next one.
    start = Clock::now();
    WebReply books = Call("GET", "/api/books/accounts", WithHeaders({{"Cookie", cookie}}));
    EXPECT_EQ(books.status, 200) << books.problem;
    WebReply key = Call("POST", "/api/nodes/1/keys", WithHeaders({{"Cookie", cookie}, {kCsrfHeader, token}}, R"({"key":"time-up"})"));
    EXPECT_EQ(key.status, 409) << key.body << key.problem;  // answered: no such node is watched
    EXPECT_LT(MsSince(start), 1000) << "the sysop's requests waited";
  }

  std::string dir;
  WebConsole console;
  std::thread serving;
};

// Rows with neither cookie nor session expect 401 even when a token is sent; a cookie without the
// token gives 403 on a change. With both, 409 shows that the request got past the two checks. The
// logout row must fail, because the rows after it still use the same session.
TEST_F(WebServerTest, EveryApiRequestNeedsTheSessionAndEveryChangeItsToken) {
  auto [cookie, token] = LogIn();
  struct Case {
    const char* method;
    const char* path;
    bool withCookie;
    bool withToken;
    int status;
  } cases[] = {
      {"GET", "/api/session", false, false, 401},           {"GET", "/api/events", false, false, 401},
      {"GET", "/api/books/accounts", false, false, 401},    {"GET", "/api/books/plots", false, false, 401},
      {"POST", "/api/nodes/1/keys", false, true, 401},      {"POST", "/api/books/accounts/1", false, true, 401},
      {"POST", "/api/nodes/1/keys", true, false, 403},      {"POST", "/api/books/accounts/1", true, false, 403},
      {"POST", "/api/logout", true, false, 403},            {"GET", "/api/books/accounts", true, false, 200},
      {"POST", "/api/nodes/1/keys", true, true, 409},       {"POST", "/api/books/accounts/1", true, true, 409},
      {"GET", "/api/no-such-thing", true, false, 404},      {"GET", "/", false, false, 200},
      {"GET", "/console.js", false, false, 200},            {"GET", "/../secret", false, false, 404},
  };
  for (const Case& c : cases) {
    WebCallOptions options;
    // Each request claims a foreign origin. The answers must not grant that origin access, yet a
    // request with the right cookie and token still gets through: outside the login, the token is
    // what guards a change.
    options.headers = {{"Origin", "http://evil.example"}};
    if (c.withCookie) options.headers.emplace_back("Cookie", cookie);
    if (c.withToken) options.headers.emplace_back(kCsrfHeader, token);
    // One body serves both kinds of change: the key for the nodes, the savings for the accounts.
    if (std::string(c.method) == "POST") options.body = R"({"key":"time-up","savings":1})";
    WebReply answer = Call(c.method, c.path, options);
    // Without an answer there are no headers or status to judge, so the test stops here.
    ASSERT_TRUE(answer.answered) << c.method << " " << c.path << ": " << answer.problem;
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << ": " << answer.body;
    EXPECT_EQ(ReplyHeader(answer, "access-control-allow-origin"), "") << c.path;
    // Checked for refusals and pages alike, so an error answer can't go out without the policy.
    EXPECT_NE(ReplyHeader(answer, "content-security-policy").find("default-src 'none'"), std::string::npos);
    if (answer.status >= 400) {
      EXPECT_NE(answer.body.find("\"problem\""), std::string::npos) << c.path;
    }
  }
}

TEST_F(WebServerTest, TheLoginSetsAStrictCookieAndAWrongSecretIsSlowedForItsAddressOnly) {
  auto started = Clock::now();
  WebReply wrong = LoginFrom("127.0.0.1", R"({"secret":"00"})");
  EXPECT_EQ(wrong.status, 401);
  // Even the first wrong guess has to be held back for the full delay.
  EXPECT_GE(MsSince(started), kFirstLoginDelayMs);
  EXPECT_EQ(ReplyHeader(wrong, "set-cookie"), "");
  // A body that can't be parsed counts as a wrong guess too; it is the second failure in the count
  // checked below.
  EXPECT_EQ(LoginFrom("127.0.0.1", "{not json").status, 401);

  WebReply right = LoginFrom("127.0.0.3");
  ASSERT_EQ(right.status, 200) << right.body;
  std::string cookie = ReplyHeader(right, "set-cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  // The server thread is still running and shares the throttle, so it is read under its lock. The
  // lock is released when the test body ends, before TearDown stops the console.
  std::lock_guard<std::mutex> held(console.loginLock);
  // A correct login leaves no entry for its address. count is used because the [] operator would
  // create one.
  EXPECT_EQ(console.throttle.byAddress.count("127.0.0.3"), 0u);
  EXPECT_EQ(console.throttle.byAddress["127.0.0.1"].inARow, 2);
}

// What a page of another site, or a name pointed at this machine, can send.
TEST_F(WebServerTest, ALoginFromAnotherSiteOrNameOrAsAFormIsRefusedUncounted) {
  // Each case carries the right secret, so only the content type or the Host and Origin headers
  // can cause the refusal. The content type gives 415, the names give 403. In the last case the
  // host is right but port 1 is not the console's.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    int status;
  } cases[] = {
      {"text/plain, as a no-cors fetch sends", {}, "text/plain", 415},
      {"a form", {}, "application/x-www-form-urlencoded", 415},
      {"a rebound name", {{"Host", "evil.example:8023"}}, "application/json", 403},
      {"another site", {{"Origin", "http://evil.example"}}, "application/json", 403},
      {"another local port", {{"Origin", "http://127.0.0.1:1"}}, "application/json", 403},
  };
  for (const Case& c : cases) {
    WebCallOptions options;
    options.headers = c.headers;
    options.contentType = c.contentType;
    options.body = kRightLogin;
    auto start = Clock::now();
    WebReply answer = Call("POST", "/api/login", options);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_EQ(ReplyHeader(answer, "set-cookie"), "") << c.what;
    EXPECT_LT(MsSince(start), 300) << c.what;
  }
  // The throttle belongs to the server thread as well, hence the lock.
  std::lock_guard<std::mutex> held(console.loginLock);
  EXPECT_TRUE(console.throttle.byAddress.empty()) << "a refused login counts as no guess";
}

TEST_F(WebServerTest, ANameGivenWithHostAndThisConsolesOwnOriginLogIn) {
  // Spelled with capitals while the request uses small letters: host names are compared without
  // regard to case.
  console.hostNames = {"Bank.Example"};
  WebCallOptions options;
  options.body = kRightLogin;
  // The origin says https although the console is spoken to in plain HTTP, so the scheme doesn't
  // have to match.
  options.headers = {{"Host", "bank.example"}, {"Origin", "https://bank.example"}};
  EXPECT_EQ(Call("POST", "/api/login", options).status, 200);
  // Port 9000 is the near end of the tunnel, not the port listened on. It passes because Host and
  // Origin agree with each other.
  options.headers = {{"Host", "localhost:9000"}, {"Origin", "http://localhost:9000"}};  // an SSH tunnel
  EXPECT_EQ(Call("POST", "/api/login", options).status, 200);
}

TEST_F(WebServerTest, EightyWrongLoginsAtOnceCostOnlyTheirAddress) {
  auto [cookie, token] = LogIn();
  std::atomic<int> refusedAtOnce{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> flood;
  for (int n = 0; n < 80; ++n)
    flood.emplace_back([&] {
      auto start = Clock::now();
      WebReply answer = LoginFrom("127.0.0.1", R"({"secret":"guess"})");
      if (answer.answered) ++answered;
      // Counts only refusals that came without the wait a wrong guess gets; a 429 after a long
      // hold would still tie up the server.
      if (answer.status == 429 && MsSince(start) < 500) ++refusedAtOnce;
    });
  // Gives the guesses time to arrive, so the sysop's requests meet the flood in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SysopIsServedWithinASecond(cookie, token);
  WebReply next = LoginFrom("127.0.0.1");
  EXPECT_EQ(next.status, 429) << "the flood's address waits, even with the right secret";
  EXPECT_NE(ReplyHeader(next, "retry-after"), "");
  // The threads use this function's variables by reference. The checks before this point are
  // EXPECTs because leaving early with unjoined threads would end the whole process.
  for (std::thread& guess : flood) guess.join();
  EXPECT_EQ(answered.load(), 80);
  // The failures allowed before refusal, and one more, may be answered slowly. With a limit of 5,
  // for example, at least 74 of the 80 would have to be refused at once.
  EXPECT_GE(refusedAtOnce.load(), 80 - kFailuresBeforeRefusal - 1);
}

TEST_F(WebServerTest, SlowClientsAreCutOffAtTheirDeadlineAndHoldNoOneUp) {
  auto [cookie, token] = LogIn("127.0.0.5");
  // Shortened so the test needn't wait for the usual deadline; set before the slow clients connect
  // so that it applies to them.
  console.requestDeadlineMs = 1500;
  std::vector<int> slow;
  for (int n = 0; n < 80; ++n) {
    int fd = ConnectToConsole(console.port);
    ASSERT_GE(fd, 0);
    // No blank line follows, so the request's headers never end.
    std::string start = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // MSG_NOSIGNAL makes a send to a closed connection return an error; otherwise SIGPIPE could
    // kill the test process.
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // One header line each every 300 ms: under any per-read time-out.
    for (int line = 0; !stop; ++line) {
      std::string header = "X-Slow-" + std::to_string(line) + ": 1\r\n";
      // MSG_DONTWAIT keeps one full socket from holding up the lines meant for the others.
      for (int fd : slow) send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SysopIsServedWithinASecond(cookie, token);
  // The whole request has a deadline, however it trickles.
  auto deadline = Clock::now() + std::chrono::milliseconds(4000);
  // Four seconds leave ample room beyond the 1500 ms deadline. The clients keep sending all this
  // time, so only the console can bring the count to zero.
  while (OpenConnections(console) > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(OpenConnections(console), 0) << "slow clients kept past the request's deadline";
  // The trickle must have ended before the descriptors are closed, or it could write to a number
  // that has since been reused.
  stop = true;
  trickle.join();
  for (int fd : slow) close(fd);
}

TEST_F(WebServerTest, AHugeChunkedBodyIsRefusedWithoutTheConsoleGrowing) {
  long before = ResidentKb();
  int fd = ConnectToConsole(console.port);
  ASSERT_GE(fd, 0);
  // The path is no API route, so the limit on a body has to hold before any handler or session
  // check would matter.
  std::string head = "POST /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::string chunk(1 << 20, 'x');
  char size[32];
  // A chunk starts with its length in hex: 1 << 20 bytes gives "100000". The closing chunk of
  // length zero is never sent, so the body has no end.
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  chunk = size + chunk + "\r\n";
  long sentMb = 0;
  timeval patience{2, 0};
  // If the console stopped reading but kept the connection, send would block once the buffers were
  // full; this gives up after two seconds.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  for (; sentMb < 300; ++sentMb) {
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(chunk.size())) break;
  }
  std::string said = ReadUntilClosed(fd, 2000);
  close(fd);
  EXPECT_LT(sentMb, 300) << "the console took the whole body";
  // Closing a socket with unread data can reset the connection and lose the answer on its way, so
  // an empty reply is accepted as well as a 413.
  EXPECT_TRUE(said.empty() || said.rfind("HTTP/1.1 413", 0) == 0) << said.substr(0, 200);
  // The limit is 64 MB, far below the 300 MB offered, yet wide enough for the buffers of the test
  // client, which count in the same process.
  EXPECT_LT(ResidentKb() - before, 64 * 1024);

  // As many headers as a flood can send: refused as well.
  std::string headers = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // About 96 KB of headers with no blank line at the end, so the refusal has to come while they
  // are still being read.
  for (int n = 0; n < 1000; ++n) headers += "X-Filler-" + std::to_string(n) + ": " + std::string(80, 'y') + "\r\n";
  fd = ConnectToConsole(console.port);
  send(fd, headers.data(), headers.size(), MSG_NOSIGNAL);
  said = ReadUntilClosed(fd, 2000);
  close(fd);
  EXPECT_TRUE(said.empty() || said.rfind("HTTP/1.1 431", 0) == 0) << said.substr(0, 200);

  auto [cookie, token] = LogIn();
  // One byte over the limit, with a valid cookie and token, so size is the only ground for
  // refusal.
  WebReply huge = Call("POST", "/api/nodes/1/keys", WithHeaders({{"Cookie", cookie}, {kCsrfHeader, token}},
                                                                 std::string(kMostRequestBytes + 1, ' ')));
  EXPECT_EQ(huge.status, 413) << huge.problem;
  EXPECT_EQ(Call("GET", "/api/books/accounts", WithHeaders({{"Cookie", cookie}})).status, 200);
}

TEST_F(WebServerTest, GarbageIsTurnedAwayAndConnectionsBeyondTheBoundAreClosedAtOnce) {
  int fd = ConnectToConsole(console.port);
  // Twenty thousand bytes without a line break: the first line alone is far too long and isn't
  // HTTP.
  std::string garbage(20000, '\x01');
  garbage += "\r\n\r\n";
  send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
  std::string said = ReadUntilClosed(fd, 2000);
  close(fd);
  EXPECT_TRUE(said.empty() || said.rfind("HTTP/1.1 4", 0) == 0) << said.substr(0, 200);

  std::vector<int> idle;
  for (int n = 0; n < kMostConnections; ++n) idle.push_back(ConnectToConsole(console.port));
  auto deadline = Clock::now() + std::chrono::seconds(3);
  // A connect can succeed in the kernel's queue before the console has accepted it. Waiting for
  // the full count makes sure the next connection is really the one beyond the bound.
  while (OpenConnections(console) < kMostConnections && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int extra = ConnectToConsole(console.port);
  ASSERT_GE(extra, 0);
  auto start = Clock::now();
  EXPECT_EQ(ReadUntilClosed(extra, 2000), "");
  EXPECT_LT(MsSince(start), 1000) << "a connection beyond the bound was kept waiting";
  close(extra);
  for (int one : idle) close(one);
  deadline = Clock::now() + std::chrono::seconds(3);
  // The places must be free again first, or the closing request would itself be turned away.
  while (OpenConnections(console) > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Call("GET", "/").status, 200);
}

TEST_F(WebServerTest, ASecondConsoleOnTheAddressIsRefusedAndSessionsOutliveARestart) {
  WebConsole second;
  std::string problem;
  // Uses the port the fixture's console already holds.
  EXPECT_FALSE(ListenWebConsole(second, "127.0.0.1", console.port, problem));
  EXPECT_NE(problem.find("address in use"), std::string::npos) << problem;

  auto [cookie, token] = LogIn();
  struct stat info {};
  ASSERT_EQ(stat(console.sessionsPath.c_str(), &info), 0);
  // The file keeps live sessions, so only its owner may read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The first console has to be finished with the sessions file before another loads it.
  StopWebConsole(console);
  serving.join();

  // Still holds the text of the refused listen above, which would fail the check after loading.
  problem.clear();
  WebConsole restarted;
  restarted.runDirectory = console.runDirectory;
  restarted.doorDirectory = dir;
  restarted.secret = kSecret;
  restarted.sessionsPath = console.sessionsPath;
  restarted.sessions = LoadSessions(restarted.sessionsPath, WebNowMs(), problem);
  EXPECT_EQ(problem, "");
  // The port is a new one; the old cookie must work all the same.
  ASSERT_TRUE(ListenWebConsole(restarted, "127.0.0.1", 0, problem)) << problem;
  std::thread again;
  Serve(restarted, again);
  WebReply session = WebCall(restarted.port, "GET", "/api/session", WithHeaders({{"Cookie", cookie}}));
  EXPECT_EQ(session.status, 200) << session.body;
  // The token survives along with the session, so a page left open can go on making changes.
  EXPECT_NE(session.body.find(token), std::string::npos);
  // TearDown knows only the fixture's console, so this one is stopped and joined here.
  StopWebConsole(restarted);
  again.join();
}

}  // namespace
