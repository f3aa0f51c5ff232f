// The bank's own state for one call, kept in one record and passed along.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "bank/security_limits.h"
#include "books/account_file.h"
#include "league/league_settings.h"

// Where the minutes the bank moves come from and go to: the caller's time
// left (DOOR.SYS line 19 and its kin), or the BBS's own minute bank
// (DOOR.SYS line 42), for a BBS that reads only that back.
enum class MinuteSource { timeLeft, minuteBank };

// The bank's settings from its eight lines of the configuration file, and
// the optional line after them.
struct BankSettings {
  bool loansEnabled = false;    // menu choice "3" is offered
  bool safeEnabled = false;     // menu choice "5" is offered
  std::string savingsRateText;  // shown as the savings interest rate
  std::string loanRateText;     // shown as the loan interest rate
  MinuteSource minuteSource = MinuteSource::timeLeft;
};

struct BankState {
  BankSettings settings;
  SecurityLimits limits;
  AccountRecord account;          // the caller's record as last read or written
  int16_t accountRecordNumber = 0;
  std::string lastMenuKey;
  bool safeClosed = false;        // safe.dat was found torn: no safe for this call
  // Draws one combination digit 0 to 9; tests put their own here.
  std::function<int()> drawDigit;
  std::mt19937 random;
  // league.cfg as read at the start: a board in a league plays the league's safe.
  LeagueSettingsRead league;
};
