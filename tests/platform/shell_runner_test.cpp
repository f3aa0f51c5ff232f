#include "platform/shell_runner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The shell gets the terminal (0-2) and nothing else the door holds, so
// neither it nor what the sysop runs there can read the caller's line.
TEST(ShellRunner, HandsTheShellNoDescriptorOfTheDoor) {
  char dir[] = "/tmp/shell_runner_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/shell", report = std::string(dir) + "/report";
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  int low = dup(STDIN_FILENO);
  int high = dup2(STDIN_FILENO, static_cast<int>(limit.rlim_cur) - 1);
  ASSERT_GE(low, 3);
  ASSERT_GE(high, 3);
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor fd in 0 " << low << " " << high << "; do\n"
        << "  if [ -e /proc/$$/fd/$fd ]; then echo \"$fd open\"; else echo \"$fd closed\"; fi\n"
        << "done > " << report << "\n";
  }
  chmod(script.c_str(), 0700);
  RunInteractiveShell(script);
  close(low);
  close(high);
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "0 open\n" + std::to_string(low) + " closed\n" + std::to_string(high) + " closed\n");
  unlink(report.c_str());
  unlink(script.c_str());
  rmdir(dir);
}

}  // namespace
