#!/usr/bin/env bash
# Benchmark of the driver: derozev with 1, 2, 4 and 8 terminals, each on a
# warehouse of its own, on a loaded normal-scale database of 8 warehouses
# (or all on the warehouses of a smaller database, WAREHOUSES below),
# embedded and through a local Firebird server. For every run it prints the
# throughput, the share of failed transactions, and the driver's own CPU:
# the time spent in the derozev binary itself (not in the client library,
# the engine, the C library or the kernel) per transaction, and as a share
# of all the CPU the run used (the driver process, plus the server process
# when there is one).
#
#   bench/drive.sh [BUILD_DIR]          BUILD_DIR defaults to build
#
# Environment:
#   BENCH_DIR   work directory (default BUILD_DIR/bench-drive); the loaded
#               database is kept there and reused by later runs
#   RUN         timing switches of every run (default "-R2 -r1 -i10")
#   COUNTS      terminal counts (default "1 2 4 8")
#   WAREHOUSES  warehouses of the database, which every run drives whatever its
#               terminal count (default: none set, 8 loaded and each run on as
#               many warehouses as it has terminals)
#   MODES       "embedded", "server" or both (default both)
#   WRITES      "sync" (default: forced writes, as the database was created) or
#               "async" (gfix -write async on each run's copy: commits do not
#               wait for the disk, which shows the engine without it)
#   GCPOLICY    garbage collection of the embedded engine (cooperative,
#               background, combined), set in a private engine root made by
#               scripts/engine-root.sh; default cooperative (Firebird's own
#               default, combined, halves the rate at 8 terminals)
#   ENGINE_SETTINGS  more engine settings, `Setting = value` lines as in a
#               firebird.conf fragment, for the private engine root and for
#               the server this script starts (scripts/server.sh; one already
#               running without them is refused); a GCPolicy line here takes
#               the place of GCPOLICY in the engine root
#   KIT_SERVER_DIR  the server's folder, as for scripts/server.sh
#   KIT_SERVER_PORT  the server's port (default 3050): the runs connect to it
#               (localhost/PORT:) and the server CPU is read from the process
#               that listens on it, the one started by scripts/server.sh for it
#   CPUS        CPU list every derozev runs on (--cpus=LIST; default: all)
#
# Needs perf (package linux-perf) for the CPU split. The server mode starts a
# server with scripts/server.sh when none listens (and stops it again), and
# takes the client credentials from scripts/server-env.sh; nothing secret is
# printed. Embedded runs keep their lock files in a folder of their own
# (FIREBIRD_LOCK=BENCH_DIR/lock), never in the machine's shared /tmp/firebird.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-drive}
run_switches=${RUN:--R2 -r1 -i10}
counts=${COUNTS:-1 2 4 8}
modes=${MODES:-embedded server}
derozev=$build/bin/derozev
quarfill=$build/bin/quarfill
warehouses=${WAREHOUSES:-}
case "$warehouses" in
  '' | [1-9] | [1-9][0-9] | [1-9][0-9][0-9]) ;;
  *) echo "drive.sh: WAREHOUSES must be a number from 1 to 999" >&2; exit 2 ;;
esac
loaded=$bench/loaded-${warehouses:-8}.fdb
port=${KIT_SERVER_PORT:-3050}
if ! [[ "$port" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
  echo "drive.sh: KIT_SERVER_PORT must be a TCP port number" >&2; exit 2
fi
# The port as the client names it: none for Firebird's own 3050.
remote=localhost
if [ "$port" != 3050 ]; then remote=localhost/$port; fi
cpus_switch=()
if [ -n "${CPUS:-}" ]; then cpus_switch=("--cpus=$CPUS"); fi
gcpolicy=${GCPOLICY:-cooperative}
case "$gcpolicy" in
  cooperative | background | combined) ;;
  *) echo "drive.sh: GCPOLICY must be cooperative, background or combined" >&2; exit 2 ;;
esac

source "$root/scripts/engine-settings.sh"
KitSettingLines "${ENGINE_SETTINGS:-}" "drive.sh: ENGINE_SETTINGS" || exit 2

for program in "$derozev" "$quarfill"; do
  [ -x "$program" ] || { echo "drive.sh: $program is missing; build it first" >&2; exit 2; }
done
command -v perf >/dev/null || { echo "drive.sh: perf is missing (apt-get install linux-perf)" >&2; exit 2; }

# The server runs as user firebird: it must reach and write the files here.
mkdir -p "$bench"
chmod 777 "$bench"

# The embedded engines' lock files (the loader's, the scripts' and the runs')
# stay in this bench's folder; a server keeps its own.
mkdir -p "$bench/lock"
export FIREBIRD_LOCK=$bench/lock

