#include "line/caller_charset.h"

#include "terminal/cp437.h"

namespace {

// What a terminal does something with rather than draws. Every other byte
// below 32, and 127, is drawn as its PC glyph, as the sysop's screen shows it.
bool IsTerminalControl(uint8_t byte) {
  switch (byte) {
    case 0: case 7: case 8: case 9: case 10: case 12: case 13: case 27: return true;
    default: return false;
  }
}

// A finished character: taken when CP437 has it as a printable byte.
void TakeCharacter(char32_t code, std::string& out) {
  int byte = Cp437OfUnicode(code);
  if (byte >= 128) out += static_cast<char>(byte);
}

class Utf8CallerLine : public CallerLine {
 public:
  explicit Utf8CallerLine(std::unique_ptr<CallerLine> inner) : inner_(std::move(inner)) {}

  int WaitFd() const override { return inner_->WaitFd(); }

  void Pump() override {
    inner_->Pump();
    if (inner_->received.empty()) return;
    std::string bytes(inner_->received.begin(), inner_->received.end());
    inner_->received.clear();
    std::string taken;
    Cp437OfUtf8Input(input_, bytes, taken);
    received.insert(received.end(), taken.begin(), taken.end());
  }

  bool HasCarrier() override { return inner_->HasCarrier(); }
  bool HangUpWakesWait() const override { return inner_->HangUpWakesWait(); }
  void Send(std::string_view bytes) override { inner_->Send(Utf8OfCp437Text(bytes)); }
  void HoldSends(bool hold) override { inner_->HoldSends(hold); }
  void Reset() override { inner_->Reset(); }
  void Close() override { inner_->Close(); }
  void GuardStalls(StallGuard guard) override { inner_->GuardStalls(std::move(guard)); }

 private:
  std::unique_ptr<CallerLine> inner_;
  Utf8InputState input_;
};

}  // namespace

std::string Utf8OfCp437Text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    uint8_t byte = static_cast<uint8_t>(c);
    if ((byte >= 32 && byte < 127) || IsTerminalControl(byte)) out += c;
    else AppendUtf8(out, UnicodeOfCp437(byte));
  }
  return out;
}

void Cp437OfUtf8Input(Utf8InputState& state, std::string_view utf8, std::string& out) {
  for (char c : utf8) {
    uint8_t byte = static_cast<uint8_t>(c);
    if ((byte & 0xC0) == 0x80) {
      if (state.pending == 0) continue;  // a stray continuation byte
      state.code = (state.code << 6) | (byte & 0x3F);
      if (--state.pending == 0) TakeCharacter(state.code, out);
      continue;
    }
    // Anything but a continuation ends a character still open: it was malformed.
    state = Utf8InputState{};
    if (byte < 0x80) out += c;
    else if ((byte & 0xE0) == 0xC0) state = {static_cast<char32_t>(byte & 0x1F), 1};
    else if ((byte & 0xF0) == 0xE0) state = {static_cast<char32_t>(byte & 0x0F), 2};
    else if ((byte & 0xF8) == 0xF0) state = {static_cast<char32_t>(byte & 0x07), 3};
  }
}

std::unique_ptr<CallerLine> SpeakUtf8(std::unique_ptr<CallerLine> line) {
  if (!line) return line;
  return std::make_unique<Utf8CallerLine>(std::move(line));
}
