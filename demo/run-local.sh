#!/usr/bin/env bash
# Builds the door and runs it in this terminal in local mode (the sysop's own
# keyboard and screen, no caller, no drop file) on the bundled demo files.
#   demo/run-local.sh [--fresh]
# The door runs in scratch/demo-run, a copy of demo/ outside the tracked
# files; its accounts and safe (user.dat, safe.dat) are kept from one run to
# the next unless --fresh is given.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
run_dir=$repo/scratch/demo-run

fresh=0
for arg in "$@"; do
  case $arg in
    --fresh) fresh=1 ;;
    *) echo "usage: $0 [--fresh]" >&2; exit 2 ;;
  esac
done

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build/plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build/plain" --target hourhoard

[ "$fresh" -eq 1 ] && rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$repo"/demo/*.ans "$repo/demo/bank.cfg" "$repo/demo/security.dat" "$run_dir/"
cd "$run_dir"
exec "$repo/build/plain/hourhoard" bank.cfg LOCAL
