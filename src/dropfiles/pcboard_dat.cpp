#include "dropfiles/pcboard_dat.h"

#include <algorithm>

#include "door/door_context.h"
#include "door/error_log.h"
#include "dropfiles/fixed_record.h"
#include "platform/dos_files.h"

namespace {

constexpr size_t kPcboardDatLines = 119;
constexpr size_t kUsersPathLine = 29;

std::string PcboardDatBesideDropFile(const DoorSetUp& setUp, const CallIdentity& call) {
  std::string path = Trimmed(setUp.dropFilePath);
  if (call.dropFileKind == DropFileKind::usersSys) return path.substr(0, path.size() - std::min<size_t>(path.size(), 9)) + "PCBOARD.DAT";
  return path.substr(0, path.size() - std::min<size_t>(path.size(), 3)) + "DAT";
}

}  // namespace

void ReadPcboardDat(DoorContext& door) {
  auto variable = door.platform.environment.find("PCBDAT");
  door.pcbDatPath = variable == door.platform.environment.end() ? "" : variable->second;
  if (door.pcbDatPath.empty()) door.pcbDatPath = PcboardDatBesideDropFile(door, door);
  auto lines = ReadDosTextLines(door.pcbDatPath);
  if (!lines)
    LogError(door, kErrFileNotFound, kAtReadingPcboardDat,
             FileFailure(door.pcbDatPath, DosFileReadError(door.pcbDatPath)));
  if (lines->size() < kPcboardDatLines)
    LogError(door, kErrInputPastEnd, kAtReadingPcboardDat,
             {door.pcbDatPath, "ends before line " + std::to_string(kPcboardDatLines)});
  door.pcbUsersPath = (*lines)[kUsersPathLine - 1];
}
