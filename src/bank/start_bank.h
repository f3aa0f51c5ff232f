// The program's entry into the minute bank: start-up order, settings,
// limits, the caller's account, title and summary screens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bank/bank_state.h"
#include "door/call_end.h"

struct CallIdentity;
struct DoorContext;
struct DoorSetUp;

// Runs the bank for one caller; ends through DoorEnd (never returns).
[[noreturn]] void StartBank(DoorContext& door);

// The same with the bank state given (tests put their own combination draw
// there).
[[noreturn]] void RunBank(DoorContext& door, BankState& bank);
// Everything after DoorStart: bank lines, terminal, limits, account,
// title, summary and the menu.
[[noreturn]] void RunBankAfterDoorStart(DoorContext& door, BankState& bank);

// The eight bank lines of the configuration file and the optional one
// after them, where the drop file's kind puts them, from the lines start-up
// read (in LOCAL mode from the file itself); nothing when the eight are not
// all there.
std::optional<std::vector<std::string>> ReadBankLines(const DoorSetUp& setUp, const CallIdentity& call);

enum class BankSettingsStatus { ok, missingLines, loansOutOfRange, safeOutOfRange, minuteSourceUnknown };

struct BankSettingsLoad {
  BankSettingsStatus status = BankSettingsStatus::ok;
  BankSettings settings;
  std::string minuteSourceText;  // the optional line after the bank lines, as read
};

// The settings from the bank lines (5th: borrowing, 6th: the safe, 7th and
// 8th: the rate texts) and the optional line after them (where the minutes
// go); numeric lines must fit 16 bits.
BankSettingsLoad ParseBankSettings(const std::vector<std::string>& lines);

// What the sysop reads about settings that are not ok: the configuration
// file as typed and what is wrong with which line.
FailureCause SettingsCause(const DoorSetUp& setUp, const CallIdentity& call, const BankSettingsLoad& load);
// Why the minute bank the settings ask for cannot work with this drop file;
// nothing when it can, or when the minutes come from today's time.
std::optional<FailureCause> MinuteSourceProblem(const DoorContext& door, const BankSettings& settings);
// Picks the caller's limits from "security.dat" (defaults when none).
void LoadSecurityLimits(DoorContext& door, BankState& bank);

// Finds or creates the caller's record in "user.dat".
void OpenAccount(DoorContext& door, BankState& bank);

void ShowTitle(DoorContext& door);
void ShowSummary(DoorContext& door, const BankState& bank);
