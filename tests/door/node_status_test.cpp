#include "door/node_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/door_harness.h"
#include "terminal/presenter.h"

namespace {

// A headless node's presenter that could not listen for monitors.
class UnwatchablePresenter : public Presenter {
 public:
  void Draw(const ScreenModel&) override {}
  int KeyFd() const override { return -1; }
  void PumpKeys(std::deque<std::string>&) override {}
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
  std::string MonitorProblem() const override { return problem; }
  std::string problem;
};

std::vector<std::string> g_told;

// A second door on a node's number finds the node's socket taken: the
// sysop hears of it once, on the screen, in the system log and on the
// door's standard error.
TEST(DescribeNode, AMonitorSocketThatIsTakenIsToldToTheSysopOnce) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  UnwatchablePresenter presenter;
  h.door.platform.presenter = &presenter;
  g_told.clear();
  h.door.platform.tellSysop = [](DoorContext&, const std::string& line) { g_told.push_back(line); };
  DescribeNode(h.door);
  EXPECT_TRUE(h.systemLog.empty());
  presenter.problem = "/run/hh/node1.sock: another door is running on this node";
  for (int i = 0; i < 3; ++i) DescribeNode(h.door);
  const std::string said = "no monitor can attach: /run/hh/node1.sock: another door is running on this node";
  EXPECT_EQ(h.systemLog, (std::vector<std::string>{"node 1: " + said}));
  EXPECT_EQ(g_told, (std::vector<std::string>{"node 1: " + said}));
  EXPECT_NE(ScreenText(h.door.screen).find("Note: no monitor can attach to this node:"), std::string::npos);
  EXPECT_NE(ScreenText(h.door.screen).find("/run/hh/node1.sock: another door is running on this node (running as "),
            std::string::npos)
      << ScreenText(h.door.screen);
}

}  // namespace
