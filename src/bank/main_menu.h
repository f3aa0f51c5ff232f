// The bank's main menu and its statistics box.
#pragma once

#include "bank/bank_state.h"

struct DoorContext;

// Draws "main.ans" and the caller's balances.
void DrawMainMenu(DoorContext& door, const BankState& bank);

// Runs the menu until the caller quits (DoorEnd with "Y").
[[noreturn]] void MainMenu(DoorContext& door, BankState& bank);
