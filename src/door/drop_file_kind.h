// Which BBS drop file the call was read from. What each kind is read and
// written by is one table, the dispatcher's (dropfiles/drop_file_dispatch.h).
#pragma once

enum class DropFileKind {
  none,        // none read yet, or LOCAL from the command line
  pcboardSys,  // PCBOARD.SYS
  usersSys,    // USERS.SYS
  doorSys,     // DOOR.SYS
  callInfo,    // CALLINFO.BBS
  dorInfo,     // DORINFOx.DEF
  sfDoors,     // SFDOORS.DAT
  userInfo,    // USERINFO.DAT, with the DOOR.SYS beside it
  gtUser,      // GTUSER.BBS
  triBbs,      // TRIBBS.SYS
  door32Sys,   // DOOR32.SYS
};

// PCBOARD.SYS and USERS.SYS: the BBS takes back a sysop's "next" flag, so
// the status line shows it and Alt-N sets it.
constexpr bool CarriesSysopNextFlag(DropFileKind kind) {
  return kind == DropFileKind::pcboardSys || kind == DropFileKind::usersSys;
}
