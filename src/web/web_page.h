// The page's files (src/web/page/), built into the program.
#pragma once

#include <string_view>
#include <vector>

struct PageFile {
  std::string_view name;   // "index.html"
  std::string_view bytes;
};

const std::vector<PageFile>& PageFiles();

// The file of that name, or none.
const PageFile* FindPageFile(std::string_view name);
// Its Content-Type, by the name's ending.
const char* ContentTypeOf(std::string_view name);
