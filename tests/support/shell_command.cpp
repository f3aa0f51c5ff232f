/*
 * Runs shell commands through popen and collects their output until end of file.
 */
#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int RunShellCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  int status = pclose(pipe);
  // A shell killed by a signal has no exit code, hence -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::string& program, const std::string& arguments, std::string& output) {
  return RunShellCommand(program + " " + arguments + " 2>&1", output);
}
