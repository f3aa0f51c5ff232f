// The once-a-day safe: three tries at a three-digit combination for the
// jackpot that every failed caller adds to.
#pragma once

#include <array>

#include "bank/bank_state.h"
#include "books/safe_file.h"

struct DoorContext;

// The three guesses of the current try; -1 until entered.
using SafeGuesses = std::array<int, 3>;

// One visit to the safe; returns to the menu.
void CrackSafe(DoorContext& door, BankState& bank);

// Redraws the whole safe screen with the digits entered so far in this try.
void RedrawSafe(DoorContext& door, const SafeRecord& safe, const SafeGuesses& guesses);

// Draws three new digits into the record (the locked update that calls it
// writes the record).
void NewCombination(BankState& bank, SafeRecord& record);

// True when the digits are whole numbers 0 to 9 and the jackpot a number of
// minutes that fits 16 bits; anything else is a damaged safe.
bool SafeRecordUsable(const SafeRecord& record);
