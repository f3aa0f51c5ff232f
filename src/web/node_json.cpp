/*
 * Translates between the door's CP437 text and key bytes and the pages' UTF-8 and JSON.
 * NodeListJson and ScreenJson carry what the doors report to the pages; KeyOfName and
 * KeysOfTypedText turn a page's named keys and typed text into key codes. NodeIdOfSocket and
 * SocketOfNodeId convert between a socket's path and the id that stands for the node. No state is
 * kept beyond one constant key table.
 */
#include "web/node_json.h"

#include <nlohmann/json.hpp>

#include "terminal/cp437.h"

namespace {

using nlohmann::json;

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The leading NUL is part of the key, so the code is two bytes long and must be passed on by size,
// not as a C string.
std::string Extended(char scanCode) { return std::string(1, '\0') + scanCode; }

// The next Unicode character of a UTF-8 text; U+FFFD for a broken one.
char32_t NextCharacter(const std::string& text, size_t& at) {
  unsigned char lead = static_cast<unsigned char>(text[at++]);
  int more = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  if (more < 0) return 0xFFFD;
  // The mask keeps the lead byte's data bits: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes. For the bytes C3 A9, the lead gives 3, and 3 * 64 + 0x29 is 0xE9.
  char32_t code = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more; ++i, ++at) {
    // at stays on the byte that did not fit, so the next call reads it as a new lead.
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) >> 6) != 2) return 0xFFFD;
    code = (code << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
  }
  return code;
}

}  // namespace

std::optional<std::string> NodeIdOfSocket(const std::string& socketPath) {
  size_t slash = socketPath.rfind('/');
  std::string name = slash == std::string::npos ? socketPath : socketPath.substr(slash + 1);
  // The shortest fit is 10 characters: "node", one digit and ".sock". For "node12.sock" the size
  // is 11, and 11 - 9 leaves the two characters "12".
  if (name.size() < 10 || name.rfind("node", 0) != 0 || name.compare(name.size() - 5, 5, ".sock") != 0)
    return std::nullopt;
  std::string id = name.substr(4, name.size() - 9);
  if (id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return id;
}

std::optional<std::string> SocketOfNodeId(const std::string& runDirectory, const std::string& id) {
  // Digits only, so that an id cannot lead to another directory through slashes or dots.
  if (id.empty() || id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return runDirectory + "/node" + id + ".sock";
}

std::string ReadableCp437(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    // A control byte becomes a space rather than vanishing, so the text keeps one character per
    // byte.
    if (c < 32 || c == 127) out += ' ';
    else AppendUtf8(out, UnicodeOfCp437(c));
  }
  return out;
}

std::string NodeListJson(const std::vector<NodeListing>& nodes, const std::string& problem) {
  json list = json::array();
  for (const NodeListing& node : nodes) {
    const MonitorHello& hello = node.hello;
    list.push_back({{"id", NodeIdOfSocket(node.socketPath).value_or("")},
                    {"node", hello.node},
                    {"pid", hello.processId},
                    {"caller", ReadableCp437(hello.caller)},
                    {"minutesLeft", hello.minutesRemaining},
                    {"activity", ReadableCp437(hello.activity)},
                    {"activitySeconds", hello.activitySeconds}});
  }
  return Dump({{"nodes", list}, {"problem", problem.empty() ? json(nullptr) : json(problem)}});
}

std::string ScreenJson(const ScreenModel& screen) {
  static const char kDigits[] = "0123456789abcdef";
  json text = json::array();
  json attr = json::array();
  for (int row = 0; row < kScreenRows; ++row) {
    std::string glyphs, attributes;
    for (int col = 0; col < kScreenColumns; ++col) {
      const ScreenCell& cell = screen.cells[static_cast<size_t>(row * kScreenColumns + col)];
      AppendUtf8(glyphs, cell.character == 0 ? U' ' : UnicodeOfCp437(cell.character));
      // Two hex digits per cell, high half first: attribute 0x1F is written "1f", and the cell in
      // column 5 starts at place 10 of the row's text.
      attributes += kDigits[cell.attribute >> 4];
      attributes += kDigits[cell.attribute & 15];
    }
    text.push_back(glyphs);
    attr.push_back(attributes);
  }
  return Dump({{"text", text},
               {"attr", attr},
               {"cursor", {{"row", screen.cursorRow}, {"col", screen.cursorCol}, {"visible", screen.cursorVisible}}},
               {"bell", screen.bellCount}});
}

const std::vector<SysopKeyName>& SysopKeyNames() {
  // Built at the first call and shared by later ones, so the returned reference stays valid while
  // the program runs.
  static const std::vector<SysopKeyName> keys = {
      {"time-up", "\u2191 Time +5", Extended(0x48)},    {"time-down", "\u2193 Time -5", Extended(0x50)},
      {"level-up", "\u2192 Level +1", Extended(0x4D)},  {"level-down", "\u2190 Level -1", Extended(0x4B)},
      {"help", "Home Key help", Extended(0x47)},        {"printer", "F3 Printer", Extended(0x3D)},
      {"page-bell", "F4 Page bell", Extended(0x3E)},    {"alarm", "F7 Alarm", Extended(0x41)},
      {"farewell", "F8 Send off", Extended(0x42)},      {"display", "F9 Display", Extended(0x43)},
      {"chat", "F10 Chat", Extended(0x44)},             {"next", "Alt-N Next", Extended(0x31)},
      {"exit", "Alt-X Exit", Extended(0x2D)},           {"escape", "Esc", std::string(1, '\x1b')},
      {"enter", "Enter", std::string(1, '\r')},         {"backspace", "Backspace", std::string(1, '\b')},
  };
  return keys;
}

std::optional<std::string> KeyOfName(const std::string& name) {
  for (const SysopKeyName& key : SysopKeyNames())
    if (name == key.name) return key.code;
  return std::nullopt;
}

std::vector<std::string> KeysOfTypedText(const std::string& utf8) {
  std::vector<std::string> keys;
  for (size_t at = 0; at < utf8.size();) {
    char32_t code = NextCharacter(utf8, at);
    if (code == U'\n' || code == U'\r') {
      keys.push_back("\r");
      continue;
    }
    // Control characters other than line ends, and characters for which no byte above 0 is found,
    // are dropped, and the rest of the text is still typed.
    int byte = code < 32 || code == 127 ? -1 : Cp437OfUnicode(code);
    if (byte > 0) keys.push_back(std::string(1, static_cast<char>(byte)));
  }
  return keys;
}
