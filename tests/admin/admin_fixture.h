// The admin tool in-process on a scratch door directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/admin_tool.h"
#include "books/bank_files_fixture.h"

class AdminTest : public BankFilesTest {
 protected:
  // Runs the tool with -C on the scratch directory; keeps what it printed.
  int Admin(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", dir.string()});
    AdminRun run;
    int code = RunAdmin(run, args);
    out = run.out;
    err = run.err;
    return code;
  }

  std::string out;
  std::string err;
};

// Lines of LF-ended text.
inline std::vector<std::string> LfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
