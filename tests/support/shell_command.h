// Running the real programs the way a sysop's shell would, and reading back
// what they printed.
#pragma once

#include <string>

// `text` in single quotes, as /bin/sh reads it back word for word.
std::string ShellQuoted(const std::string& text);

// Runs `command` with /bin/sh; `output` gets its standard output. Returns the exit code, -1 when it did not exit.
int RunShellCommand(const std::string& command, std::string& output);

// Runs `program arguments` with standard error folded into `output`; the exit code as RunShellCommand gives it.
int RunProgram(const std::string& program, const std::string& arguments, std::string& output);
