// The BBS's minute bank as the pot the bank's minutes come from and go to
// (configuration line `minute-bank`). A BBS that reads back only DOOR.SYS
// line 42 (the caller's minute bank, an absolute number) and never line 19
// sees the bank's moves there; its time left includes that minute bank, so
// the door's own time left moves by the same amounts as always, and line 42
// goes back as read less timeAdjust, in the same write as line 19.
// Everything the mode adds lives here: the start of the visit switches it
// on, and the transactions and the safe ask it before a change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bank/bank_state.h"
#include "books/journal.h"

struct DoorContext;
struct FailureCause;
struct TimeAccounts;

constexpr const char* kTimeLeftWord = "time-left";
constexpr const char* kMinuteBankWord = "minute-bank";
// DOOR.SYS line of the minute bank; a file needs at least this many lines.
constexpr size_t kMinuteBankLine = 42;
// The most the BBS writes there, and so the most the pot may hold.
constexpr int kMinuteBankMost = 32767;
// One byte per account record, locked while that caller's visit is open.
constexpr const char* kVisitFileName = "visits.lck";

// The source a configuration line names (blanks around it and letter case
// do not matter; an empty line is time-left); nothing for any other text.
std::optional<MinuteSource> MinuteSourceOf(std::string_view line);

// Why this call's drop file cannot carry the minute bank, for the sysop
// (`configLine` is the number of the configuration line that asked for it);
// nothing when it can.
std::optional<FailureCause> MinuteBankDropFileProblem(const DoorContext& door, size_t configLine);

// What the caller is told when his time changing by `timeAdjustChange`
// (timeAdjust rising: minutes he gives) is more than the minute bank can
// follow, or when this node's copy of it is older than another node's move
// (any change then); nothing when it can, and always nothing in time-left
// mode.
std::optional<std::string> MinuteBankRefusal(const DoorContext& door, const BankSettings& settings,
                                             int timeAdjustChange);

// Adds the mode and line 42 before and after the change to a journal line.
void NoteMinuteBank(const TimeAccounts& time, const BankSettings& settings, int timeAdjustChange,
                    JournalEntry& entry);

// Switches line 42 on to carry the bank's minutes. One caller, one live
// visit: line 42 is absolute, so two nodes of one caller would overwrite
// each other's minute bank. Takes the caller's visit, held until the call's
// end has been carried out; when another node holds it, the caller is told
// so, line 42 goes back empty so the BBS keeps its own number, and the door
// ends. Under the visit it asks the journal whether this copy of line 42 is
// older than another node's move. From here on line 42 goes back empty
// unless the visit moved it. Nothing in time-left mode.
void StartMinuteBank(DoorContext& door, const BankState& bank);

// "Your BBS minute bank: " and its minutes on `row`, in the transaction
// screen's layout; nothing in time-left mode.
void ShowMinuteBank(DoorContext& door, const BankSettings& settings, int16_t row);
