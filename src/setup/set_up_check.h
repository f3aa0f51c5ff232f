// hourhoard --check: a door's set-up read as a call would read it, with
// nothing written and no screen shown, so that a sysop finds his mistakes
// before a caller does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

struct SetUpItem {
  bool ok = false;
  std::string item;    // "configuration file", "security.dat", ...
  std::string detail;  // what was found, or what is wrong and what to do
  bool note = false;   // said for the sysop's sake, neither ok nor a problem
};

// The user whose rights the check judges the files by.
struct SetUpUser {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;
};

// Checks the set-up for `arguments` ("CONFIG [/FD|LOCAL]", as the BBS
// would pass them) under `environment`, from the current directory (the
// door's), for the door's user: `asUser`, else (run as root) the owner of
// the door's directory, else the user running it. One item per thing a
// call needs, in the order a call needs them.
std::vector<SetUpItem> CheckSetUp(const std::map<std::string, std::string>& environment,
                                  const std::string& arguments, bool standardInputIsTerminal,
                                  const std::string& asUser = "");

// One line per item: "ok       item: detail", "PROBLEM  item: detail" or
// "note     item: detail".
std::string SetUpReport(const std::vector<SetUpItem>& items);
