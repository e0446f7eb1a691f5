#!/usr/bin/env bash
# Memory and CPU per paced terminal of one driver process, thread per
# terminal with one attachment each: builds bench/standard/TerminalsBench
# against the kit's libraries and runs it for each terminal count, embedded
# and through a private server of its own (own root, port and lock folder;
# no other server is touched).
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

g++ -O2 -std=c++17 -I"$root" "$here/TerminalsBench.cpp" "$build/driver/libtpcc_driver.a" \
  "$build/common/libtpcc_common.a" -lfbclient -lpthread -o "$work/TerminalsBench"
cp "$db" "$work/bench.fdb"
chmod 666 "$work/bench.fdb"
if [ -n "${BUFFERS:-}" ]; then
  mkdir -p "$work/lock-client"
  FIREBIRD_LOCK=$work/lock-client gfix -buffers "$BUFFERS" "$work/bench.fdb"
fi

server_pid=
StopServer() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=
}
trap StopServer EXIT

for mode in $modes; do
  database=$work/bench.fdb
  extra=()
  if [ "$mode" = server ]; then
    # A server of our own: a private root whose security database is a copy,
    # its own port and lock folder.
    "$root/scripts/engine-root.sh" "$work/root" "RemoteServicePort = $port" \
      "SecurityDatabase = $work/root-security3.fdb" >/dev/null
    cp /var/lib/firebird/3.0/system/security3.fdb "$work/root-security3.fdb"
    mkdir -p "$work/lock"
    FIREBIRD=$work/root FIREBIRD_LOCK=$work/lock /usr/sbin/firebird -p "$port" &
    server_pid=$!
    for i in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
    database=localhost/$port:$work/bench.fdb
    extra=(--server-pid="$server_pid")
    # shellcheck source=/dev/null
    source "$root/scripts/server-env.sh"
  fi
  for n in $counts; do
    echo "== $mode, $n terminals"
    FIREBIRD_LOCK=$work/lock-client "$work/TerminalsBench" --database="$database" --terminals="$n" \
      --warehouses="$warehouses" --seconds="$seconds" "${extra[@]}"
  done
  StopServer
done
