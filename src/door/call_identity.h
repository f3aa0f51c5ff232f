// The caller and his connection as the drop file (or LOCAL) gives them.
// Start-up and the drop-file readers fill it; afterwards only the serial
// layer changes the port's state (fossilStatus, localMode once a port reset
// found the caller back), and the writers read it.
#pragma once

#include <cstdint>
#include <string>

#include "door/drop_file_kind.h"

struct CallIdentity {
  DropFileKind dropFileKind = DropFileKind::none;
  int16_t comPort = 0;
  int16_t comIrq = 0;
  int16_t nodeNumber = 0;
  bool fossilMode = false;      // "/FD" on the command line
  int16_t fossilStatus = 0;
  bool localMode = false;       // no caller on a line: the sysop alone
  std::string callerBaud;
  std::string portBaud;
  bool errorCorrected = false;
  // The line a drop file hands over ("fd:N" or "telnet:N"); when set it is
  // opened instead of what HOURHOARD_COM<n> names.
  std::string droppedLine;
  // A drop file that reads as local, yet the caller is on standard input/output.
  bool localCallerOnStandardIo = false;

  std::string userFullName;
  std::string userFirstName;
  std::string securityLevelText;
  int16_t timesOn = 0;
  std::string lastCallDate;
  int32_t uploadCount = 0;
  int32_t downloadCount = 0;
  int16_t userRecordNumber = 0;
  bool ansiGraphics = false;    // the drop file says the caller has ANSI colour
};
