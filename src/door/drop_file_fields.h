// What a drop file carries that the door only hands back: the drop-file
// readers fill it and the writers put it back (dropfiles/ alone, but for
// the bank's minute-bank check of the held DOOR.SYS lines).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Values a drop-file reader keeps only so that its writer can put them back.
struct DropFileHeld {
  std::vector<std::string> lines;      // text formats: every line as read, untrimmed
  std::vector<uint8_t> record;         // PCBOARD.SYS / USERS.SYS record as read
  std::vector<uint8_t> userRecord;     // the BBS user-file record as read
  std::map<std::string, std::string> text;  // anything else a format wants to keep
};

struct DropFileFields {
  std::string comPortText;
  std::string userCity;
  std::string homePhone;
  std::string dataPhone;
  std::string userPassword;
  std::string graphicsText;
  int16_t screenLength = 0;
  std::string expertMode;
  std::string conferenceList;
  std::string currentConference;
  std::string expirationDate;
  std::string defaultProtocol;
  int32_t dailyDownloadK = 0;
  int32_t dailyDownloadLimitK = 0;
  std::string birthDate;
  std::string userAlias;
  std::string lastScanDate;
  int32_t filesToday = 0;
  int32_t uploadK = 0;
  int32_t downloadK = 0;
  std::string userComment;
  int32_t messagesLeft = 0;
  std::string userLastName;
  std::string dropBbsName;
  // PCBOARD.SYS family
  std::string nodeChatFlag;
  std::string userLanguage;
  int16_t minutesAllowed = 0;
  int16_t minutesUsedToday = 0;
  std::string pcbDatPath;
  std::string pcbUsersPath;
  int16_t usersSysVersion = 0;
  int32_t dailyDownloadBytes = 0;
  int16_t lastConference = 0;
  int32_t totalDownloadBytes = 0;
  int32_t totalUploadBytes = 0;
  int16_t deleteFlag = 0;             // USERS.SYS's byte as read, handed back
  int32_t messagesRead = 0;
  DropFileHeld held;
};
