// What the door tells its presenter about the call, besides the screen:
// the node, the caller, his minutes and what the door is doing, for the
// sysops' monitors of a node without a terminal of its own.
#pragma once

struct DoorContext;

// Hands the presenter the call as it stands; called before every wait.
void DescribeNode(DoorContext& door);

// Tells the sysop, once, why no monitor can attach to this node, if so;
// also where the door does not wait (its caller's input came first).
void TellMonitorProblemOnce(DoorContext& door);
