// A fresh directory of its own for each test, under the system's temporary
// directory; the test removes it when done.
#pragma once

#include <string>

// Creates "<temp>/<prefix>-XXXXXX" and returns its path; throws when it cannot.
std::string MakeScratchDirectory(const std::string& prefix);
