#include "door/node_status.h"

#include "door/door_context.h"
#include "door/time_accounting.h"
#include "terminal/presenter.h"

void DescribeNode(DoorContext& door) {
  Presenter* presenter = door.platform.presenter;
  if (presenter == nullptr) return;
  NodeStatus status;
  status.lineOpen = door.line != nullptr && door.localMode == 0;
  status.node = door.nodeNumber;
  status.caller = door.userFullName;
  // Counted afresh: a node nobody watches may have slept since its last count.
  status.minutesRemaining = CountMinutesNow(door).minutesRemaining;
  status.localDisplayOn = door.localEcho == -1 || door.errorScreenShown;
  if (door.chatActive == 1) status.activity = "chat";
  else status.activity = door.activity.empty() ? "line input" : door.activity;
  auto runDirectory = door.platform.environment.find("HOURHOARD_RUN_DIR");
  if (runDirectory != door.platform.environment.end() && !runDirectory->second.empty())
    status.runDirectory = runDirectory->second;
  else
    status.runDirectory = "run";  // beside the door's own files
  presenter->Describe(status);
}
