// The system log (syslog) and who the door runs as: how a sysop of a
// headless node learns why a call failed.
#pragma once

#include <string>

// Sends one message to syslog under ident "hourhoard", facility LOG_USER,
// with the process id. `priority` is a syslog level such as LOG_ERR.
void WriteSystemLog(int priority, const std::string& message);

// The system's text for an errno value ("Permission denied").
std::string SystemErrorText(int error);

// The name of the user the process runs as, or its uid when it has none.
std::string RunningUserName();

