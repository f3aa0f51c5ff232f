/*
 * Takes a call from door start to the main menu, filling one BankState on the way with settings,
 * limits, league and account. RunBankAfterDoorStart fixes the order of the stages, as the later
 * ones use what the earlier ones stored. ReadBankLines and ParseBankSettings report trouble in
 * their results; SettingsFor turns that into an error screen. ConfigurationError does not return,
 * so the code after it may count on valid data.
 */
#include "bank/start_bank.h"

#include <algorithm>
#include <random>

#include "bank/bank_files.h"
#include "bank/help_screens.h"
#include "bank/main_menu.h"
#include "bank/minute_bank.h"
#include "call/door_start.h"
#include "console/coloured_output.h"
#include "console/prompts.h"
#include "door/configuration_lines.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "platform/dos_files.h"
#include "screens/ansi_file.h"

namespace {

bool GtUserDropFile(const CallIdentity& call) { return call.dropFileKind == DropFileKind::gtUser; }

// Taken once, with the flag for the GTUSER kind off, and used for both kinds of drop file, so both
// spans must be equally long. ParseBankSettings checks its list against this count alone and then
// reads up to lines[7], so the count must not fall below 8.
const size_t kBankLineCount = ConfigurationSpanOf(ConfigurationReader::bank, false).count;
// Where the optional line after them (where the minutes go) stands among them.
const size_t kMinuteSourceLine = kBankLineCount;

// The bank's eight lines and, where the file has it, the line after them.
std::vector<std::string> BankLinesOf(const ConfigurationFile& file, bool gtUser) {
  std::vector<std::string> lines = ConfigurationLinesOf(file, ConfigurationReader::bank, gtUser);
  // Nothing may be added to a short list: with seven bank lines the optional line would become the
  // eighth, pass the count test and be read as the loan rate.
  if (lines.size() < kBankLineCount) return lines;
  for (std::string& line : ConfigurationLinesOf(file, ConfigurationReader::minuteSource, gtUser))
    lines.push_back(std::move(line));
  return lines;
}

// Tells the caller (and the sysop watching) why the door cannot run, then
// ends it. Which file to mend is for the sysop alone: the local screen and
// the system log name it, the caller's screen does not.
[[noreturn]] void ConfigurationError(DoorContext& door, const std::string& reason, const FailureCause& cause) {
  // The report comes before the screen because PressEnter below waits for the caller, and a call
  // lost there would otherwise end without it.
  ReportConfigurationError(door, cause);
  door.errorScreenShown = true;
  ClearScreen(door, 0);
  ShowText(door, "This door is not set up correctly:",
           TextStyle{.foreground = 14, .background = 0, .row = 10, .centre = true, .colourCodes = false});
  ShowText(door, reason, TextStyle{.foreground = 15, .background = 0, .row = 12, .centre = true, .colourCodes = false});
  ShowText(door, "Please tell your SysOp.",
           TextStyle{.foreground = 14, .background = 0, .row = 14, .centre = true, .colourCodes = false});
  // Below the rows the prompt and the farewell take, so it stays readable
  // on the sysop's last screen.
  SetCursor(door.screen, 20, 1);
  door.screen.attribute = 0x07;
  ConsoleWrite(door.screen, FailureLine(cause));
  PressEnter(door);
  DoorEnd(door, Farewell::shown, "the set-up is wrong: " + FailureLine(cause));
}

// Wording for the caller, so it names no file path or line number; SettingsCause holds the sysop's
// version. A new status needs a case in both.
std::string ReasonOf(BankSettingsStatus status) {
  switch (status) {
    case BankSettingsStatus::missingLines: return "The configuration file lacks the bank's eight lines.";
    case BankSettingsStatus::loansOutOfRange: return "The bank's borrowing line is not a number from -32768 to 32767.";
    case BankSettingsStatus::safeOutOfRange: return "The bank's safe line is not a number from -32768 to 32767.";
    case BankSettingsStatus::minuteSourceUnknown:
      return "The bank's line for where the minutes go is neither time-left nor minute-bank.";
    case BankSettingsStatus::ok: break;
  }
  return "";
}

// Does not come back, since DoorEnd ends the door. RunBankAfterDoorStart relies on this and goes
// straight on after the call.
void RefuseWithoutAnsi(DoorContext& door) {
  ClearScreen(door, 0);
  ShowText(door, "You must be using ansi color to use this door!",
           TextStyle{.foreground = 1, .background = 0, .row = 4, .column = 1});
  PressEnter(door);
  DoorEnd(door, Farewell::none, "the caller has no ANSI colour");
}

// In LOCAL mode start-up leaves no file open: the bank reads the named file
// itself, and runs with its features off when the lines are not there.
std::optional<std::vector<std::string>> LocalBankLines(const DoorSetUp& setUp) {
  std::optional<std::vector<std::string>> all = ReadDosTextLines(setUp.configPath);
  ConfigurationFile file;
  // A file that cannot be read is treated like one without lines.
  if (all) file.lines = *all;
  std::vector<std::string> lines = BankLinesOf(file, false);
  // The blank lines stand in for the missing ones, so in LOCAL mode the result holds a value and
  // missingLines does not arise. The list has no line for where the minutes go either, which
  // ParseBankSettings takes as time left.
  if (lines.size() < kBankLineCount) return std::vector<std::string>(kBankLineCount);
  return lines;
}

// The file's line number for what ParseBankSettings sees as lines[0].
size_t FirstBankLine(const CallIdentity& call) {
  return ConfigurationSpanOf(ConfigurationReader::bank, GtUserDropFile(call)).first;
}

size_t MinuteSourceLine(const CallIdentity& call) {
  return ConfigurationSpanOf(ConfigurationReader::minuteSource, GtUserDropFile(call)).first;
}

}  // namespace

