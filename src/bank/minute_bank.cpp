#include "bank/minute_bank.h"

#include <cctype>
#include <memory>

#include "bank/bank_files.h"
#include "bank/minute_bank_age.h"
#include "bank/transactions.h"
#include "books/locked_file.h"
#include "console/coloured_output.h"
#include "console/prompts.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_cutting.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/drop_file_text.h"
#include "platform/clock.h"
#include "platform/dos_files.h"

namespace {


// MinuteBankRefusal, NoteMinuteBank, StartMinuteBank and ShowMinuteBank all ask this first, so
// their callers need not check the mode.
bool ActiveIn(const BankSettings& settings) { return settings.minuteSource == MinuteSource::minuteBank; }

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  return true;
}

// A DOOR.SYS is counted from the lines already held; any other kind is read from disk again, and
// one that cannot be read counts as 0 lines.
size_t LineCountOf(const DoorContext& door) {
  if (door.dropFileKind == DropFileKind::doorSys) return door.held.lines.size();
  std::optional<std::vector<std::string>> lines = ReadDosTextLines(door.dropFilePath);
  return lines ? lines->size() : 0;
}

std::string LinesText(size_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

}  // namespace

std::optional<MinuteSource> MinuteSourceOf(std::string_view line) {
  std::string word = UpperCased(Trimmed(line));
  if (word.empty() || word == UpperCased(kTimeLeftWord)) return MinuteSource::timeLeft;
  if (word == UpperCased(kMinuteBankWord)) return MinuteSource::minuteBank;
  return std::nullopt;
}

std::optional<FailureCause> MinuteBankDropFileProblem(const DoorContext& door, size_t configLine) {
  std::string asked = "line " + std::to_string(configLine) + " of " + door.configPath + " (" + kMinuteBankWord +
                      ") needs a DOOR.SYS of at least " + std::to_string(kMinuteBankLine) +
                      " lines, the BBS's 52-line type";
  // Counted before the kind is tested, because the message for a wrong kind of file gives the
  // number too.
  size_t count = LineCountOf(door);
  if (door.dropFileKind != DropFileKind::doorSys)
    return FailureCause{door.dropFilePath, "is no DOOR.SYS (" + LinesText(count) + "): " + asked};
  if (count < kMinuteBankLine) return FailureCause{door.dropFilePath, "has " + LinesText(count) + ": " + asked};
  // The BBS takes line 42 back only when it starts with a digit.
  std::string pot = TrimmedLine(door, kMinuteBankLine);
  // "0" and "32767" pass. An empty line or "-5" fails the digit test, and "32768" fails the range.
  if (!AllDigits(pot) || NumberValue(pot) > kMinuteBankMost)
    return FailureCause{door.dropFilePath, "line 42 reads \"" + pot + "\", not the caller's minute bank (0 to " +
                                               std::to_string(kMinuteBankMost) + " minutes): " + asked};
  return std::nullopt;
}

std::optional<std::string> MinuteBankRefusal(const DoorContext& door, const BankSettings& settings,
                                             int timeAdjustChange) {
  if (!ActiveIn(settings)) return std::nullopt;
  if (!door.timeCreditsOlderThanNode.empty() && timeAdjustChange != 0)
    return "Node " + door.timeCreditsOlderThanNode + " changed your BBS minute bank since your logon: log off and on again.";
  int pot = TimeCreditsNow(door);
  // A rising timeAdjust lowers the pot: with 100 minutes in it, a change of 30 leaves 70, a change
  // of 120 gives -20 and is refused below, and a change of -30 makes it 130.
  int after = pot - timeAdjustChange;
  // The BBS writes no more than this: the caller's minute bank may hold
  // more, which a number given back would cut off.
  if (timeAdjustChange > 0 && NumberValue16(TrimmedLine(door, kMinuteBankLine)) == kMinuteBankMost)
    return "Your BBS minute bank may hold more than" + NumberText(kMinuteBankMost) + " minutes: it stays as it is.";
  if (after < 0) return "Your BBS minute bank holds only" + NumberText(pot) + " minutes.";
  // Exactly 32767 is still accepted; only a result above it is refused.
  if (after > kMinuteBankMost)
    return "Your BBS minute bank cannot hold more than" + NumberText(kMinuteBankMost) + " minutes.";
  return std::nullopt;
}

