#include "door/node_status.h"

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/time_accounting.h"
#include "terminal/presenter.h"
#include "terminal/screen_model.h"

namespace {

// A node whose monitor socket is taken (another door on the same node
// number) or cannot be made would otherwise run unwatchable without a word.
void TellMonitorProblem(DoorContext& door, const std::string& problem) {
  door.monitorProblemTold = true;
  std::string text = "no monitor can attach: " + problem;
  NoteToSystemLog(door, text);
  ConsoleWrite(door.screen,
               "\r\nNote: no monitor can attach to this node:\r\n" + FailureLine({"", problem}) + "\r\n");
  if (door.platform.tellSysop != nullptr)
    door.platform.tellSysop(door, "node " + std::to_string(door.nodeNumber) + ": " + text);
}

}  // namespace

void DescribeNode(DoorContext& door) {
  Presenter* presenter = door.platform.presenter;
  if (presenter == nullptr) return;
  NodeStatus status;
  status.lineOpen = door.line != nullptr && !door.localMode;
  status.node = door.nodeNumber;
  status.caller = door.userFullName;
  // Counted afresh: a node nobody watches may have slept since its last count.
  status.minutesRemaining = CountMinutesNow(door, ClockMinuteOfDay(door)).minutesRemaining;
  status.localDisplayOn = door.localEcho || door.errorScreenShown;
  if (door.chatActive) status.activity = "chat";
  else status.activity = door.activity.empty() ? "line input" : door.activity;
  auto runDirectory = door.platform.environment.find("HOURHOARD_RUN_DIR");
  if (runDirectory != door.platform.environment.end() && !runDirectory->second.empty())
    status.runDirectory = runDirectory->second;
  else
    status.runDirectory = "run";  // beside the door's own files
  presenter->Describe(status);
  TellMonitorProblemOnce(door);
}

void TellMonitorProblemOnce(DoorContext& door) {
  if (door.monitorProblemTold || door.platform.presenter == nullptr) return;
  std::string problem = door.platform.presenter->MonitorProblem();
  if (!problem.empty()) TellMonitorProblem(door, problem);
}
