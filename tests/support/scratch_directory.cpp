#include "support/scratch_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

std::string MakeScratchDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}
