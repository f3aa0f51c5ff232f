#include "web/web_console.h"

#include <time.h>

#include "web/web_page.h"

namespace {

void ServePage(const WebRequest& request, WebAnswer& answer) {
  std::string name = request.path == "/" ? "index.html" : request.path.substr(1);
  const PageFile* file = FindPageFile(name);
  if (file == nullptr) return AnswerProblem(answer, 404, "no such page: " + request.path);
  answer.body = std::string(file->bytes);
  answer.contentType = ContentTypeOf(file->name);
}

}  // namespace

// Monotonic, so setting the system clock does not age or renew sessions.
int64_t WebNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The routes are set before the first request; the server only reads them.
void InstallPage(WebConsole& console) {
  for (const char* pattern : {"/", "/{page}"}) console.routes.push_back({"GET", pattern, ServePage, false});
}