void NoteMinuteBank(const TimeAccounts& time, const BankSettings& settings, int timeAdjustChange,
                    JournalEntry& entry) {
  if (!ActiveIn(settings)) return;
  // Read as the figure before the change, so the entry must be noted while `time` does not yet
  // include timeAdjustChange; otherwise both numbers would be off by it.
  int pot = TimeCreditsNow(time);
  // A pot of 100 and a change of 30 give "mode=minute-bank line42-before=100 line42-after=70".
  // NodeOfNewerMinuteBankMove looks up "mode" and "line42-after" by these names, so they must stay
  // the same in both places.
  std::string words = std::string("mode=") + kMinuteBankWord + " line42-before=" + std::to_string(pot) +
                      " line42-after=" + std::to_string(pot - timeAdjustChange);
  entry.detail = entry.detail.empty() ? words : entry.detail + " " + words;
}

void StartMinuteBank(DoorContext& door, const BankState& bank) {
  if (!ActiveIn(bank.settings)) return;
  door.timeCreditsBackOnlyMoved = true;
  // Shared, so that the closure put into atCallEnd can keep the lock after this function returns;
  // a plain local would give the visit up right here.
  auto visit = std::make_shared<LockedFile>();
  if (TryLockByte(*visit, kVisitFileName, bank.accountRecordNumber)) {
    // Under the visit: the other node's move is in the journal by now.
    door.timeCreditsOlderThanNode =
        door.platform.clock == nullptr
            ? ""
            : NodeOfNewerMinuteBankMove(door, door, door.platform.clock->Now(), bank, door.timeCredits);
    // The visit goes on in this case, but MinuteBankRefusal turns down every change of time other
    // than 0 from now on.
    if (!door.timeCreditsOlderThanNode.empty())
      NoteToSystemLog(door, "line 42 of " + door.userFullName + " is older than the move node " +
                                door.timeCreditsOlderThanNode + " made since the logon: no minutes move through it");
    // From here on every write-back gives line 42 less what the bank moved,
    // like line 19, in the same write.
    door.timeCredits = static_cast<int16_t>(door.timeCredits + door.timeAdjust);
    door.timeCreditsCarryMinutes = true;
    // Held until the drop file is back: a node that took the visit sooner
    // would read a line 42 the BBS has not updated yet.
    door.atCallEnd.push_back([visit]() mutable { visit.reset(); });
    return;
  }
  // EAGAIN means that another node holds the byte, which is the ordinary case handled below; any
  // other error is a failure of the visit file itself.
  if (visit->error != EAGAIN) BankFileFailure(door, visit->error, kAtVisit, ResolveDosPath(kVisitFileName));
  // Has to be set before DoorEnd, so that it already holds when the call is wound up.
  door.timeCreditsLeftOut = true;
  NoteToSystemLog(door, "the visit of " + door.userFullName +
                            " is open on another node: this one moves no minutes and leaves line 42 empty");
  ClearScreen(door, 0);
  ShowText(door, "You are in the bank on another node right now.",
           TextStyle{.foreground = 14, .background = 0, .row = 11, .centre = true, .colourCodes = true});
  ShowText(door, "Your minutes stay as they are: come back once that visit is over.",
           TextStyle{.foreground = 15, .background = 0, .row = 13, .centre = true, .colourCodes = true});
  PressEnter(door);
  DoorEnd(door, Farewell::shown);
}

void ShowMinuteBank(DoorContext& door, const BankSettings& settings, int16_t row) {
  if (!ActiveIn(settings)) return;
  ShowText(door, "Your BBS minute bank: ",
           TextStyle{.foreground = 0, .background = 7, .row = row, .column = 22, .colourCodes = true});
  // The same figure that MinuteBankRefusal reckons with, so the caller sees the number a refusal
  // would go by.
  ShowBoxFigure(door, NumberText(TimeCreditsNow(door)), row, 15);
}
