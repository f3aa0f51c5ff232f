/*
 * Checks the conversions between what the web page uses and the console's own forms: key names to
 * PC key codes, typed UTF-8 text to code page 437 keys, node ids to socket paths and back, and a
 * screen to JSON. Input that does not fit is left out or gives an empty result.
 */
#include "web/node_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "terminal/screen_model.h"

namespace {

TEST(NodeJson, EverySysopKeyButTheShell) {
  // Comparing the code keeps F5 out under any name, not just under "shell".
  const std::string f5 = std::string(1, '\0') + '\x3F';
  std::vector<std::string> codes;
  for (const SysopKeyName& key : SysopKeyNames()) {
    EXPECT_NE(key.code, f5) << key.name;
    EXPECT_EQ(KeyOfName(key.name), key.code);
    codes.push_back(key.code);
  }
  // In order: the four arrows, Home, F3, F4, F7 to F10, Alt-N and Alt-X.
  for (char scan : {'\x48', '\x50', '\x4B', '\x4D', '\x47', '\x3D', '\x3E', '\x41', '\x42', '\x43', '\x44', '\x31', '\x2D'})
    EXPECT_NE(std::find(codes.begin(), codes.end(), std::string(1, '\0') + scan), codes.end()) << int(scan);
  EXPECT_FALSE(KeyOfName("shell"));
  EXPECT_FALSE(KeyOfName(""));
}

TEST(NodeJson, TypedTextBecomesOnePcKeyACharacterInCp437) {
  // A newline becomes the carriage return of Enter. The control character, the invalid UTF-8 byte
  // and the emoji, which has no code page 437 glyph, give no key.
  std::vector<std::string> keys = KeysOfTypedText("h\u00e9\n\u2592\x01\xff\U0001F600");
  std::vector<std::string> expected = {"h", "\x82", "\r", "\xB1"};
  EXPECT_EQ(keys, expected);
}

TEST(NodeJson, NodeIdsAreDigitsOnly) {
  EXPECT_EQ(NodeIdOfSocket("/r/node12.sock"), "12");
  EXPECT_FALSE(NodeIdOfSocket("/r/nodeX.sock"));
  EXPECT_FALSE(NodeIdOfSocket("/r/node.sock"));
  EXPECT_EQ(SocketOfNodeId("/r", "3"), "/r/node3.sock");
  // An id becomes part of a path, so a dot, slash or sign refuses it, and so does a length of
  // eleven digits.
  for (const char* bad : {"", "../x", "3/..", "-1", "12345678901"}) EXPECT_FALSE(SocketOfNodeId("/r", bad)) << bad;
}

TEST(NodeJson, TheScreenAsRowsOfCharactersAndAttributes) {
  ScreenModel screen;
  screen.cells[0] = {0xC9, 0x1E};                   // a corner, yellow on blue
  screen.cells[1] = {'A', 0x8F};                    // blinking bright white
  screen.cells[24 * kScreenColumns + 79] = {'Z', 0x70};  // the status line's last cell
  screen.cursorRow = 3;
  screen.cursorCol = 7;
  nlohmann::json json = nlohmann::json::parse(ScreenJson(screen));
  ASSERT_EQ(json["text"].size(), 25u);
  // The corner takes three bytes in UTF-8, so four bytes cover it and the A.
  EXPECT_EQ(json["text"][0].get<std::string>().substr(0, 4), "\u2554A");
  EXPECT_EQ(json["attr"][0].get<std::string>().substr(0, 4), "1e8f");
  // Each cell gives two hex digits, so 80 cells make 160 and the last cell starts at 158.
  EXPECT_EQ(json["attr"][0].get<std::string>().size(), 160u);
  EXPECT_EQ(json["text"][24].get<std::string>().back(), 'Z');
  EXPECT_EQ(json["attr"][24].get<std::string>().substr(158), "70");
  EXPECT_EQ(json["cursor"]["row"], 3);
  EXPECT_EQ(json["cursor"]["col"], 7);
}

}  // namespace
