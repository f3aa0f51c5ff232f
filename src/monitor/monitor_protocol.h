// What a door and a sysop's monitor say to each other over the node's Unix
// socket. Every message is a frame: one type byte, the payload's length as
// 4 bytes little-endian, then the payload. A frame of an unknown type, or
// longer than its type allows, makes the whole stream garbage: the reader
// reports it and the peer is dropped rather than resynchronised.
//
// Door to monitor: kHello once on connecting, then kScreen whenever the
// screen changed (only the latest, never a backlog), and kShellStart when
// the sysop's F5 asks the monitor to run his shell. Monitor to door: kKey
// (a PC key code), kShellDone when that shell has ended, kDetach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/screen_model.h"

constexpr uint16_t kMonitorProtocolVersion = 1;

enum class MonitorFrameType : uint8_t {
  kHello = 1,
  kScreen = 2,
  kKey = 3,
  kDetach = 4,
  kShellStart = 5,
  kShellDone = 6,
};

constexpr size_t kFrameHeaderBytes = 5;
// Larger than any frame either side sends (a screen is 4008 bytes).
constexpr size_t kMaxFramePayload = 8192;

struct MonitorFrame {
  MonitorFrameType type = MonitorFrameType::kDetach;
  std::string payload;
};

// Who the door is and what it does, as a monitor's listing shows it.
struct MonitorHello {
  uint16_t version = kMonitorProtocolVersion;
  int32_t node = 0;              // the node number; 0 when the BBS gave none
  uint32_t processId = 0;
  int32_t minutesRemaining = 0;
  uint32_t activitySeconds = 0;  // for how long the door has been doing `activity`
  std::string caller;
  std::string activity;          // "menu", "transaction", "safe", "chat", "line input"
  bool operator==(const MonitorHello&) const = default;
};

std::string EncodeFrame(MonitorFrameType type, std::string_view payload);

std::string EncodeHello(const MonitorHello& hello);
std::optional<MonitorHello> DecodeHello(std::string_view payload);

// The 2000 cells with their attributes, the cursor, whether the door's
// local display is on, and the bell count.
std::string EncodeScreen(const ScreenModel& screen, bool localDisplayOn = true);
// Fills the cells, cursor and bell count of `screen` and, when asked, the
// display setting; false on a payload of the wrong size (nothing is then
// changed). A door that predates the setting sends it as on.
bool DecodeScreen(std::string_view payload, ScreenModel& screen, bool* localDisplayOn = nullptr);

// A key is one character, or character 0 followed by a scan code.
bool IsPcKey(std::string_view key);

// Collects bytes from a stream and cuts them into frames.
struct FrameReader {
  std::string buffer;
  bool broken = false;  // garbage seen: nothing more is read
};

// Appends received bytes; false once the stream is garbage.
bool FeedFrames(FrameReader& reader, std::string_view bytes);
// The next whole frame, if one has arrived.
std::optional<MonitorFrame> NextFrame(FrameReader& reader);
// True while part of a frame is waiting for the rest.
bool FramePending(const FrameReader& reader);
