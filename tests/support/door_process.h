// The real hourhoard binary as a child process, with the test as its
// caller on one end of a socket pair: either as the door's standard input
// and output ("/FD") or as an inherited descriptor (HOURHOARD_COM1=fd:N or
// telnet:N); or on the master side of a pty whose other side is the door's
// standard input/output and controlling terminal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DoorProcessOptions {
  std::string binary;                             // the door; tests pass HOURHOARD_BINARY
  std::vector<std::string> args;                  // after the program name
  std::string workDir;                            // the door's working directory
  std::map<std::string, std::string> env;         // added to PATH and HOME
  bool callerOnStdio = true;                      // else fd 3 with HOURHOARD_COM1=fd:3
  bool callerOnPty = false;                       // with stdio: a pty, as a BBS's standard I/O method gives
  bool telnet = false;                            // with fd 3: HOURHOARD_COM1=telnet:3
  bool lineFromDropFile = false;                  // with fd 3: no HOURHOARD_COM1, the drop file names it
  int standardError = -1;                         // the door's fd 2; -1 keeps the test's
};

class DoorProcess {
 public:
  explicit DoorProcess(const DoorProcessOptions& options);
  ~DoorProcess();  // kills the door if it still runs
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Reads whatever the door sends for up to timeoutMs; appends to `received`.
  std::string ReadFor(int64_t timeoutMs);
  // Reads until `text` has been received (true) or the time is up (false).
  bool ReadUntil(const std::string& text, int64_t timeoutMs);
  void Send(const std::string& bytes);
  // The caller hangs up.
  void CloseCaller();
  void Signal(int signalNumber);
  // The exit code, 128 + signal when killed by one, -1 when the door still
  // ran at the timeout (it is then killed).
  int WaitExit(int64_t timeoutMs);

  std::string received;  // everything the door sent so far
  pid_t pid = -1;

 private:
  int caller_ = -1;
  bool callerIsSocket_ = true;
  bool reaped_ = false;
  int status_ = 0;
};
