#!/usr/bin/env bash
# Builds the door and runs every test: once plainly, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors both
# times. Then builds a release as a packager would, installs it into a
# scratch prefix, renders the manual pages, makes the Debian package,
# unpacks it and runs the unpacked door once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The machine may be shared: at most six jobs.
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
for variant in plain sanitize; do
  dir=build/$variant
  flag=OFF
  [ "$variant" = sanitize ] && flag=ON
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOURHOARD_SANITIZE=$flag \
    -DHOURHOARD_WERROR=ON -DBUILD_TESTING=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant)"
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error
done
scripts/check-install.sh
