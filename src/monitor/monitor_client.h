// The sysop's side of a node's monitor socket: listing the nodes of a run
// directory, and attaching to one in the sysop's own terminal.
#pragma once

#include <string>
#include <vector>

#include "monitor/monitor_protocol.h"

class Presenter;

// The key that leaves a node without touching it (Ctrl-]): not a sysop key.
constexpr char kDetachKey = 0x1D;

// The pieces of a monitor's conversation, for every client of a node's
// socket (the terminal monitor and the web console).
// Sends one whole frame (blocking); false when the door has gone.
bool SendMonitorFrame(int fd, MonitorFrameType type, std::string_view payload);
// Reads what the door sent into `reader`; false when it has gone or sent garbage.
bool ReceiveMonitorBytes(int fd, FrameReader& reader);
// Waits up to `patienceMs` for the door's greeting; none when it sends
// anything else or nothing (a door in the sysop's shell answers nobody).
std::optional<MonitorHello> ReadMonitorHello(int fd, FrameReader& reader, int patienceMs);

struct NodeListing {
  std::string socketPath;
  MonitorHello hello;
};

// Every door answering in `runDirectory`, by node. A socket nobody answers
// on (a door that was killed) is left out, and so is one that is not the
// door's user's (or root's): `skipped` says so. A directory that cannot be
// read, or that others may write, lists nothing: `problem` says
// "cannot read DIR: reason".
std::vector<NodeListing> ListNodes(const std::string& runDirectory, std::string* problem = nullptr,
                                   std::vector<std::string>* skipped = nullptr);
// Why a node's socket is not to be attached to ("" when it may be): its
// run directory or the socket itself is not the door's user's (or root's),
// or others may write the directory. "cannot read DIR: reason" or
// "SOCKET: reason".
std::string NodeSocketDistrust(const std::string& socketPath);
// The listing as a table for people, and as JSON for scripts; callers'
// names are turned from the PC's character set into UTF-8.
std::string ListingText(const std::vector<NodeListing>& nodes);
std::string ListingJson(const std::vector<NodeListing>& nodes);

struct AttachOutcome {
  int exitCode = 0;
  std::string message;  // said once the terminal is back: why the monitor ended
};

// Shows the node's screen on `presenter` and sends it the sysop's keys
// until he presses the detach key or the door goes. The door's request for
// the sysop's shell runs `shellPath` here, in the sysop's terminal.
AttachOutcome AttachToNode(const std::string& socketPath, Presenter& presenter, const std::string& shellPath);
