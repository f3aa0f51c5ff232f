#!/usr/bin/env bash
# Installs what building and testing the door needs, when it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ninja >/dev/null || need+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncurses.h ] || need+=(libncurses-dev)
dpkg -s libncurses-dev >/dev/null 2>&1 || need+=(libncurses-dev)
# The web console: its HTTP library and JSON, and the real browser (with
# Node.js and npm for the driver) that its end-to-end test runs.
[ -f /usr/include/boost/beast.hpp ] || need+=(libboost-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
# A league's files are signed with OpenSSL's HMAC; Debian's binkd carries
# them between boards in the league's end-to-end test.
[ -f /usr/include/openssl/hmac.h ] || need+=(libssl-dev)
command -v binkd >/dev/null || [ -x /usr/sbin/binkd ] || need+=(binkd)
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
# For the install and package checks: manual pages, the .deb's run-time
# dependencies, and telling a stripped binary.
command -v groff >/dev/null || need+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v tmux >/dev/null || need+=(tmux)  # the monitor's end-to-end test
# The README's logrotate snippet for bank.log is tried in a test.
command -v logrotate >/dev/null || [ -x /usr/sbin/logrotate ] || need+=(logrotate)
command -v socat >/dev/null || need+=(socat)  # the telnet demo's end-to-end test
command -v man >/dev/null || need+=(man-db)  # every page rendered as man shows it
command -v lintian >/dev/null || need+=(lintian)  # the .deb checked as Debian checks packages
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi
# The browser test's driver (puppeteer-core, pinned by its lock file); it
# drives Debian's chromium and downloads no browser of its own.
browser="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/browser"
if [ ! -d "$browser/node_modules/puppeteer-core" ]; then
  (cd "$browser" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
