// hourhoard-admin [-C DIR] COMMAND [ARGUMENTS]: the bank's books for the sysop.
#include <unistd.h>

#include <string>
#include <vector>

#include "admin/admin_tool.h"

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  AdminRun run;
  int code = RunAdmin(run, std::vector<std::string>(argv + 1, argv + argc));
  WriteAll(STDOUT_FILENO, run.out);
  WriteAll(STDERR_FILENO, run.err);
  return code;
}
