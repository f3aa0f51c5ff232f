// A fresh directory of its own for each test, under the system's temporary
// directory (the test removes it when done), and reading back what a door
// left in it.
#pragma once

#include <filesystem>
#include <string>

// Creates "<temp>/<prefix>-XXXXXX" and returns its path; throws when it cannot.
std::string MakeScratchDirectory(const std::string& prefix);

// Every byte of the file at `path`; "" when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
