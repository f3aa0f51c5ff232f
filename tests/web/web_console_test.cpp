// The console's HTTP server in-process: who gets in, and what bad clients get.
#include "web/web_console.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <thread>

#include "support/scratch_directory.h"

namespace {

// Handed to the console in SetUp and posted by LogIn, so both sides hold the same 64 hex digits
// and no secret file is involved.
constexpr const char* kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Gives each test its own scratch directory, console and serving thread, so sessions and login
// failures in one test can't affect the next. Requests travel over a real loopback socket.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("hourhoard-web-server");
    console.runDirectory = dir + "/run";
    console.doorDirectory = dir;
    console.secret = kSecret;
    std::string problem;
    // Port 0 lets the system pick a free port, so parallel runs don't collide. Client() reads the
    // chosen one from console.port, so it must be called after this.
    ASSERT_TRUE(ListenWebConsole(console, "127.0.0.1", 0, problem)) << problem;
    // Serving blocks until the console is stopped, hence the separate thread. The wait below keeps
    // a short test from reaching StopWebConsole before the server runs.
    serving = std::thread([this] { ServeWebConsole(console); });
    while (!console.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The order matters: stopping lets the serving call return, the join waits for that, and only
  // then does the directory go. After a failed listen in SetUp no thread was started, which is why
  // joinable() is checked.
  void TearDown() override {
    StopWebConsole(console);
    if (serving.joinable()) serving.join();
    std::filesystem::remove_all(dir);
  }
  httplib::Client Client() {
    httplib::Client client("127.0.0.1", console.port);
    // Ten seconds, which must stay above the deliberate delay of a refused login.
    client.set_read_timeout(10);
    return client;
  }
  // Logs in; the cookie and the CSRF token of the session.
  std::pair<std::string, std::string> LogIn() {
    httplib::Client client = Client();
    auto answer = client.Post("/api/login", std::string(R"({"secret":")") + kSecret + "\"}", "application/json");
    EXPECT_TRUE(answer && answer->status == 200);
    std::string cookie = answer->get_header_value("Set-Cookie");
    // Keeps only the name=value pair, the form a Cookie request header takes; attributes such as
    // HttpOnly follow the first semicolon.
    cookie = cookie.substr(0, cookie.find(';'));
    auto session = client.Get("/api/session", {{"Cookie", cookie}});
    EXPECT_TRUE(session && session->status == 200);
    return {cookie, nlohmann::json::parse(session->body)["csrfToken"]};
  }

  std::string dir;
  WebConsole console;
  std::thread serving;
};

TEST_F(WebServerTest, EveryApiRequestNeedsTheSessionAndEveryChangeItsToken) {
  auto [cookie, token] = LogIn();
  // The rows for one path show the order of the checks. A POST to /api/nodes/1/keys gets 401 with
  // a token but no cookie, 403 with the cookie alone, and 409 with both, so it has passed both
  // checks.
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
    // A foreign origin goes with each request, so the check below proves that the server grants it
    // no cross-origin access, even on successful answers.
    httplib::Headers headers = {{"Origin", "http://evil.example"}};
    if (c.withCookie) headers.emplace("Cookie", cookie);
    if (c.withToken) headers.emplace(kCsrfHeader, token);
    httplib::Client client = Client();
    httplib::Result answer = std::string(c.method) == "GET"
                                 ? client.Get(c.path, headers)
                                 : client.Post(c.path, headers, R"({"key":"time-up","savings":1})", "application/json");
    // A Result is false when no response arrived, so this has to stop the test before answer is
    // dereferenced.
    ASSERT_TRUE(answer) << c.method << " " << c.path;
    EXPECT_EQ(answer->status, c.status) << c.method << " " << c.path << ": " << answer->body;
    EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin")) << c.path;
    EXPECT_NE(answer->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    if (answer->status >= 400) {
      EXPECT_NE(answer->body.find("\"problem\""), std::string::npos) << c.path;
    }
  }
}

TEST_F(WebServerTest, TheLoginSetsAStrictCookieAndAWrongSecretIsSlowed) {
  httplib::Client client = Client();
  // Taken before the request, so the measured time covers the whole delay. Only a lower bound is
  // checked, which a slow machine can't break.
  auto started = std::chrono::steady_clock::now();
  auto wrong = client.Post("/api/login", R"({"secret":"00"})", "application/json");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kFirstLoginDelayMs));
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  // Unparsable JSON gets the same 401 as a wrong secret.
  auto garbage = client.Post("/api/login", "{not json", "application/json");
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->status, 401);

  auto right = client.Post("/api/login", std::string(R"({"secret":")") + kSecret + "\"}", "application/json");
  ASSERT_TRUE(right);
  std::string cookie = right->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  // A successful login leaves the count at zero although refused attempts came just before it.
  EXPECT_EQ(console.throttle.failuresInARow, 0);
}

TEST_F(WebServerTest, GarbageAndHugeRequestsAreTurnedAwayAndOthersStillServed) {
  // A raw socket, because the HTTP client would only send well-formed requests.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(console.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string garbage(20000, '\x01');
  garbage += "\r\n\r\n";
  // MSG_NOSIGNAL turns a connection closed early by the server into an error return; otherwise
  // SIGPIPE could end the whole test program.
  send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
  // Closes only the sending half: the server sees the end of input while its answer can still be
  // read.
  shutdown(fd, SHUT_WR);
  char answer[256];
  ssize_t got = 0;
  std::string said;
  while ((got = recv(fd, answer, sizeof answer, 0)) > 0) said.append(answer, static_cast<size_t>(got));
  close(fd);  // the server closed it: recv saw the end
  // Dropping the connection silently is as acceptable as a 4xx answer. rfind from position 0
  // matches only at the start of the text.
  EXPECT_TRUE(said.empty() || said.rfind("HTTP/1.1 4", 0) == 0) << said;

  auto [cookie, token] = LogIn();
  httplib::Client client = Client();
  // One byte over the limit, with a valid cookie and token so that 413 can't be masked by 401 or
  // 403.
  auto huge = client.Post("/api/nodes/1/keys", {{"Cookie", cookie}, {kCsrfHeader, token}},
                          std::string(kMostRequestBytes + 1, ' '), "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  auto fine = Client().Get("/api/books/accounts", {{"Cookie", cookie}});
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
}

}  // namespace
