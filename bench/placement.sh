#!/usr/bin/env bash
# Benchmark of CPU placement: derozev back to back on one database, at
# several terminal counts, placed on 1, 2, 4 and 8 processors (--cpus, and
# the kit's server re-placed with taskset for a run through it), embedded
# with Firebird's default ServerMode (Super) and with SuperClassic, and
# through the kit's own server. The placements alternate inside every
# round, so a drift of the machine falls on all of them alike; each line
# gives tpmC and the ratio to the same terminals on every allowed processor
# of that round.
#
#   bench/placement.sh [BUILD_DIR]        BUILD_DIR defaults to build
#
# Environment:
#   BENCH_DIR   work folder (default BUILD_DIR/bench-placement); the loaded
#               database is kept there and reused
#   WAREHOUSES  warehouses of the database (8)
#   COUNTS      terminal counts ("1 2 4 8 16")
#   PLACES      processor lists ("0 0-1 0-3 0-7" and every allowed one last)
#   ENGINES     "embedded", "superclassic", "server" (default all three)
#   WRITES      "async" (default; commits do not wait for the disk) or "sync"
#   ROUNDS      rounds of every placement (2)
#   RUN         timing switches of every run ("--run-ms=8000 --rampup-ms=2000
#               --interval-ms=1000")
#   KIT_SERVER_PORT  the port of the server this script starts for "server"
#               (default 32600; its folder is BENCH_DIR/server)
#
# Prints the machine's hand-off figures (the driver's probe) and the load
# average before and after: figures taken on a busy machine say so.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-placement}
warehouses=${WAREHOUSES:-8}
counts=${COUNTS:-1 2 4 8 16}
engines=${ENGINES:-embedded superclassic server}
writes=${WRITES:-async}
rounds=${ROUNDS:-2}
run_switches=${RUN:---run-ms=8000 --rampup-ms=2000 --interval-ms=1000}
port=${KIT_SERVER_PORT:-32600}
all=$(taskset -cp $$ | sed 's/.*: //')
places=${PLACES:-0 0-1 0-3 0-7}
places="$places $all"
derozev=$build/bin/derozev
quarfill=$build/bin/quarfill
for program in "$derozev" "$quarfill"; do
  [ -x "$program" ] || { echo "placement.sh: $program is missing; build it first" >&2; exit 2; }
done
case "$writes" in async | sync) ;; *) echo "placement.sh: WRITES must be async or sync" >&2; exit 2 ;; esac

mkdir -p "$bench" "$bench/lock"
chmod 777 "$bench"
export FIREBIRD_LOCK=$bench/lock
loaded=$bench/loaded-$warehouses.fdb
if [ ! -f "$loaded" ]; then
  echo "Loading $warehouses warehouses into $loaded ..."
  "$root/database/create.sh" "$loaded" >/dev/null
  "$quarfill" "-W$warehouses" "-D$loaded" | tail -1
  "$root/database/finish.sh" "$loaded" >/dev/null
fi
"$root/scripts/engine-root.sh" "$bench/root-embedded" "GCPolicy = cooperative"
"$root/scripts/engine-root.sh" "$bench/root-superclassic" "GCPolicy = cooperative" \
  "ServerMode = SuperClassic"

server=(env "KIT_SERVER_PORT=$port" "KIT_SERVER_DIR=$bench/server" "$root/scripts/server.sh")
server_started=0
CleanUp() {
  if [ "$server_started" = 1 ]; then "${server[@]}" stop >/dev/null || true; fi
  rm -f "$bench/run.fdb"
}
trap CleanUp EXIT

echo "== $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg), writes $writes, $warehouses warehouses, $run_switches"
printf "%-13s %9s %8s %12s %8s\n" engine terminals cpus tpmC "/ all"
for engine in $engines; do
  db=$bench/run.fdb
  rm -f "$db"
  cp --sparse=always "$loaded" "$db"
  chmod 666 "$db"
  gfix -write "$writes" "$db"
  name=$db
  server_pid=
  case "$engine" in
    embedded) export FIREBIRD=$bench/root-embedded ;;
    superclassic) export FIREBIRD=$bench/root-superclassic ;;
    server)
      if ! "${server[@]}" status; then "${server[@]}" start >/dev/null; server_started=1; fi
      # shellcheck source=/dev/null
      source "$root/scripts/server-env.sh"
      server_pid=$(ss -Hltnp "sport = :$port" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -1)
      [ -n "$server_pid" ] || { echo "placement.sh: no server listens on $port" >&2; exit 1; }
      name=localhost/$port:$db ;;
    *) echo "placement.sh: unknown engine $engine" >&2; exit 2 ;;
  esac
  for n in $counts; do
    declare -A sum=()
    for ((round = 1; round <= rounds; round++)); do
      # Alternated: each round starts one placement later.
      list=($places)
      for ((k = 0; k < ${#list[@]}; k++)); do
        cpus=${list[$(((k + round - 1) % ${#list[@]}))]}
        if [ -n "$server_pid" ]; then taskset -a -cp "$cpus" "$server_pid" >/dev/null; fi
        out=$bench/$engine-$n-$cpus-$round.out
        # shellcheck disable=SC2086
        "$derozev" $run_switches "-W$warehouses" "-T$n" "-D$name" --audit-tables=no \
          "--cpus=$cpus" --result="$bench/$engine-$n-$cpus-$round.json" >"$out" 2>&1 || true
        tpmc=$(sed -n 's/^TPC-C Throughput: \([0-9.]*\) tpmC$/\1/p' "$out")
        sum[$cpus]=$(awk -v a="${sum[$cpus]:-0}" -v b="${tpmc:-0}" 'BEGIN { print a + b }')
      done
    done
    if [ -n "$server_pid" ]; then taskset -a -cp "$all" "$server_pid" >/dev/null; fi
    for cpus in $places; do
      printf "%-13s %9d %8s %12.0f %8.2f\n" "$engine" "$n" "$cpus" \
        "$(awk -v s="${sum[$cpus]}" -v r="$rounds" 'BEGIN { print s / r }')" \
        "$(awk -v s="${sum[$cpus]}" -v a="${sum[$all]}" 'BEGIN { print (a > 0 ? s / a : 0) }')"
    done
    unset sum
  done
done
probe=$(ls -t "$bench"/*.json | head -1)
python3 -c 'import json,sys; h=json.load(open(sys.argv[1]))["machine"].get("hand_off",{}); print("== hand-off: same CPU %.1f us, across %.1f us (%.1fx)" % (h.get("same_cpu_us",0), h.get("across_cpus_us") or 0, h.get("ratio",0)))' "$probe"
echo "== $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"
