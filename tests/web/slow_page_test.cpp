// A page that never reads its feed: dropped by the console, while the door
// (here a fake one on a real node socket) and the other pages go on at speed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "monitor/monitor_endpoint.h"
#include "monitor/monitor_protocol.h"
#include "support/scratch_directory.h"
#include "support/web_client.h"
#include "web/web_console.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSecret = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

// A door on node7.sock that greets one monitor and then sends a changed
// screen every 2 ms, never waiting for it: as the door drops what a slow
// monitor cannot take, this one counts the sends that would have waited.
struct FakeDoor {
  std::atomic<bool> stop{false};
  std::atomic<long> screens{0};
  std::atomic<long> longestSendMs{0};
  std::thread thread;
};

void RunFakeDoor(FakeDoor& door, int listenFd) {
  int fd = -1;
  while (!door.stop && fd < 0) {
    pollfd in{listenFd, POLLIN, 0};
    if (poll(&in, 1, 20) == 1) fd = AcceptMonitor(listenFd);
  }
  if (fd < 0) return;
  MonitorHello hello;
  hello.node = 7;
  hello.caller = "Fake Caller";
  std::string pending = EncodeFrame(MonitorFrameType::kHello, EncodeHello(hello));
  ScreenModel screen;
  for (long n = 0; !door.stop; ++n) {
    if (pending.empty()) {
      screen.cells[0].character = static_cast<uint8_t>('A' + n % 26);
      pending = EncodeFrame(MonitorFrameType::kScreen, EncodeScreen(screen));
    }
    auto start = Clock::now();
    long sent = SendSome(fd, pending.data(), pending.size());
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    door.longestSendMs = std::max(door.longestSendMs.load(), ms);
    if (sent < 0) break;
    pending.erase(0, static_cast<size_t>(sent));
    if (pending.empty()) ++door.screens;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(fd);
}

TEST(WebSlowPage, APageThatNeverReadsIsDroppedAndSlowsNeitherTheDoorNorTheOthers) {
  std::string dir = MakeScratchDirectory("hourhoard-web-slow");
  EndpointOpening endpoint = OpenMonitorEndpoint(dir + "/run", "node7.sock");
  ASSERT_GE(endpoint.fd, 0) << endpoint.problem;
  FakeDoor door;
  door.thread = std::thread(RunFakeDoor, std::ref(door), endpoint.fd);

  WebConsole console;
  console.runDirectory = dir + "/run";
  console.doorDirectory = dir;
  console.secret = kSecret;
  console.answerDeadlineMs = 1000;  // the stuck page goes sooner
  std::string problem;
  ASSERT_TRUE(ListenWebConsole(console, "127.0.0.1", 0, problem)) << problem;
  std::thread serving([&] { ServeWebConsole(console); });
  while (!WebConsoleServing(console)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  WebCallOptions login;
  login.body = std::string(R"({"secret":")") + kSecret + "\"}";
  WebReply answer = WebCall(console.port, "POST", "/api/login", login);
  ASSERT_EQ(answer.status, 200) << answer.problem;
  std::string cookie = ReplyHeader(answer, "set-cookie");
  cookie = cookie.substr(0, cookie.find(';'));

  // The stuck page: a tiny receive buffer, and it never reads.
  int stuck = socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(console.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string request = "GET /api/events?node=7 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
  send(stuck, request.data(), request.size(), MSG_NOSIGNAL);

  // A good page alongside it gets screen after screen.
  std::atomic<long> goodScreens{0};
  std::atomic<bool> goodStop{false};
  std::thread good([&] {
    int fd = ConnectToConsole(console.port);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char chunk[65536];
    std::string carry;  // an event's name may be split between reads
    while (!goodStop) {
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, 100) != 1) continue;
      ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      std::string text = carry + std::string(chunk, static_cast<size_t>(got));
      for (size_t at = 0; (at = text.find("event: screen", at)) != std::string::npos; ++at) ++goodScreens;
      carry = text.substr(text.size() > 16 ? text.size() - 12 : 0);
    }
    close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  long doorScreens = door.screens;
  EXPECT_GT(doorScreens, 200) << "the door was held up";
  EXPECT_GT(goodScreens.load(), 100) << "the good page was held up";

  // The stuck page goes after the write time-out; the good one stays.
  auto deadline = Clock::now() + std::chrono::milliseconds(3 * console.answerDeadlineMs);
  while (console.streams.load() > 1 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(console.streams.load(), 1);
  long before = goodScreens;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(goodScreens.load(), before);
  EXPECT_LT(door.longestSendMs.load(), 50);

  goodStop = true;
  good.join();
  close(stuck);
  door.stop = true;
  StopWebConsole(console);
  serving.join();
  door.thread.join();
  close(endpoint.fd);
  std::filesystem::remove_all(dir);
}

}  // namespace
