/*
 * Runs the bank's menu as an endless loop: draw the screen, wait for a key, act on it, draw again.
 * The last key is kept in the bank state, and door.activity is set around each step for whoever
 * watches the node. Balances are taken from the bank state at every drawing, so a finished
 * transaction shows at once.
 */
#include "bank/main_menu.h"

#include "bank/help_screens.h"
#include "bank/safe_game.h"
#include "bank/transactions.h"
#include "console/coloured_output.h"
#include "console/prompts.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/system_services.h"
#include "screens/ansi_file.h"

namespace {

void ShowGrey(DoorContext& door, const std::string& text, int16_t row, int16_t column, int16_t foreground) {
  ShowText(door, text, TextStyle{.foreground = foreground, .background = 7, .row = row, .column = column, .colourCodes = true});
}

// The values end in column 54.
int16_t EndingAt54(const std::string& text) {
  // A text of 6 characters starts in column 49 and fills 49 to 54; one of 55 or more would start
  // left of the screen and is put in column 1.
  int column = 55 - static_cast<int>(text.size());
  return static_cast<int16_t>(column < 1 ? 1 : column);
}

void FeatureOff(DoorContext& door) {
  ShowNotice(door, "Your SysOp doesn't have this feature turned on.", 14, false);
  PressEnter(door);
}

// Acts on one menu key; false when the key means nothing here.
bool Dispatch(DoorContext& door, BankState& bank, const std::string& key) {
  // The order of the tests matters: "3" and "5" reach FeatureOff only because the earlier branches
  // for them also require their setting to be on.
  if (key == "1") Deposit(door, bank);
  else if (key == "2") Withdraw(door, bank);
  else if (key == "3" && bank.settings.loansEnabled) Borrow(door, bank);
  else if (key == "4") PayBack(door, bank);
  else if (key == "5" && bank.settings.safeEnabled) CrackSafe(door, bank);
  else if (key == "3" || key == "5") FeatureOff(door);
  else if (key == "6") ShowHelp(door);
  else if (key == "Q") {
    ClearScreen(door, 0);
    DoorEnd(door, Farewell::shown, "the caller quit");
  } else {
    return false;
  }
  return true;
}

// What a sysop's monitor lists the caller as doing after a menu key.
std::string ActivityOf(const std::string& key) {
  if (key == "1" || key == "2" || key == "3" || key == "4") return "transaction";
  if (key == "5") return "safe";
  if (key == "6") return "help";
  return "menu";
}

}  // namespace

void DrawMainMenu(DoorContext& door, const BankState& bank) {
  ClearScreen(door, 0);
  // The picture goes first, since the version and the balances are written over it.
  ShowAnsiFile(door, "main.ans", true);
  ShowText(door, door.doorVersion,
           TextStyle{.foreground = 4, .background = 7, .row = 7, .centre = true, .colourCodes = true});
  ShowGrey(door, "Your current statistics:", 17, 22, 8);
  ShowGrey(door, "Current Savings:", 18, 30, 8);
  ShowGrey(door, "Current Loan:", 19, 30, 8);
  std::string savings = SingleText(bank.account.savingsBalance);
  std::string loan = SingleText(bank.account.loanBalance);
  ShowGrey(door, savings, 18, EndingAt54(savings), 0);
  ShowGrey(door, loan, 19, EndingAt54(loan), 4);
}

void MainMenu(DoorContext& door, BankState& bank) {
  DrawMainMenu(door, bank);
  for (;;) {
    // Set again on every round, so the node is listed at the menu once an action has returned.
    door.activity = "menu";
    bank.lastMenuKey = WaitKey(door);
    door.activity = ActivityOf(bank.lastMenuKey);
    // A key without meaning leaves the screen as it is; after any other the action has drawn over
    // the menu, so it is drawn anew.
    if (Dispatch(door, bank, bank.lastMenuKey)) DrawMainMenu(door, bank);
  }
}
