// The console's side of a node's socket, against a fake door: one
// connection however many pages watch, keys that arrive as the door's
// frames, and the detach when the last page leaves.
#include "web/node_hub.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "monitor/monitor_endpoint.h"
#include "support/scratch_directory.h"

namespace {

// Reads what the console sent until `frames` whole frames came or the time is up.
std::vector<MonitorFrame> Receive(int fd, FrameReader& reader, size_t frames, bool& ended) {
  std::vector<MonitorFrame> got;
  ended = false;
  // Each pass counts as 20 ms even when poll returns sooner, so 5000 is the longest wait, not an
  // exact one.
  for (int waited = 0; got.size() < frames && waited < 5000; waited += 20) {
    while (std::optional<MonitorFrame> frame = NextFrame(reader)) got.push_back(*frame);
    // Frames left in the reader by an earlier call may already be enough, and then the socket is
    // not touched.
    if (got.size() >= frames) break;
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, 20) != 1) continue;
    char chunk[256];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    // recv gives 0 once the other side has closed and -1 on an error; both count as the end.
    if (n <= 0) {
      ended = true;
      break;
    }
    // A read may stop in the middle of a frame. The reader keeps that part, which is why the test
    // passes the same one to every call.
    FeedFrames(reader, std::string_view(chunk, static_cast<size_t>(n)));
  }
  return got;
}

TEST(NodeHub, OneConnectionForEveryPageKeysReachTheDoorAndTheLastPageDetaches) {
  std::string dir = MakeScratchDirectory("hourhoard-node-hub");
  EndpointOpening endpoint = OpenMonitorEndpoint(dir, "node4.sock");
  ASSERT_GE(endpoint.fd, 0) << endpoint.problem;
  WebHub hub;
  StartHub(hub, dir);
  std::shared_ptr<NodeWatch> first = WatchNode(hub, "4", endpoint.path);
  std::shared_ptr<NodeWatch> second = WatchNode(hub, "4", endpoint.path);
  EXPECT_EQ(first, second);

  int door = -1;
  // The hub may connect some time after WatchNode returns, so accepting is tried again for up to
  // 250 * 20 ms = 5 seconds.
  for (int i = 0; i < 250 && door < 0; ++i) {
    door = AcceptMonitor(endpoint.fd);
    if (door < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(door, 0);
  MonitorHello hello;
  hello.node = 4;
  std::string greeting = EncodeFrame(MonitorFrameType::kHello, EncodeHello(hello));
  ASSERT_EQ(SendSome(door, greeting.data(), greeting.size()), static_cast<long>(greeting.size()));
  // An empty list sends no key, so the call serves as a probe: it returns an empty problem once
  // the node can take keys.
  for (int i = 0; i < 250 && !SendKeysToNode(hub, "4", {}).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // until the greeting is taken

  const std::string up = std::string(1, '\0') + '\x48';
  // The third key, a zero byte with a scan code of zero, is not among the two frames expected
  // below, yet the call reports no problem.
  EXPECT_EQ(SendKeysToNode(hub, "4", {up, "a", std::string(1, '\0') + '\0'}), "");
  EXPECT_NE(SendKeysToNode(hub, "5", {up}), "") << "a node nobody watches takes no keys";
  FrameReader reader;
  bool ended = false;
  std::vector<MonitorFrame> keys = Receive(door, reader, 2, ended);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, MonitorFrameType::kKey);
  EXPECT_EQ(keys[0].payload, up);
  EXPECT_EQ(keys[1].payload, "a");

  StopWatching(hub, first);
  EXPECT_EQ(AcceptMonitor(endpoint.fd), -1) << "no second connection";
  EXPECT_EQ(SendKeysToNode(hub, "4", {"b"}), "") << "one page still watches";
  StopWatching(hub, second);
  // The key b may come before the detach, so two frames are awaited and only the last is checked.
  std::vector<MonitorFrame> last = Receive(door, reader, 2, ended);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().type, MonitorFrameType::kDetach);
  Receive(door, reader, 1, ended);
  EXPECT_TRUE(ended);
  close(door);
  StopHub(hub);
  close(endpoint.fd);
  std::filesystem::remove_all(dir);
}

}  // namespace
