// Helpers around the local PC text screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct DoorContext;
struct ScreenState;

using ScreenImage = std::array<uint16_t, 2000>;  // character low, attribute high

void ClearToEndOfLine(DoorContext& door, int16_t row, int16_t column, int16_t background);
void SaveScreenImage(const ScreenState& local, ScreenImage& image);
void RepaintFromImage(DoorContext& door, const ScreenImage& image);
// Large letters on the local screen only, from an 8 x 8 font.
void BlockLetters(ScreenState& local, const std::string& text, const std::string& fill, int16_t row, int16_t column,
                  uint8_t attribute);
void LocalBackspace(ScreenState& local, int16_t& row, int16_t& column);
// The cell a backspace goes back to: one to the left, or the end of the row
// above from column 1; it stays at row 1, column 1.
void StepBackOneCell(int& row, int& column);
void PackColour(int16_t foreground, int16_t background, uint8_t& attribute);
void UnpackColour(int16_t& foreground, int16_t& background, uint8_t attribute);
