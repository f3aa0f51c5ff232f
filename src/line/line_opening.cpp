/*
 * Turns the door's line settings into a CallerLine by choosing descriptors and flags and leaving
 * the rest to OpenDescriptorLine. The choice runs from fossil through the descriptor prefixes to a
 * device path and last the port number. Inherited descriptors stay open when the line is released,
 * while a device opened here belongs to its line.
 */
#include "line/line_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "line/fd_line.h"

namespace {

// "fd:N" and "telnet:N": N must be all digits and a descriptor number.
bool ParseDescriptor(const std::string& value, const std::string& prefix, int& fd) {
  if (value.compare(0, prefix.size(), prefix) != 0) return false;
  const char* first = value.data() + prefix.size();
  const char* last = value.data() + value.size();
  if (first == last) return false;
  // from_chars takes a minus sign and stops at the first non-digit, so "fd:-3" fails the sign test
  // and "fd:3x" the end test.
  auto [end, error] = std::from_chars(first, last, fd);
  return error == std::errc() && end == last && fd >= 0;
}

std::unique_ptr<CallerLine> OpenDevice(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for carrier; O_NOCTTY keeps the tty from becoming the
  // controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto line = OpenDescriptorLine({.readFd = fd, .writeFd = fd, .closeOnRelease = true, .flowControl = true});
  // A null line has taken no ownership, so the descriptor is closed here.
  if (!line) close(fd);
  return line;
}

}  // namespace

std::unique_ptr<CallerLine> OpenRealCallerLine(const std::string& comValue, int port, bool fossil) {
  if (fossil) return OpenDescriptorLine({.readFd = STDIN_FILENO, .writeFd = STDOUT_FILENO});
  int fd = -1;
  if (ParseDescriptor(comValue, "fd:", fd)) return OpenDescriptorLine({.readFd = fd, .writeFd = fd, .flowControl = true});
  if (ParseDescriptor(comValue, "telnet:", fd))
    return OpenDescriptorLine({.readFd = fd, .writeFd = fd, .telnet = true});
  if (ParseDescriptor(comValue, kNegotiatedTelnetPrefix, fd))
    return OpenDescriptorLine({.readFd = fd, .writeFd = fd, .telnet = true, .telnetNegotiated = true});
  if (!comValue.empty()) return OpenDevice(comValue);
  if (port < 1) return nullptr;
  return OpenDevice("/dev/ttyS" + std::to_string(port - 1));
}

std::string CallerLineName(const std::string& comValue, int port, bool fossil) {
  if (fossil) return "standard input/output";
  if (!comValue.empty()) return comValue;
  return "/dev/ttyS" + std::to_string(port - 1);
}