std::optional<FailureCause> MinuteSourceProblem(const DoorContext& door, const BankSettings& settings) {
  // No problem is reported when the minutes go to time left, or in LOCAL mode, where there is no
  // drop file to examine.
  if (settings.minuteSource != MinuteSource::minuteBank || door.commandLineLocal) return std::nullopt;
  return MinuteBankDropFileProblem(door, MinuteSourceLine(door));
}

FailureCause SettingsCause(const DoorSetUp& setUp, const CallIdentity& call, const BankSettingsLoad& load) {
  size_t first = FirstBankLine(call);
  switch (load.status) {
    case BankSettingsStatus::missingLines:
      return {ShownPath(setUp, setUp.configPath), "the bank's eight lines " + std::to_string(first) + " to " +
                                     std::to_string(first + kBankLineCount - 1) + " are not all there"};
    case BankSettingsStatus::loansOutOfRange:
      return {ShownPath(setUp, setUp.configPath), "line " + std::to_string(first + 4) + " (borrowing) is out of range"};
    case BankSettingsStatus::safeOutOfRange:
      return {ShownPath(setUp, setUp.configPath), "line " + std::to_string(first + 5) + " (the safe) is out of range"};
    case BankSettingsStatus::minuteSourceUnknown:
      return {ShownPath(setUp, setUp.configPath), "line " + std::to_string(MinuteSourceLine(call)) +
                                                    " (where the minutes go) reads \"" + load.minuteSourceText +
                                                    "\": it may hold " + std::string(kTimeLeftWord) + " or " +
                                                    kMinuteBankWord + ", or be left out"};
    case BankSettingsStatus::ok: break;
  }
  return {};
}

namespace {

// In LOCAL mode there is no drop file to carry a minute bank: the sysop
// trying the door moves today's time.
void CheckMinuteSource(DoorContext& door, BankSettings& settings) {
  if (settings.minuteSource != MinuteSource::minuteBank) return;
  if (door.commandLineLocal) {
    // Must be changed here: MinuteSourceProblem finds nothing wrong in LOCAL mode, so the minute
    // bank would otherwise stay selected without a drop file behind it.
    settings.minuteSource = MinuteSource::timeLeft;
    return;
  }
  std::optional<FailureCause> problem = MinuteSourceProblem(door, settings);
  if (problem)
    ConfigurationError(door, "The bank is set to use the BBS's minute bank, which this drop file does not carry.",
                       *problem);
}

BankSettings SettingsFor(DoorContext& door, const std::optional<std::vector<std::string>>& lines) {
  // No list at all is reported with the same status as a list that is too short. The dereference
  // below depends on ConfigurationError not returning.
  if (!lines) {
    BankSettingsLoad missing;
    missing.status = BankSettingsStatus::missingLines;
    ConfigurationError(door, ReasonOf(missing.status), SettingsCause(door, door, missing));
  }
  BankSettingsLoad load = ParseBankSettings(*lines);
  if (load.status != BankSettingsStatus::ok) ConfigurationError(door, ReasonOf(load.status), SettingsCause(door, door, load));
  // Works on load.settings in place, so it has to run before they are returned.
  CheckMinuteSource(door, load.settings);
  return load.settings;
}

}  // namespace

