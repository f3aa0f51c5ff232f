// How the door reaches the machine it runs on: the door record's `platform`.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "line/caller_line.h"

class Clock;
class Presenter;
struct DoorContext;

// How the door reaches the machine it runs on. Filled by main (or by a test
// harness) before the door starts; nothing above platform/ owns these.
struct DoorPlatform {
  Clock* clock = nullptr;          // wall clock, tick counter and the one wait
  Presenter* presenter = nullptr;  // draws the local screen, gives local keys
  // Opens the caller's line for a port number; the real one follows the
  // HOURHOARD_COM<n> / stdio rules, tests hand in their in-memory line.
  std::unique_ptr<CallerLine> (*openLine)(DoorContext& door, int port, bool fossil) = nullptr;
  // Runs the sysop's shell on the local terminal and returns when it exits;
  // null runs RunInteractiveShell (tests put a fake here).
  void (*runShell)(DoorContext& door) = nullptr;
  // Sends one message to the system log (priority as syslog's); null logs
  // nothing: main puts the real syslog here, tests a recorder.
  void (*systemLog)(DoorContext& door, int priority, const std::string& message) = nullptr;
  // Says a line to the sysop at once where he may be reading besides the
  // screen (the real one: standard error, when that is not the caller's
  // line and the door draws no screen there); null says nothing.
  void (*tellSysop)(DoorContext& door, const std::string& line) = nullptr;
  // False when standard input is no terminal (a socket or pipe of the BBS).
  bool standardInputIsTerminal = true;
  std::map<std::string, std::string> environment;  // the process environment
  std::string commandLine;                          // arguments joined by blanks
};
