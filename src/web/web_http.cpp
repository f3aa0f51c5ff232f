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
