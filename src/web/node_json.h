// What the page is told of the nodes, and what it may send back: the node
// list and a node's screen as JSON text, and the sysop keys by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/monitor_client.h"
#include "terminal/screen_model.h"

// A node's id on the page: the number in its socket's name ("node3.sock"
// is "3"); none for a name that is not a node's socket.
std::optional<std::string> NodeIdOfSocket(const std::string& socketPath);
// The socket of a node id given by the page; none unless it is digits only,
// so that no id can name a path of its own.
std::optional<std::string> SocketOfNodeId(const std::string& runDirectory, const std::string& id);

// {"nodes": [{"id", "node", "pid", "caller", "minutesLeft", "activity",
// "activitySeconds"}], "problem": text or null}
std::string NodeListJson(const std::vector<NodeListing>& nodes, const std::string& problem);

// {"text": 25 rows of 80 characters, "attr": 25 rows of 80 attribute bytes
// as hex, "cursor": {"row", "col", "visible"}, "bell"}; CP437 as Unicode.
std::string ScreenJson(const ScreenModel& screen);

// A text as the page shows it: CP437 as UTF-8, control bytes as blanks.
std::string ReadableCp437(const std::string& cp437);

struct SysopKeyName {
  const char* name;   // as the page sends it
  const char* label;  // as its button shows it
  std::string code;   // the PC key code the door takes
};
// Every sysop key of the door's table but F5: a browser never gets a shell.
const std::vector<SysopKeyName>& SysopKeyNames();
// The PC key code of a key name; none for a name not in the table.
std::optional<std::string> KeyOfName(const std::string& name);
// Typed characters (UTF-8) as one PC key each, in CP437; characters the PC
// has no glyph for are left out, a line feed is Enter.
std::vector<std::string> KeysOfTypedText(const std::string& utf8);
