// The five screens the bank shows, and a node's copy of the bundled ones.
#pragma once

#include <filesystem>

inline constexpr const char* kBankScreens[] = {"title.ans", "main.ans", "help.ans", "bkgrnd.ans", "safe.ans"};

#ifdef HOURHOARD_SOURCE_DIR
// Copies demo/'s screens into `dir`. Header-only: the source directory is
// known to the test programs, not to the support library.
inline void CopyDemoScreens(const std::filesystem::path& dir) {
  const std::filesystem::path demo = std::filesystem::path(HOURHOARD_SOURCE_DIR) / "demo";
  for (const char* name : kBankScreens) std::filesystem::copy_file(demo / name, dir / name);
}
#endif
