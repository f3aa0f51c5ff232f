// A real headless chromium for end-to-end tests of the web console, driven
// through tests/e2e/browser/drive.mjs (puppeteer-core over the DevTools
// protocol): one JSON command in, one JSON answer out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// Why the browser test cannot run here ("" when it can): no chromium, no
// node, or the driver's packages not installed (scripts/install-deps.sh).
std::string BrowserMissing();

class BrowserDriver {
 public:
  BrowserDriver();   // starts the driver and its chromium
  ~BrowserDriver();  // quits them, killing what does not end
  BrowserDriver(const BrowserDriver&) = delete;
  BrowserDriver& operator=(const BrowserDriver&) = delete;

  // Runs one command ({"do": ..., ...}); the answer, or {"ok": false,
  // "error"} when the driver does not answer within `timeoutMs`.
  nlohmann::json Do(nlohmann::json command, int64_t timeoutMs = 40'000);

 private:
  pid_t pid_ = -1;
  int toDriver_ = -1;
  int fromDriver_ = -1;
  std::string pending_;
};
