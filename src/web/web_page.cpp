/*
 * Looks up built-in page files by exact name and derives the Content-Type from the name's ending.
 */
#include "web/web_page.h"

const PageFile* FindPageFile(std::string_view name) {
  for (const PageFile& file : PageFiles())
    if (file.name == name) return &file;
  return nullptr;
}

const char* ContentTypeOf(std::string_view name) {
  auto endsWith = [&](std::string_view ending) {
    // The length is tested first, as the subtraction would wrap around for a name shorter than the
    // ending.
    return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
  };
  if (endsWith(".html")) return "text/html; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  if (endsWith(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}
