// What the console's HTTP server hands its routes and takes back: plain
// records, so that only web_server.cpp knows the HTTP library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct WebRequest {
  std::string method;                          // "GET", "POST", ...
  std::string path;                            // the target without its query
  std::map<std::string, std::string> params;   // the query, decoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;
  std::vector<std::string> matches;  // the route's groups, [0] the whole path
};

// A server-sent event stream instead of a body: the server asks `pending`
// for what to send whenever the hub changes (and sends a ping when nothing
// came for a while); `closed` is called once when the page has gone.
struct WebStream {
  std::function<std::string()> pending;
  std::function<void()> closed;
};

struct WebAnswer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int64_t delayMs = 0;                 // answered only after this, holding no thread
  std::shared_ptr<WebStream> stream;  // set: the answer is an event stream
};

// The value of a header (name in lower case), "" when absent.
std::string HeaderOf(const WebRequest& request, const std::string& lowerName);
// The value of a query parameter, "" when absent.
std::string ParamOf(const WebRequest& request, const std::string& name);
// Whether `path` fits `pattern`: its text as written, "{digits:N}" for 1 to
// N digits, "{page}" for a page file's name (letters, '-', '_', then .html,
// .css, .js or .svg). `groups` gets the whole path, then each part matched.
bool MatchPath(const std::string& pattern, const std::string& path, std::vector<std::string>& groups);
// "a=1&b=x%20y" as its pairs; '+' is a space.
std::map<std::string, std::string> DecodeQuery(const std::string& query);
