/*
 * Finds running doors through their sockets in a run directory and attaches the sysop's terminal
 * to one of them. Listing and attaching both check who owns the directory and the socket before
 * connecting, then wait for a hello as the first frame. Received bytes collect in a FrameReader,
 * from which whole frames are taken; one reader must serve a connection from the hello on, since a
 * read may bring in bytes of later frames. Once attached, a single loop draws incoming screens,
 * runs the shell on request and sends keys back.
 */
#include "monitor/monitor_client.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <utility>

#include "monitor/monitor_endpoint.h"
#include "platform/shell_runner.h"
#include "platform/system_log.h"
#include "platform/unique_fd.h"
#include "terminal/cp437.h"
#include "terminal/presenter.h"

namespace {

constexpr int kHelloPatienceMs = 1000;  // a door in the sysop's shell answers nobody
// The length is given because the first byte is NUL; built from a plain C string, the key would be
// empty.
constexpr std::string_view kShellKey("\0\x3F", 2);  // F5, the sysop key that asks the door for his shell

// The monotonic clock keeps deadlines in place when the wall clock is set. 12 s and 345,678,901 ns
// give 12345.
int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The socket may take a frame in pieces, so the loop goes on from what was sent. MSG_NOSIGNAL
// turns a vanished door into a false return instead of a SIGPIPE that would end the client. After
// false, part of the frame may already be out.
bool SendFrame(int fd, MonitorFrameType type, std::string_view payload) {
  std::string frame = EncodeFrame(type, payload);
  for (size_t done = 0; done < frame.size();) {
    ssize_t sent = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// Reads from the door into `reader`; false when it has gone or sent garbage.
bool ReceiveSome(int fd, FrameReader& reader) {
  char chunk[8192];
  ssize_t got;
  do got = recv(fd, chunk, sizeof chunk, 0);
  while (got < 0 && errno == EINTR);
  // Zero bytes mean the door closed the connection. AttachToNode tells that from garbage by
  // reader.broken.
  return got > 0 && FeedFrames(reader, std::string_view(chunk, static_cast<size_t>(got)));
}

// The patience covers the whole hello, not a single read, so a door sending byte by byte cannot
// stretch it. Buffered frames are looked at before the clock, and a first frame of another type
// ends the wait at once.
std::optional<MonitorHello> ReadHello(int fd, FrameReader& reader, int patienceMs) {
  int64_t deadline = MonotonicMs() + patienceMs;
  for (;;) {
    if (std::optional<MonitorFrame> frame = NextFrame(reader)) {
      if (frame->type != MonitorFrameType::kHello) return std::nullopt;
      return DecodeHello(frame->payload);
    }
    int left = static_cast<int>(deadline - MonotonicMs());
    pollfd in{fd, POLLIN, 0};
    // The test of left comes first because poll takes a negative timeout as no limit.
    if (left <= 0 || poll(&in, 1, left) <= 0 || !ReceiveSome(fd, reader)) return std::nullopt;
  }
}

// Three bytes reach U+FFFF, which covers the characters of CP437. U+00E9 becomes C3 A9 and U+2588
// becomes E2 96 88.
std::string Utf8Of(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// A name from the door as the sysop's terminal shows it; control
// characters become blanks so that a name cannot steer his terminal.
std::string Readable(const std::string& cp437) {
  std::string out;
  // One character comes out for one byte, which the column padding in ListingText relies on.
  for (unsigned char c : cp437) out += c < 32 || c == 127 ? std::string(" ") : Utf8Of(UnicodeOfCp437(c));
  return out;
}

std::string JsonText(const std::string& cp437) {
  std::string out = "\"";
  for (unsigned char c : cp437) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 32 || c == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += Utf8Of(UnicodeOfCp437(c));
    }
  }
  return out + "\"";
}

// 75 gives "1:15" and 3725 gives "1:02:05".
std::string Duration(uint32_t seconds) {
  char text[32];
  if (seconds >= 3600) std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

// The entry's strings lie in the local buffer, so the name is copied out on return. An id without
// an account gives "".
std::string UserNameOf(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return "";
  return found->pw_name;
}

// Returns the reason for refusing the directory, or "" to accept it. Write permission counts
// because whoever has it can put other sockets in place: 0755 passes, 0775 does not.
std::string RunDirectoryDistrust(const std::string& runDirectory, const MonitorTrust& trust, uid_t& owner) {
  struct stat info {};
  if (stat(runDirectory.c_str(), &info) != 0) return SystemErrorText(errno);
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  owner = info.st_uid;
  if (std::string why = OwnerDistrust(info.st_uid, trust); !why.empty()) return why;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write it, so its sockets may be anyone's";
  return "";
}

// lstat looks at the entry itself, so a symbolic link is "not a socket" even when it points to
// one.
std::string SocketDistrust(const std::string& socketPath, const MonitorTrust& trust) {
  struct stat info {};
  if (lstat(socketPath.c_str(), &info) != 0) return SystemErrorText(errno);
  if (!S_ISSOCK(info.st_mode)) return "not a socket";
  return OwnerDistrust(info.st_uid, trust);
}

}  // namespace

std::string OwnerDistrust(uid_t owner, const MonitorTrust& trust) {
  if (owner == trust.self || owner == 0 || (trust.doorUser && owner == *trust.doorUser)) return "";
  std::string name = UserNameOf(owner);
  std::string who = "uid " + std::to_string(owner) + (name.empty() ? "" : " (" + name + ")");
  std::string text = "owned by " + who + ", not you, root or the door's user";
  if (!trust.doorUser) text += " (if " + who + " runs the door, say so with --door-user)";
  return text;
}

std::optional<uid_t> UserIdOf(const std::string& user) {
  // Without this an empty name would pass through the digit loop and come out as 0, root's id.
  if (user.empty()) return std::nullopt;
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_uid;
  // A number names a user id as it stands, account or not, as chown takes it.
  uid_t number = 0;
  for (char c : user) {
    // The limit is tested before multiplying, so the largest result is 1,000,000,009, which fits
    // 32 bits. The name lookup came first, so an account called "1000" wins over the number.
    if (c < '0' || c > '9' || number > 100'000'000) return std::nullopt;
    number = number * 10 + static_cast<uid_t>(c - '0');
  }
  return number;
}

std::vector<NodeListing> ListNodes(const std::string& runDirectory, const MonitorTrust& trust, std::string* problem,
                                   std::vector<std::string>* skipped) {
  std::vector<NodeListing> nodes;
  uid_t owner = 0;
  std::string distrust = RunDirectoryDistrust(runDirectory, trust, owner);
  DIR* directory = distrust.empty() ? opendir(runDirectory.c_str()) : nullptr;
  if (directory == nullptr) {
    if (problem != nullptr) *problem = "cannot read " + runDirectory + ": " + (distrust.empty() ? SystemErrorText(errno) : distrust);
    return nodes;
  }
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    // "node" and ".sock" make 9 characters. The length test also keeps size() - 5 from wrapping
    // below zero on a file named just "node".
    if (name.rfind("node", 0) != 0 || name.size() < 9 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    std::string path = runDirectory + "/" + name;
    if (std::string why = SocketDistrust(path, trust); !why.empty()) {
      if (skipped != nullptr) skipped->push_back(path + ": " + why + ", left alone");
      continue;
    }
    UniqueFd connection(ConnectToEndpoint(path));
    int fd = connection.Get();
    if (fd < 0) continue;
    FrameReader reader;
    // Doors are asked one after another, so ten silent ones hold the listing up for about ten
    // seconds. They are still listed, as "not answering".
    if (std::optional<MonitorHello> hello = ReadHello(fd, reader, kHelloPatienceMs)) {
      SendFrame(fd, MonitorFrameType::kDetach, "");
      nodes.push_back({path, *hello});
    } else {
      MonitorHello busy;
      busy.activity = "not answering";
      nodes.push_back({path, busy});
    }
  }
  closedir(directory);
  // readdir promises no order; the path settles ties between equal node numbers.
  std::sort(nodes.begin(), nodes.end(), [](const NodeListing& a, const NodeListing& b) {
    return a.hello.node != b.hello.node ? a.hello.node < b.hello.node : a.socketPath < b.socketPath;
  });
  return nodes;
}

std::string ListingText(const std::vector<NodeListing>& nodes) {
  if (nodes.empty()) return "No door is running.\n";
  std::string out = "NODE  PID      CALLER                     LEFT  DOING          FOR\n";
  for (const NodeListing& node : nodes) {
    const MonitorHello& hello = node.hello;
    std::string caller = Readable(hello.caller.substr(0, 25));
    // Padding counts CP437 bytes, not UTF-8 ones, to keep the columns straight: a 4-letter name
    // with one accent has 5 UTF-8 bytes but still gets 21 blanks.
    caller.append(std::max<int>(0, 25 - static_cast<int>(hello.caller.substr(0, 25).size())), ' ');
    char line[256];
    std::snprintf(line, sizeof line, "%4d  %-7u  %s  %4d  %-13s  %s\n", hello.node, hello.processId, caller.c_str(),
                  hello.minutesRemaining, Readable(hello.activity).c_str(), Duration(hello.activitySeconds).c_str());
    out += line;
  }
  return out;
}

std::string ListingJson(const std::vector<NodeListing>& nodes) {
  std::string out = "[";
  for (size_t i = 0; i < nodes.size(); ++i) {
    const MonitorHello& hello = nodes[i].hello;
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"node\": " + std::to_string(hello.node) + ", \"pid\": " + std::to_string(hello.processId) +
           ", \"caller\": " + JsonText(hello.caller) + ", \"minutesLeft\": " + std::to_string(hello.minutesRemaining) +
           ", \"activity\": " + JsonText(hello.activity) +
           ", \"activitySeconds\": " + std::to_string(hello.activitySeconds) +
           ", \"socket\": " + JsonText(nodes[i].socketPath) + "}";
  }
  return out + (nodes.empty() ? "]\n" : "\n]\n");
}

// Makes the checks of ListNodes for a path given directly: "/run/door/node1.sock" is judged with
// "/run/door", a bare file name with the current directory.
std::string NodeSocketDistrust(const std::string& socketPath, const MonitorTrust& trust) {
  size_t slash = socketPath.rfind('/');
  uid_t owner = 0;
  std::string directory = slash == std::string::npos ? "." : socketPath.substr(0, slash);
  if (std::string why = RunDirectoryDistrust(directory, trust, owner); !why.empty())
    return "cannot read " + directory + ": " + why;
  if (std::string why = SocketDistrust(socketPath, trust); !why.empty()) return socketPath + ": " + why;
  return "";
}

AttachOutcome AttachToNode(const std::string& socketPath, const MonitorTrust& trust, Presenter& presenter,
                           const std::string& shellPath) {
  if (std::string why = NodeSocketDistrust(socketPath, trust); !why.empty()) return {1, why};
  UniqueFd connection(ConnectToEndpoint(socketPath));
  int fd = connection.Get();
  if (fd < 0) return {1, socketPath + ": " + SystemErrorText(errno)};
  FrameReader reader;
  std::optional<MonitorHello> hello = ReadHello(fd, reader, 5 * kHelloPatienceMs);
  if (!hello || hello->version != kMonitorProtocolVersion) {
    return {1, socketPath + (hello ? ": the door speaks another version of the monitor protocol"
                                   : ": the door did not answer")};
  }
  // A door without a node number goes by its process id.
  std::string nodeName = "node " + std::to_string(hello->node != 0 ? hello->node : static_cast<int>(hello->processId));
  ScreenModel screen;
  NodeStatus display;
  bool shellAsked = false;  // this sysop pressed F5 since the last shell
  presenter.Draw(screen);
  for (;;) {
    // Whole frames are used up before poll, which wakes for new bytes on the socket but not for
    // those already in the reader. The hello's read may have left a screen there.
    while (std::optional<MonitorFrame> frame = NextFrame(reader)) {
      if (frame->type == MonitorFrameType::kScreen && DecodeScreen(frame->payload, screen, &display.localDisplayOn)) {
        presenter.Describe(display);
        presenter.Draw(screen);
      } else if (frame->type == MonitorFrameType::kShellStart) {
        // Another sysop's F5 on the same node, or a door that asks unasked:
        // the door is told the shell is over and goes on.
        if (std::exchange(shellAsked, false)) {
          presenter.Suspend();
          RunInteractiveShell(shellPath);
          presenter.Resume();
          presenter.Draw(screen);
        }
        SendFrame(fd, MonitorFrameType::kShellDone, "");
      } else {
        return {1, nodeName + " sent what no door sends; detached"};
      }
    }
    if (reader.broken) break;
    pollfd waits[2] = {{fd, POLLIN, 0}, {presenter.KeyFd(), POLLIN, 0}};
    // Without a key descriptor poll gets the socket alone. A signal is no failure: revents stay 0,
    // and the loop goes round again.
    if (poll(waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (waits[0].revents != 0 && !ReceiveSome(fd, reader)) {
      return {reader.broken ? 1 : 0, nodeName + (reader.broken ? ": garbage from the door; detached" : ": the door has ended")};
    }
    std::deque<std::string> keys;
    presenter.PumpKeys(keys);
    for (const std::string& key : keys) {
      // Tested before forwarding, so the detach key never reaches the door. Keys typed ahead of it
      // have been sent, those after it are dropped.
      if (key == std::string(1, kDetachKey)) {
        SendFrame(fd, MonitorFrameType::kDetach, "");
        return {0, "Detached from " + nodeName + "; the door goes on."};
      }
      // Noted before the key goes out, so that the door's kShellStart finds the request.
      if (key == kShellKey) shellAsked = true;
      if (IsPcKey(key) && !SendFrame(fd, MonitorFrameType::kKey, key)) {
        return {0, nodeName + ": the door has ended"};
      }
    }
  }
  return {1, nodeName + ": garbage from the door; detached"};
}

bool SendMonitorFrame(int fd, MonitorFrameType type, std::string_view payload) { return SendFrame(fd, type, payload); }

bool ReceiveMonitorBytes(int fd, FrameReader& reader) { return ReceiveSome(fd, reader); }

// Keep using the same reader afterwards: it may already hold frames that followed the hello.
std::optional<MonitorHello> ReadMonitorHello(int fd, FrameReader& reader, int patienceMs) {
  return ReadHello(fd, reader, patienceMs);
}
