// A plain HTTP client for the web console's tests: one request on its own
// connection, optionally from another loopback address.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct WebReply {
  bool answered = false;  // false: no answer (refused, reset, timed out)
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string problem;
};

struct WebCallOptions {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/json";
  std::string fromAddress;  // e.g. "127.0.0.2"; "" lets the system choose
  int timeoutMs = 10'000;
};

WebReply WebCall(int port, const std::string& method, const std::string& target, const WebCallOptions& options = {});
// The header's value ("" when absent).
std::string ReplyHeader(const WebReply& reply, const std::string& lowerName);

// A raw connection to the console (-1 when it failed), for clients that
// misbehave on purpose.
int ConnectToConsole(int port, const std::string& fromAddress = "");
// What the peer sends until it closes or `waitMs` passes without a byte.
std::string ReadUntilClosed(int fd, int waitMs);
// Reads an event stream: `onData` gets each piece of the body as it comes
// (chunk framing taken off) until it returns false or the stream ends.
void ReadEventStream(int port, const std::string& target, const std::string& cookie,
                     const std::function<bool(std::string_view)>& onData);
// Options of these headers and this body.
WebCallOptions WithHeaders(std::vector<std::pair<std::string, std::string>> headers, std::string body = "");
