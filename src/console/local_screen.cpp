// Placeholder until this module lands.
#include "console/local_screen.h"

void ClearToEndOfLine(DoorContext&, int16_t, int16_t, int16_t) {}
void SaveScreenImage(DoorContext&, ScreenImage&) {}
void RepaintFromImage(DoorContext&, const ScreenImage&) {}
void BlockLetters(DoorContext&, const std::string&, const std::string&, int16_t, int16_t, uint8_t) {}
void LocalBackspace(DoorContext&, int16_t&, int16_t&) {}
void PackColour(int16_t, int16_t, uint8_t&) {}
void UnpackColour(int16_t&, int16_t&, uint8_t) {}
