#include "monitor/monitor_endpoint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/system_log.h"
#include "platform/unique_fd.h"

namespace {

constexpr int kListenBacklog = 8;

// A path must leave room for its closing zero byte, which the copy of size + 1 bytes includes.
// With Linux's 108-byte sun_path, 107 characters fit and 108 are refused.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string Problem(const std::string& path, int error) { return path + ": " + SystemErrorText(error); }

// The directory must exist by now, since realpath fails on a missing one and the name then comes
// back as it was given.
std::string AbsoluteDirectory(const std::string& directory) {
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return directory;
  return resolved;
}

bool MakePrivateDirectory(const std::string& directory, std::string& problem) {
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = Problem(directory, errno);
    return false;
  }
  // An existing directory passes mkdir's EEXIST, so it is examined here like a new one. lstat does
  // not follow links: a symbolic link to a directory is refused.
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    problem = directory + ": not a directory";
    return false;
  }
  // Whoever may write the directory may put his own socket in the node's
  // place, and the sysop's monitor would talk to it.
  problem = RunDirectoryProblem(directory, info);
  return problem.empty();
}

// True when nothing answers on `path` any more, so it may be replaced.
bool SocketIsStale(const std::string& path, std::string& problem) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return true;  // nothing there
  if (!S_ISSOCK(info.st_mode)) {
    problem = path + ": exists and is not a socket";
    return false;
  }
  if (UniqueFd probe(ConnectToEndpoint(path)); probe.IsOpen()) {
    problem = path + ": another door is running on this node";
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    problem = Problem(path, errno);
    return false;
  }
  return true;
}

}  // namespace

std::string RunDirectoryProblem(const std::string& directory, const struct stat& info) {
  if (info.st_uid != geteuid())
    return directory + ": owned by uid " + std::to_string(info.st_uid) + ", not by the door's user (uid " +
           std::to_string(geteuid()) + ")";
  // Either write bit is enough to refuse: mode 0775 is reported as "0775", while 0755 passes.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return directory + ": others may write it (mode " + mode + "); chmod 700 it";
  }
  return "";
}

// Node 3 gives node3.sock; node 0 in process 4711 gives node4711.sock.
std::string EndpointName(int node, pid_t processId) {
  return "node" + std::to_string(node != 0 ? static_cast<long>(node) : static_cast<long>(processId)) + ".sock";
}

EndpointOpening OpenMonitorEndpoint(const std::string& directory, const std::string& name) {
  EndpointOpening opening;
  if (!MakePrivateDirectory(directory, opening.problem)) return opening;
  opening.path = AbsoluteDirectory(directory) + "/" + name;
  sockaddr_un address{};
  if (!FillAddress(opening.path, address)) {
    opening.problem = opening.path + ": path too long for a socket";
    return opening;
  }
  if (!SocketIsStale(opening.path, opening.problem)) return opening;
  // Bound and listening under a name of its own first, then linked into
  // the node's name: a socket that is there always answers, so a door
  // starting beside it never takes it for one a killed door left.
  // (A name no longer than the node's, so a path that fits fits both.)
  std::string staging = AbsoluteDirectory(directory) + "/.n" + std::to_string(getpid());
  sockaddr_un stagingAddress{};
  if (!FillAddress(staging, stagingAddress)) {
    opening.problem = opening.path + ": path too long for a socket";
    return opening;
  }
  unlink(staging.c_str());
  UniqueFd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int fd = listening.Get();
  if (fd < 0) {
    opening.problem = Problem(opening.path, errno);
    return opening;
  }
  // The socket must never exist with looser rights, not even for a moment.
  mode_t oldMask = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&stagingAddress), sizeof stagingAddress);
  int bindError = errno;
  umask(oldMask);
  if (bound != 0 || listen(fd, kListenBacklog) != 0) {
    opening.problem = Problem(opening.path, bound != 0 ? bindError : errno);
    if (bound == 0) unlink(staging.c_str());
    return opening;
  }
  int linked = link(staging.c_str(), opening.path.c_str());
  int linkError = errno;
  // Another door that started at the same moment linked its socket first.
  if (linked != 0 && linkError == EEXIST && SocketIsStale(opening.path, opening.problem)) {
    linked = link(staging.c_str(), opening.path.c_str());
    linkError = errno;
  }
  unlink(staging.c_str());
  if (linked != 0) {
    if (opening.problem.empty()) opening.problem = Problem(opening.path, linkError);
    return opening;
  }
  opening.fd = listening.Release();
  return opening;
}

bool PeerMayAttach(uid_t peer, uid_t door) { return peer == door || peer == 0; }

int AcceptMonitor(int listenFd) {
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;  // EAGAIN: none waits; anything else: try at the next wake
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel records the peer's user id, so the peer cannot claim another. A refused peer is
    // closed and the loop tries the next one waiting.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && PeerMayAttach(peer.uid, geteuid())) return fd;
    close(fd);
  }
}

int ConnectToEndpoint(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, and the caller should see why connect failed.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Returns 0 when the socket buffer is full, so the caller keeps the rest and tries later.
// MSG_NOSIGNAL turns a vanished peer into -1 rather than a SIGPIPE, and MSG_DONTWAIT keeps even a
// blocking descriptor from waiting.
long SendSome(int fd, const char* data, size_t size) {
  for (;;) {
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}
