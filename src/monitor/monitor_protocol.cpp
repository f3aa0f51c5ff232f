/*
 * Turns the monitor conversation into bytes and back. A frame is a type byte, a four-byte length
 * and the payload; the hello and screen encoders build payloads for EncodeFrame to wrap. On the
 * receiving side FeedFrames appends raw bytes to a FrameReader and NextFrame cuts whole frames
 * from its front, so callers feed, then take frames until none comes. Both hold each header they
 * look at against a limit for its type, and a bad one marks the reader broken for good.
 */
#include "monitor/monitor_protocol.h"

#include <algorithm>

namespace {

// Two bytes for each cell, then eight: cursor row, column, visibility, flags and a four-byte bell
// count.
constexpr size_t kScreenPayloadBytes = kScreenColumns * kScreenRows * 2 + 8;
constexpr size_t kMaxNameBytes = 255;

// Lowest byte first, whatever the machine's own order: 300 in two bytes goes out as 0x2C 0x01.
void PutUint(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The caller must have checked that `at + bytes` lies within `in`. The cast through uint8_t keeps
// a byte such as 0xFF from being sign-extended over the higher ones.
uint64_t GetUint(std::string_view in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return value;
}

// The length travels in one byte, so longer text is cut to 255 bytes.
void PutShortText(std::string& out, const std::string& text) {
  size_t length = std::min(text.size(), kMaxNameBytes);
  out += static_cast<char>(length);
  out.append(text, 0, length);
}

// Moves `at` past the text, ready for the next field. After the length byte is taken, `at` is at
// most in.size(), so the subtraction cannot wrap.
bool GetShortText(std::string_view in, size_t& at, std::string& text) {
  if (at >= in.size()) return false;
  size_t length = static_cast<uint8_t>(in[at++]);
  if (in.size() - at < length) return false;
  text.assign(in.substr(at, length));
  at += length;
  return true;
}

// The longest payload each type may carry; a type not listed is garbage.
std::optional<size_t> PayloadLimit(uint8_t type) {
  switch (static_cast<MonitorFrameType>(type)) {
    // 18 fixed bytes and two texts of up to 256 with their length bytes: 530 at most.
    case MonitorFrameType::kHello: return 18 + 2 * (1 + kMaxNameBytes);
    case MonitorFrameType::kScreen: return kScreenPayloadBytes;
    case MonitorFrameType::kKey: return 2;
    case MonitorFrameType::kDetach:
    case MonitorFrameType::kShellStart:
    case MonitorFrameType::kShellDone: return 0;
  }
  return std::nullopt;
}

}  // namespace

std::string EncodeFrame(MonitorFrameType type, std::string_view payload) {
  std::string frame;
  frame.reserve(kFrameHeaderBytes + payload.size());
  frame += static_cast<char>(type);
  PutUint(frame, payload.size(), 4);
  frame.append(payload);
  return frame;
}

std::string EncodeHello(const MonitorHello& hello) {
  std::string out;
  PutUint(out, hello.version, 2);
  // Signed fields travel as their 32-bit pattern: -1 goes out as four 0xFF bytes, and the int32_t
  // cast in DecodeHello restores it.
  PutUint(out, static_cast<uint32_t>(hello.node), 4);
  PutUint(out, hello.processId, 4);
  PutUint(out, static_cast<uint32_t>(hello.minutesRemaining), 4);
  PutUint(out, hello.activitySeconds, 4);
  PutShortText(out, hello.caller);
  PutShortText(out, hello.activity);
  return out;
}

std::optional<MonitorHello> DecodeHello(std::string_view payload) {
  // 2 + 4 * 4 bytes of numbers come before the texts; the fixed offsets below rely on this check.
  if (payload.size() < 18) return std::nullopt;
  MonitorHello hello;
  hello.version = static_cast<uint16_t>(GetUint(payload, 0, 2));
  hello.node = static_cast<int32_t>(GetUint(payload, 2, 4));
  hello.processId = static_cast<uint32_t>(GetUint(payload, 6, 4));
  hello.minutesRemaining = static_cast<int32_t>(GetUint(payload, 10, 4));
  hello.activitySeconds = static_cast<uint32_t>(GetUint(payload, 14, 4));
  size_t at = 18;
  if (!GetShortText(payload, at, hello.caller) || !GetShortText(payload, at, hello.activity)) return std::nullopt;
  return hello;
}

namespace {
// Set means off, so a zero byte stands for a display that is on.
constexpr uint8_t kLocalDisplayOffFlag = 0x01;  // in the byte after the cursor's
}  // namespace

std::string EncodeScreen(const ScreenModel& screen, bool localDisplayOn) {
  std::string out;
  out.reserve(kScreenPayloadBytes);
  for (const ScreenCell& cell : screen.cells) {
    out += static_cast<char>(cell.character);
    out += static_cast<char>(cell.attribute);
  }
  out += static_cast<char>(screen.cursorRow);
  out += static_cast<char>(screen.cursorCol);
  out += static_cast<char>(screen.cursorVisible ? 1 : 0);
  out += static_cast<char>(localDisplayOn ? 0 : kLocalDisplayOffFlag);
  PutUint(out, screen.bellCount, 4);
  return out;
}

bool DecodeScreen(std::string_view payload, ScreenModel& screen, bool* localDisplayOn) {
  // Only the exact size is accepted, which lets the reads below go without checks of their own,
  // and a refused payload leaves `screen` untouched.
  if (payload.size() != kScreenPayloadBytes) return false;
  for (size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i].character = static_cast<uint8_t>(payload[2 * i]);
    screen.cells[i].attribute = static_cast<uint8_t>(payload[2 * i + 1]);
  }
  size_t at = screen.cells.size() * 2;
  screen.cursorRow = static_cast<uint8_t>(payload[at]);
  screen.cursorCol = static_cast<uint8_t>(payload[at + 1]);
  screen.cursorVisible = payload[at + 2] != 0;
  if (localDisplayOn != nullptr) *localDisplayOn = (payload[at + 3] & kLocalDisplayOffFlag) == 0;
  screen.bellCount = static_cast<unsigned>(GetUint(payload, at + 4, 4));
  ClampScreen(screen);  // a position from the wire is never trusted
  return true;
}

