// What the drop file gives and the sysop's keys change during the call;
// the drop-file writers hand it back.
#pragma once

#include <cstdint>
#include <string>

struct SysopToggles {
  int32_t securityLevel = 0;    // the level keys raise and lower it
  std::string sysopNextFlag;    // " ", "N" or "X" (Alt-N, Alt-X)
  bool printerToggle = false;   // F3
  bool pageBell = false;        // F4
  bool callerAlarm = false;     // F7
};
