/*
 * Pumping clears the knock and moves every pending key, oldest first.
 */
#include "support/scripted_keyboard.h"

void ScriptedKeyboard::PumpKeys(std::deque<std::string>& keys) {
  knocked = false;
  while (!pending.empty()) {
    keys.push_back(pending.front());
    pending.pop_front();
  }
}
