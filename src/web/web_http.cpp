#include "web/web_http.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodePart(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string HeaderOf(const WebRequest& request, const std::string& lowerName) {
  auto found = request.headers.find(lowerName);
  return found == request.headers.end() ? "" : found->second;
}

std::string ParamOf(const WebRequest& request, const std::string& name) {
  auto found = request.params.find(name);
  return found == request.params.end() ? "" : found->second;
}

bool MatchPath(const std::string& pattern, const std::string& path, std::vector<std::string>& groups) {
  groups = {path};
  size_t at = 0;  // in path
  for (size_t p = 0; p < pattern.size();) {
    if (pattern[p] != '{') {
      if (at >= path.size() || path[at] != pattern[p]) return false;
      ++at, ++p;
      continue;
    }
    size_t close = pattern.find('}', p);
    std::string part = pattern.substr(p + 1, close - p - 1);
    p = close + 1;
    size_t start = at;
    if (part.rfind("digits:", 0) == 0) {
      size_t most = std::stoul(part.substr(7));
      while (at < path.size() && at - start < most && path[at] >= '0' && path[at] <= '9') ++at;
      if (at == start || (at < path.size() && path[at] >= '0' && path[at] <= '9')) return false;
    } else {  // page
      while (at < path.size() && ((path[at] >= 'a' && path[at] <= 'z') || path[at] == '-' || path[at] == '_')) ++at;
      if (at == start || at >= path.size() || path[at] != '.') return false;
      std::string suffix = path.substr(at + 1);
      if (suffix != "html" && suffix != "css" && suffix != "js" && suffix != "svg") return false;
      at = path.size();
    }
    groups.push_back(path.substr(start, at - start));
  }
  return at == path.size();
}

std::map<std::string, std::string> DecodeQuery(const std::string& query) {
  std::map<std::string, std::string> params;
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(at, end - at);
    size_t equals = pair.find('=');
    if (!pair.empty()) {
      std::string name = DecodePart(pair.substr(0, equals));
      std::string value = equals == std::string::npos ? "" : DecodePart(pair.substr(equals + 1));
      params.emplace(name, value);  // the first of a repeated name counts
    }
    at = end + 1;
  }
  return params;
}
