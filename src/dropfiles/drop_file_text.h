// What the line-per-value drop files have in common: reading their lines,
// cutting texts as the formats do, numbers that survive a round trip, and
// writing the file back in one piece.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/text_cutting.h"

struct DoorContext;
struct DropFileFields;

// Returns when the file can be opened; else the error screen and LogError 53.
void RequireDropFile(DoorContext& door, const std::string& path, int16_t locationCode);

// Reads up to maxLines lines of the file into door.held.lines, untrimmed,
// as many as the file had; a read failure goes to LogError.
// Returns how many lines the file really had, up to maxLines.
size_t ReadDropFileLines(DoorContext& door, const std::string& path, size_t maxLines, int locationCode);
// A line of a format without which the door cannot serve the call.
struct NeededLine {
  size_t line;       // 1-based
  const char* what;  // "the caller's name"
};

// A file that ends before any of `needed` (cut off, or a BBS that writes
// fewer lines) stops the door as a set-up error naming the file, its line
// count and what is missing, before the caller sees anything; it is never
// written back. Call it on the count ReadDropFileLines returned.
void RequireNeededLines(DoorContext& door, const std::string& path, size_t lineCount,
                        std::span<const NeededLine> needed);

// Line n (1-based) as read, untrimmed; "" past the end.
const std::string& RawLine(const DropFileFields& dropFile, size_t lineNumber);
// Line n (1-based) as read, without leading and trailing blanks.
std::string TrimmedLine(const DropFileFields& dropFile, size_t lineNumber);

// Replaces the file with the lines, each ended by CR LF; a failure goes to
// LogError with the run-time number of what went wrong.
void WriteDropFileLines(DoorContext& door, const std::string& path, const std::vector<std::string>& lines,
                        int locationCode);

// The number a format writes for a field: plain decimal, except that a field
// whose read text did not fit and whose value is still the clamped one goes
// back as that text ("4294967295" for unlimited stays so).
std::string NumberLine16(int16_t value, std::string_view readText);
std::string NumberLine32(int32_t value, std::string_view readText);
// Same with the leading blank a non-negative number is shown with.
std::string SignedNumberLine16(int16_t value, std::string_view readText);
std::string SignedNumberLine32(int32_t value, std::string_view readText);

// A held number line (trimmed) written back as the number it read as.
std::string HeldNumberLine16(const DropFileFields& dropFile, size_t lineNumber);
std::string HeldNumberLine32(const DropFileFields& dropFile, size_t lineNumber);

// A drop file's yes/no: only "Y" is yes (case matters).
bool YesFlag(std::string_view text);
std::string YesNo(bool flag);

// 60 times the number value of the first 2 characters plus that of the last 2.
int16_t MinuteOfDayFromText(std::string_view hhmm);
// The clock as "hh:mm".
std::string ClockHourMinute(DoorContext& door);
// Sets logonTime to the clock's "hh:mm" and logonMinute from it.
void LogonNow(DoorContext& door);
// The port number of a "COMn" text: the number value after its first 3 characters.
int16_t PortFromComText(std::string_view comText);
