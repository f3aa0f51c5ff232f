// hourhoard --check: a door's set-up read as a call would read it, with
// nothing written and no screen shown, so that a sysop finds his mistakes
// before a caller does.
#pragma once

#include <map>
#include <string>
#include <vector>

struct SetUpItem {
  bool ok = false;
  std::string item;    // "configuration file", "security.dat", ...
  std::string detail;  // what was found, or what is wrong and what to do
};

// Checks the set-up for `arguments` ("CONFIG [/FD|LOCAL]", as the BBS
// would pass them) under `environment`, from the current directory (the
// door's). One item per thing a call needs, in the order a call needs them.
std::vector<SetUpItem> CheckSetUp(const std::map<std::string, std::string>& environment,
                                  const std::string& arguments, bool standardInputIsTerminal);

// One line per item: "ok       item: detail" or "PROBLEM  item: detail".
std::string SetUpReport(const std::vector<SetUpItem>& items);