// A list returned from here has at least kBankLineCount lines. The empty result comes only from a
// call outside LOCAL mode, whose lines are taken from the configuration start-up has already read.
std::optional<std::vector<std::string>> ReadBankLines(const DoorSetUp& setUp, const CallIdentity& call) {
  if (setUp.commandLineLocal) return LocalBankLines(setUp);
  std::vector<std::string> lines = BankLinesOf(setUp.configuration, GtUserDropFile(call));
  if (lines.size() < kBankLineCount) return std::nullopt;
  return lines;
}

// Fills the settings as far as it can even when a line is bad, so a caller must look at the status
// before using them. lines[0] to lines[3] are not read here, but they stay in the list so that the
// indexes match the places in the file.
BankSettingsLoad ParseBankSettings(const std::vector<std::string>& lines) {
  BankSettingsLoad load;
  if (lines.size() < kBankLineCount) {
    load.status = BankSettingsStatus::missingLines;
    return load;
  }
  bool loansFit = false;
  bool safeFits = false;
  // Any number but 0 switches the feature on, so "-1" does as well as "1". The flag, and not the
  // value, tells whether the number was in range.
  load.settings.loansEnabled = NumberValue16(lines[4], &loansFit) != 0;
  load.settings.safeEnabled = NumberValue16(lines[5], &safeFits) != 0;
  load.settings.savingsRateText = lines[6];
  load.settings.loanRateText = lines[7];
  // A file without the optional line means time left. An unknown word leaves `source` empty: the
  // setting then falls back to time left, while the status below still reports the word.
  std::optional<MinuteSource> source = MinuteSource::timeLeft;
  if (lines.size() > kMinuteSourceLine) {
    load.minuteSourceText = lines[kMinuteSourceLine];
    source = MinuteSourceOf(load.minuteSourceText);
  }
  load.settings.minuteSource = source.value_or(MinuteSource::timeLeft);
  // One status is kept, the first in file order: with a bad borrowing line and an unknown minute
  // word, only the borrowing line is reported until it is mended.
  if (!loansFit) load.status = BankSettingsStatus::loansOutOfRange;
  else if (!safeFits) load.status = BankSettingsStatus::safeOutOfRange;
  else if (!source) load.status = BankSettingsStatus::minuteSourceUnknown;
  return load;
}

void LoadSecurityLimits(DoorContext& door, BankState& bank) {
  std::optional<std::string> text = ReadDosFile(kSecurityFileName);
  // Without a readable file the text is empty, no record is found, and the lookup gives the
  // default limits of 60 and 30 minutes.
  SecurityLookup lookup = FindSecurityLimits(text ? *text : std::string(), door.securityLevelText);
  // A bad record for the caller's own level ends the door instead of falling back to the defaults,
  // which could grant more than the sysop meant to allow.
  if (lookup.status == SecurityLookupStatus::badRecord)
    ConfigurationError(door, "A limit in security.dat is not a number of minutes from 0 to 32767.",
                       {kSecurityFileName, "line " + std::to_string(lookup.line) + ": " + lookup.problem});
  bank.limits = lookup.limits;
}

