#!/usr/bin/env bash
# Benchmark of several databases side by side against one: scripts/launch.sh
# --databases with N copies of a finished 1-warehouse database, one driver of
# one terminal each (N independent systems), against one copy driven by one
# driver of N terminals, embedded, forced writes off, alternated A B A B.
# Prints each run's tpmC (the sum over the N systems for A) and the ratio of
# the medians.
#
#   bench/databases.sh [BUILD_DIR]
#
# Environment:
#   BENCH_DIR  work folder (default BUILD_DIR/bench-databases); the loaded
#              database is kept there
#   N          databases and terminals (8); ROUNDS (2)
#   RUN        the drivers' timing ("--run-ms=10000 --rampup-ms=2000 --interval-ms=2000")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-databases}
n=${N:-8}
rounds=${ROUNDS:-2}
read -r -a run <<< "${RUN:---run-ms=10000 --rampup-ms=2000 --interval-ms=2000}"
mkdir -p "$bench/lock"
export FIREBIRD_LOCK=$bench/lock
"$root/scripts/engine-root.sh" "$bench/root" "GCPolicy = cooperative"
export FIREBIRD=$bench/root
loaded=$bench/loaded-1.fdb
if [ ! -f "$loaded" ]; then
  "$root/database/create.sh" "$loaded" >/dev/null
  "$build/bin/quarfill" -W1 "-D$loaded" >/dev/null
  "$root/database/finish.sh" "$loaded" >/dev/null
fi
Copies() {
  local list=() i
  for ((i = 1; i <= $1; i++)); do
    cp --sparse=always "$loaded" "$bench/db-$i.fdb"
    gfix -write async "$bench/db-$i.fdb"
    list+=("$bench/db-$i.fdb")
  done
  (IFS=,; echo "${list[*]}")
}
# Launch OUT DATABASES TERMINALS: the sum of the systems' tpmC.
Launch() {
  rm -rf "$bench/$1"
  "$root/scripts/launch.sh" "--databases=$2" --warehouses=1 --hosts=local --out="$bench/$1" \
    --start-delay=3 "--derozev=$build/bin/derozev" -- "-T$3" "${run[@]}" > "$bench/$1.log" 2>&1 || true
  python3 -c 'import json,sys; print("%.0f" % json.load(open(sys.argv[1]))["tpmc_sum"])' \
    "$bench/$1/systems.json" 2>/dev/null || echo 0
}
echo "== $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg), $n databases of 1 warehouse against 1 database of $n terminals, ${run[*]}"
several=() one=()
for ((round = 1; round <= rounds; round++)); do
  several+=("$(Launch several-$round "$(Copies "$n")" 1)")
  one+=("$(Launch one-$round "$(Copies 1)" "$n")")
  echo "round $round: $n databases ${several[-1]} tpmC in all, 1 database ${one[-1]} tpmC"
done
python3 - "${several[*]}" "${one[*]}" <<'PY'
import statistics, sys
a = [float(x) for x in sys.argv[1].split()]
b = [float(x) for x in sys.argv[2].split()]
ma, mb = statistics.median(a), statistics.median(b)
print(f"median: several {ma:,.0f}, one {mb:,.0f}, ratio {ma / mb if mb else 0:.2f}")
PY
rm -f "$bench"/db-*.fdb
echo "== $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"