// A key is one non-zero byte, or a zero byte and a non-zero one, as the PC gives its extended
// keys: 0x00 0x48 passes, while an empty key or a lone zero does not.
bool IsPcKey(std::string_view key) {
  if (key.size() == 1) return key[0] != '\0';
  return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

// Only the header at the front is judged here; those behind it are judged as NextFrame brings them
// forward.
bool FeedFrames(FrameReader& reader, std::string_view bytes) {
  if (reader.broken) return false;
  reader.buffer.append(bytes);
  // A header is judged as soon as it is whole, so a lying length is caught
  // before its payload could pile up.
  if (reader.buffer.size() >= kFrameHeaderBytes) {
    std::optional<size_t> limit = PayloadLimit(static_cast<uint8_t>(reader.buffer[0]));
    if (!limit || GetUint(reader.buffer, 1, 4) > *limit) reader.broken = true;
  }
  // The size of `bytes` is added so that one large read is not refused for itself: what counts is
  // how much was already waiting, untaken, before it.
  if (reader.buffer.size() > 2 * (kFrameHeaderBytes + kMaxFramePayload) + bytes.size()) reader.broken = true;
  if (reader.broken) reader.buffer.clear();
  return !reader.broken;
}

std::optional<MonitorFrame> NextFrame(FrameReader& reader) {
  if (reader.broken || reader.buffer.size() < kFrameHeaderBytes) return std::nullopt;
  uint8_t type = static_cast<uint8_t>(reader.buffer[0]);
  std::optional<size_t> limit = PayloadLimit(type);
  size_t length = GetUint(reader.buffer, 1, 4);
  if (!limit || length > *limit) {
    reader.broken = true;
    reader.buffer.clear();
    return std::nullopt;
  }
  // An unfinished frame stays in the buffer until more bytes are fed.
  if (reader.buffer.size() < kFrameHeaderBytes + length) return std::nullopt;
  MonitorFrame frame{static_cast<MonitorFrameType>(type), reader.buffer.substr(kFrameHeaderBytes, length)};
  reader.buffer.erase(0, kFrameHeaderBytes + length);
  // The next header, if it is already here, is judged at once too.
  if (reader.buffer.size() >= kFrameHeaderBytes) {
    std::optional<size_t> next = PayloadLimit(static_cast<uint8_t>(reader.buffer[0]));
    if (!next || GetUint(reader.buffer, 1, 4) > *next) {
      // The frame already cut out is still returned; callers find the reader broken afterwards.
      reader.broken = true;
      reader.buffer.clear();
    }
  }
  return frame;
}

// Once NextFrame has nothing more to give, bytes still here belong to an unfinished frame. A
// broken reader has none pending.
bool FramePending(const FrameReader& reader) { return !reader.broken && !reader.buffer.empty(); }