void OpenAccount(DoorContext& door, BankState& bank) {
  // The callback writes the journal line for a new account from the record number and content it
  // was given, as part of adding the account.
  RecordChange<AccountRecord> result = FindOrAddAccount(
      kAccountFileName, door.userFullName, ClockDateText(door), [&](int16_t recordNumber, const AccountRecord& added) {
        return JournalChange(
            CallerJournalEntry(door, journal_event::kNewAccount, 0, recordNumber, added, door.timeAdjust));
      });
  if (result.outcome == ChangeOutcome::torn)
    TornBankFile(door, kAtAccountLookup, kAccountFileName, result.fileLength, kAccountRecordSize);
  // This outcome is blamed on the journal and names its path, whereas a failed one names the
  // account file.
  if (result.outcome == ChangeOutcome::undone) BankFileFailure(door, result.error, kAtJournal, JournalPath());
  if (result.outcome == ChangeOutcome::failed) BankFileFailure(door, result.error, kAtAccountLookup, kAccountFileName);
  if (result.outcome == ChangeOutcome::full)
    ConfigurationError(door, "The bank's account file is full: it holds no more new accounts.",
                       {kAccountFileName, "holds the most accounts it can; no new caller fits"});
  // The record is checked before it is stored, so bank.account does not take one with a fault. The
  // record number is kept with it because later journal lines, such as that of a safe visit, name
  // the account by it.
  std::string fault = AccountFault(result.record);
  if (!fault.empty()) RefuseUnsoundAccount(door, result.recordNumber, fault);
  bank.accountRecordNumber = result.recordNumber;
  bank.account = result.record;
}

void ShowTitle(DoorContext& door) {
  ClearScreen(door, 0);
  ShowAnsiFile(door, "title.ans", true);
  ShowText(door, door.doorVersion, TextStyle{.foreground = 4, .background = 7, .row = 16, .centre = true, .colourCodes = true});
  PressEnter(door);
}

// Shows the limits from the BankState, so LoadSecurityLimits must have run; before that they would
// be the built-in defaults.
void ShowSummary(DoorContext& door, const BankState& bank) {
  ShowBackground(door);
  ShowText(door, door.doorTitle, TextStyle{.foreground = 14, .background = 7, .row = 8, .centre = true, .colourCodes = true});
  ShowText(door, door.doorVersion, TextStyle{.foreground = 14, .background = 7, .row = 9, .centre = true, .colourCodes = true});
  TextStyle grey{.foreground = 8, .background = 7, .row = 17, .column = 22, .colourCodes = true};
  // Most drop files give the level only as a number, and the sysop's record
  // for them has no text: the number is what the caller knows his level by.
  std::string level = bank.limits.levelName.empty() ? NumberText(door.securityLevel) : bank.limits.levelName;
  ShowText(door, "Your security level is: " + level, grey);
  grey.row = 18;
  ShowText(door, "Your maximum deposit is: " + NumberText(bank.limits.maxDeposit), grey);
  grey.row = 19;
  ShowText(door, "Your maximum loan is: " + NumberText(bank.limits.maxLoan), grey);
  ShowMinuteBank(door, bank.settings, 13);
  PressEnter(door);
}

void RunBank(DoorContext& door, BankState& bank) {
  // Title, version and keyboard timeout are set before DoorStart so that they already hold while
  // it runs.
  door.doorTitle = "Hourhoard!";
  door.doorVersion = " v1.01";
  door.keyboardTimeout = 240;
  DoorStart(door);
  RunBankAfterDoorStart(door, bank);
}

void RunBankAfterDoorStart(DoorContext& door, BankState& bank) {
  RecoverBankAtStart(door);
  // The lines are fetched here but judged only in SettingsFor, after the terminal test, so a
  // caller without ANSI is turned away before a set-up error could be shown.
  std::optional<std::vector<std::string>> lines = ReadBankLines(door, door);
  DetectTerminal(door);
  if (!door.ansiGraphics) RefuseWithoutAnsi(door);
  bank.settings = SettingsFor(door, lines);
  LoadSecurityLimits(door, bank);
  // Has to be set before the menu opens: the safe looks at bank.league to choose between the
  // league's round and a combination of its own.
  bank.league = ReadLeagueSettings("");
  OpenAccount(door, bank);
  // Comes after the settings and the account are in place, since it is handed the BankState that
  // holds both.
  StartMinuteBank(door, bank);
  ShowTitle(door);
  ShowSummary(door, bank);
  MainMenu(door, bank);
}

void StartBank(DoorContext& door) {
  BankState bank;
  std::random_device entropy;
  // The clock is mixed in because a random_device may give the same numbers on each run. This
  // generator draws the safe's combination when bank.drawDigit is not set.
  bank.random.seed(entropy() ^ static_cast<unsigned>(NowMs(door)));
  RunBank(door, bank);
}