if [ ! -f "$loaded" ]; then
  echo "Loading ${warehouses:-8} warehouses into $loaded ..."
  "$root/database/create.sh" "$loaded" >/dev/null
  "$quarfill" "-W${warehouses:-8}" "-D$loaded" | tail -1
fi
# Idempotent: builds missing keys and sizes the page cache of a database
# loaded by an earlier version of the kit too.
"$root/database/finish.sh" "$loaded" >/dev/null
# The engine takes the first line of a setting: those given come first.
"$root/scripts/engine-root.sh" "$bench/engine-root" "${kit_settings[@]}" "GCPolicy = $gcpolicy"
export FIREBIRD=$bench/engine-root

server_started=0
StopServer() {
  if [ "$server_started" -eq 1 ]; then "$root/scripts/server.sh" stop >/dev/null || true; fi
}
trap StopServer EXIT

# CPU seconds (user + system) that process pid has used so far; empty when
# the process is gone.
ProcessCpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat" 2>/dev/null || true
}

# Nanoseconds of CPU sampled in perf data file $1 for shared object $2, or
# all of them for "all".
Sampled() {
  perf report -i "$1" --stdio --sort dso -F period,dso -q 2>/dev/null |
    awk -v dso="$2" '$1 ~ /^[0-9]+$/ && (dso == "all" || $2 == dso) { sum += $1 } END { print sum + 0 }'
}

# Prints one result line for run output $1, perf data $2 and the server's
# CPU seconds $3 (0 when embedded).
Summarise() {
  local out=$1 data=$2 server_cpu=$3 mode=$4 terminals=$5
  local own all
  own=$(Sampled "$data" derozev)
  all=$(Sampled "$data" all)
  awk -v own="$own" -v all="$all" -v server="$server_cpu" -v mode="$mode" -v n="$terminals" '
    /^TPC-C Throughput:/ { tpmc = $3 }
    /^Transactions \(all types\) completed/ { done = $NF }
    /^Entering measurement interval/ { measuring = 1 }
    /^Test run ended/ { measuring = 0 }
    /^Measurement point/ { points++; if (!measuring) ramp++ }
    / transaction failure, / { if (measuring) failed++; failed_all++ }
    END {
      # Transactions of the whole run, ramp-up included, for the CPU per
      # transaction: the measured count scaled by the share of the points.
      whole = (points > ramp) ? done * points / (points - ramp) : done
      attempts = done + failed
      total_cpu = all / 1e9 + server
      printf "%-9s %9d %12.2f %9.2f%% %14.1f %11.3f%% %10.1f %10.1f\n", mode, n, tpmc,
             attempts ? 100 * failed / attempts : 0, whole ? own / 1e3 / whole : 0,
             total_cpu ? 100 * own / 1e9 / total_cpu : 0, all / 1e9, server
    }' "$out"
}

printf "%-9s %9s %12s %10s %14s %12s %10s %10s\n" mode terminals tpmC failed \
  "driver us/txn" "driver share" "driver s" "server s"
for mode in $modes; do
  if [ "$mode" = server ]; then
    if ! "$root/scripts/server.sh" status; then
      "$root/scripts/server.sh" start >/dev/null
      server_started=1
    fi
    # shellcheck source=/dev/null
    source "$root/scripts/server-env.sh"
  fi
  for n in $counts; do
    db=$bench/run.fdb
    rm -f "$db"
    cp "$loaded" "$db"
    chmod 666 "$db"
    if [ "${WRITES:-sync}" = async ]; then gfix -write async "$db"; fi
    out=$bench/$mode-$n.out
    data=$bench/$mode-$n.perf
    name=$db
    server_pid=
    server_before=0
    if [ "$mode" = server ]; then
      name=$remote:$db
      # The server that listens on the port, not any firebird process.
      server_pid=$(ss -Hltnp "sport = :$port" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -1)
      if [ -z "$server_pid" ]; then
        echo "drive.sh: no process listens on port $port; cannot read the server's CPU" >&2
        exit 1
      fi
      server_before=$(ProcessCpu "$server_pid")
    fi
    # shellcheck disable=SC2086
    perf record -q -e cpu-clock -F 499 -o "$data" -- \
      "$derozev" $run_switches "${cpus_switch[@]}" "-W${warehouses:-$n}" "-T$n" "-D$name" >"$out" 2>&1
    server_cpu=0
    if [ -n "$server_pid" ]; then
      server_after=$(ProcessCpu "$server_pid")
      if [ -z "$server_after" ] || grep -q "connection shutdown" "$out"; then
        echo "$mode $n: the server went away during the run (see $out); run it again" >&2
        continue
      fi
      server_cpu=$(awk -v a="$server_before" -v b="$server_after" 'BEGIN { print b - a }')
    fi
    Summarise "$out" "$data" "$server_cpu" "$mode" "$n"
  done
done
rm -f "$bench/run.fdb"
