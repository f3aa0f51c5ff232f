// The door's own set-up: the command line, the configuration file and the
// door's name. Start-up fills it (the bank sets the title and version before
// it); read-only afterwards.
#pragma once

#include <string>

#include "door/configuration_lines.h"

struct DoorSetUp {
  ConfigurationFile configuration;      // read once by start-up
  std::string configPath;
  std::string dropFilePath;
  // The same two as the sysop typed them (not upper-cased), for messages:
  // a Linux sysop looks for the file he named.
  std::string configPathAsTyped;
  std::string dropFilePathAsTyped;
  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopFullName;
  std::string doorTitle;
  std::string doorVersion;
  bool checkOnly = false;             // hourhoard --check: read as a call would, create nothing
  bool commandLineLocal = false;      // "LOCAL" was on the command line
};
