/*
 * Makes up the caller a test door serves, and reads the door's output as plain text.
 */
#include "support/test_node.h"

#include <time.h>

std::vector<std::string> TestCallerDoorSys(const std::string& name, const std::string& node) {
  return {
      "COM1:", "38400", "8", node, "38400", "Y", "N", "Y", "Y", name, "Springfield, USA", "555-0100",
      "555-0199", "NOPASSWORD", "10", "5", "12-22-26", "2700", "45", "GR", "23", "N", "1,2,3", "1",
      "12/31/99", "1", "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Demo Sysop",
      "Tester", "00:00", "Y", "N", "Y", "7", "0", "12/22/26", "10:00", "09:30", "9999", "0", "0", "0",
      "A caller made up for the test", "0", "0",
  };
}

int LocalMinuteOfDay() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 60 + local.tm_min;
}

std::string PlainText(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      out += bytes[i];
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Stops on the sequence's final byte, '@' to '~', which the outer ++i steps over: ESC[31mA
      // leaves A. A sequence cut off at the end is dropped.
      for (i += 2; i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~');) ++i;
    }
  }
  return out;
}

bool CallerSees(DoorProcess& door, const std::string& text, int64_t patienceMs) {
  for (int64_t waited = 0; waited < patienceMs; waited += 100) {
    // Searches everything received holds, so text that came before this call counts too.
    if (PlainText(door.received).find(text) != std::string::npos) return true;
    door.ReadFor(100);
  }
  return false;
}
