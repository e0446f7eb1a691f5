#!/usr/bin/env bash
# Memory and CPU per paced terminal of one driver process, thread per
# terminal with one attachment each: runs the build's TerminalsBench for each
# terminal count, embedded and through a server of its own started by
# scripts/server.sh (own port, folder and lock folder; no other server is
# touched).
#
#   bench/standard/terminals.sh DB WAREHOUSES [BUILD_DIR]
#
# DB is a loaded, finished database file (it is copied, never changed).
# Environment: COUNTS (default "100 500 1000"), SECONDS_PACED (paced phase, default
# 60), MODES ("embedded server", default both), PORT (default 3261),
# BUFFERS (page cache of the copy in pages, gfix -buffers; default: the
# database's own, as finish.sh set it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 DB WAREHOUSES [BUILD_DIR]" >&2; exit 2; }
db=$1
warehouses=$2
build=$(cd "${3:-$root/build}" && pwd)
counts=${COUNTS:-100 500 1000}
seconds=${SECONDS_PACED:-60}
modes=${MODES:-embedded server}
port=${PORT:-3261}
work=$build/bench-standard
mkdir -p "$work"
chmod 777 "$work"

cmake --build "$build" --target TerminalsBench >/dev/null
cp "$db" "$work/bench.fdb"
chmod 666 "$work/bench.fdb"
if [ -n "${BUFFERS:-}" ]; then
  mkdir -p "$work/lock-client"
  FIREBIRD_LOCK=$work/lock-client gfix -buffers "$BUFFERS" "$work/bench.fdb"
fi

server=(env "KIT_SERVER_PORT=$port" "KIT_SERVER_DIR=$work/server" "$root/scripts/server.sh")
StopServer() { [ ! -d "$work/server" ] || "${server[@]}" stop >/dev/null; }
trap StopServer EXIT

for mode in $modes; do
  database=$work/bench.fdb
  extra=()
  if [ "$mode" = server ]; then
    "${server[@]}" start >/dev/null
    database=localhost/$port:$work/bench.fdb
    extra=(--server-pid="$(cat "$work/server/firebird.pid")")
    # shellcheck source=/dev/null
    source "$root/scripts/server-env.sh"
  fi
  for n in $counts; do
    echo "== $mode, $n terminals"
    FIREBIRD_LOCK=$work/lock-client "$build/bin/TerminalsBench" --database="$database" --terminals="$n" \
      --warehouses="$warehouses" --seconds="$seconds" "${extra[@]}"
  done
  StopServer
done
