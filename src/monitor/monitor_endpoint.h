// The Unix socket on which a node without a terminal of its own lets
// sysops' monitors attach, and the monitor's way in. Only the door's own
// user and root may attach: the directory is 0700, the socket 0600, and
// every peer's user id is checked again when it connects.
#pragma once

#include <sys/stat.h>

#include <sys/types.h>

#include <string>

struct EndpointOpening {
  int fd = -1;          // listening, non-blocking, close-on-exec; -1 on failure
  std::string path;     // the socket's absolute path
  std::string problem;  // why there is none: "path: reason"
};

// The socket's name for a node: node<N>.sock, or the process id for node 0.
// Why a run directory cannot be trusted with a node's socket: not owned by
// the door's user, or others may write it (as ssh's strict modes). "" when it can.
std::string RunDirectoryProblem(const std::string& directory, const struct stat& info);

std::string EndpointName(int node, pid_t processId);

// Creates `directory` (mode 0700) when missing, replaces a socket left by
// a door that is gone, and listens on directory/name (mode 0600). A socket
// a live door still answers on is left alone.
EndpointOpening OpenMonitorEndpoint(const std::string& directory, const std::string& name);

// Whether a peer running as `peer` may attach to a door running as `door`.
bool PeerMayAttach(uid_t peer, uid_t door);

// Takes one waiting connection: its non-blocking descriptor, or -1 when
// none waits. A peer that may not attach is closed here and gives -1 too.
int AcceptMonitor(int listenFd);

// The monitor's side: a blocking connection to a node's socket, or -1.
int ConnectToEndpoint(const std::string& path);

// Writes what the descriptor takes now; returns the bytes written, or -1
// when the peer is gone.
long SendSome(int fd, const char* data, size_t size);
