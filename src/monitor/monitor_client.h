// The sysop's side of a node's monitor socket: listing the nodes of a run
// directory, and attaching to one in the sysop's own terminal.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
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

// Whose run directories and sockets a monitor takes for a door's: its own
// user's, root's, and the door's user's when one is named. Root may open
// anyone's, so without the door's user named it trusts no other user: a
// node any user made would be given root's keys (and asked for his shell).
struct MonitorTrust {
  uid_t self = geteuid();
  std::optional<uid_t> doorUser;  // --door-user, or the owner of the door directory given
};

// Why a run directory or socket owned by `owner` is not the door's ("" when
// it is): "owned by uid 1001 (mallory), not you, root or the door's user".
std::string OwnerDistrust(uid_t owner, const MonitorTrust& trust);
// The user id of `user`, a login name or a number; none when no such user.
std::optional<uid_t> UserIdOf(const std::string& user);

struct NodeListing {
  std::string socketPath;
  MonitorHello hello;
};

// Every door answering in `runDirectory`, by node. A socket nobody answers
// on (a door that was killed) is left out, and so is one `trust` does not
// take: `skipped` says so. A directory that cannot be read, that others may
// write or that `trust` does not take lists nothing: `problem` says
// "cannot read DIR: reason".
std::vector<NodeListing> ListNodes(const std::string& runDirectory, const MonitorTrust& trust,
                                   std::string* problem = nullptr, std::vector<std::string>* skipped = nullptr);
// Why a node's socket is not to be attached to ("" when it may be): its
// run directory or the socket itself is not one `trust` takes, or others
// may write the directory. "cannot read DIR: reason" or "SOCKET: reason".
std::string NodeSocketDistrust(const std::string& socketPath, const MonitorTrust& trust);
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
// the sysop's shell runs `shellPath` here, in the sysop's terminal, only
// when this sysop pressed the shell key (F5) since the last shell of this
// attachment: the door asks, the monitor decides. Any other request is
// answered as a shell that ended at once.
AttachOutcome AttachToNode(const std::string& socketPath, const MonitorTrust& trust, Presenter& presenter,
                           const std::string& shellPath);
