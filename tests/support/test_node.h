// A node of the real door as a BBS sets one up for a made-up caller, and the
// clock the door counts a call's minutes by.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/demo_screens.h"
#include "support/door_process.h"

// A complete 52-line DOOR.SYS for caller `name` on `node`, with 45 minutes left.
std::vector<std::string> TestCallerDoorSys(const std::string& name, const std::string& node = "1");

// The local time of day in minutes since midnight, as the door reads it.
int LocalMinuteOfDay();

// What the caller sees of `bytes`: the text without its escape sequences.
std::string PlainText(const std::string& bytes);

// Reads from `door` until its plain text holds `text` (true) or `patienceMs` is up (false).
bool CallerSees(DoorProcess& door, const std::string& text, int64_t patienceMs = 20'000);

#ifdef HOURHOARD_SOURCE_DIR
// Creates `nodeDir` with the demo screens, a bank.cfg naming DOOR.SYS, that `doorSys` and a security.dat.
inline void PrepareDemoNode(const std::filesystem::path& nodeDir, const std::vector<std::string>& doorSys) {
  std::filesystem::create_directory(nodeDir);
  CopyDemoScreens(nodeDir);
  std::ofstream(nodeDir / "bank.cfg", std::ios::binary)
      << JoinCrLfLines({"DOOR.SYS", "E2E BBS", "Sam", "Sysop", "", "", "", "", "1", "1", "5", "10"});
  std::ofstream(nodeDir / "DOOR.SYS", std::ios::binary) << JoinCrLfLines(doorSys);
  std::ofstream(nodeDir / "security.dat", std::ios::binary) << "\"\",90,45\r\n";
}
#endif
