#!/usr/bin/env bash
# Serves the door on a loopback telnet port, so that it can be called the way
# a caller of a BBS would: with any telnet client or BBS terminal program.
#   demo/serve-telnet.sh [PORT]        (default 2323; then: telnet 127.0.0.1 2323)
# Each connection is one call of a made-up caller, "Test Caller" with 60
# minutes left, on the lowest node number no other call holds: a fresh
# DOOR.SYS is written for it (demo/make-door-sys.sh) in a directory of its
# own, and the door runs with the connection as its line. The accounts and
# the safe are shared by all calls, as on a BBS with several nodes. Watch a
# call with hourhoard-monitor (the script prints the command). Everything
# lives in scratch/demo-telnet; stop with Ctrl-C.
# For tests: HOURHOARD_DEMO_DIR puts it elsewhere, and HOURHOARD_DEMO_BUILD
# names a build directory that already holds the programs (nothing is
# installed or built then).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
run_dir=${HOURHOARD_DEMO_DIR:-$repo/scratch/demo-telnet}
port=${1:-2323}
case $port in ''|*[!0-9]*) echo "usage: $0 [PORT]" >&2; exit 2 ;; esac
if [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "$0: PORT must be 1 to 65535" >&2
  exit 2
fi

build=${HOURHOARD_DEMO_BUILD:-}
if [ -z "$build" ]; then
  build=$repo/build/plain
  "$repo/scripts/install-deps.sh"
  if ! command -v socat >/dev/null; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq socat
  fi
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target hourhoard hourhoard-monitor
fi

mkdir -p "$run_dir/calls" "$run_dir/nodes"
cp "$repo"/demo/*.ans "$repo/demo/security.dat" "$run_dir/"
# The bundled configuration, but with the drop file in the call's own
# directory: the door puts the value of PCBDIR in place of %PCBDIR%.
{
  printf '%%PCBDIR%%DOOR.SYS\r\n'
  tail -n +2 "$repo/demo/bank.cfg"
} >"$run_dir/telnet.cfg"

# One call. socat starts it with the connection as standard input and output
# (nofork: no relay process in between), so the door gets the socket itself
# as its line: HOURHOARD_COM1=telnet:0 (DOOR.SYS says COM1:) makes it speak
# telnet on descriptor 0, asking the client for character mode without
# local echo.
{
  echo '#!/usr/bin/env bash'
  echo 'set -u'
  printf 'door=%q\nmake_door_sys=%q\nmonitor_dir=%q\n' "$build/hourhoard" "$repo/demo/make-door-sys.sh" \
    "$run_dir/run"
  cat <<'CALL'
# The lowest node number no running call holds: its lock goes with the
# door (descriptor 9) and is let go, however the call ends, with the last
# process that has it open.
node=""
for n in $(seq 1 99); do
  exec 9>"nodes/$n.lock"
  if flock -n 9; then node=$n; break; fi
done
if [ -z "$node" ]; then
  echo "call $$: all 99 nodes are busy" >&2
  exit 1
fi
call_dir=calls/$$
mkdir -p "$call_dir"
"$make_door_sys" "$call_dir/DOOR.SYS" "Test Caller" 60 "$node"
echo "call $$ from ${SOCAT_PEERADDR:-?}:${SOCAT_PEERPORT:-?}: door started on node $node" >&2
PCBDIR="$call_dir/" HOURHOARD_COM1=telnet:0 HOURHOARD_RUN_DIR="$monitor_dir" "$door" telnet.cfg
status=$?
left=$(sed -n '19p' "$call_dir/DOOR.SYS" | tr -d '\r')
echo "call $$ on node $node ended (exit $status); DOOR.SYS gives the BBS back $left minutes left" >&2
CALL
} >"$run_dir/call.sh"
chmod +x "$run_dir/call.sh"

cd "$run_dir"
echo "Hourhoard! is answering on 127.0.0.1 port $port: telnet 127.0.0.1 $port"
echo "(in a UTF-8 terminal: luit -encoding CP437 -- telnet 127.0.0.1 $port)"
echo "(each call leaves its DOOR.SYS in $run_dir/calls/; Ctrl-C stops)"
echo "Run directory of the calls' monitor sockets: $run_dir/run"
echo "Watch the calls: $build/hourhoard-monitor --run-dir $run_dir/run   (add a node number to attach)"
exec socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:./call.sh,nofork"
