#!/usr/bin/env bash
# New-Order's two isolations side by side, back to back: the same run with
# --new-order-isolation=read-committed and =protected-items, alternated
# round by round (the order swapped every round), each on a fresh copy of
# one loaded database, embedded. Prints every run's tpmC, New-Order and
# Delivery p90 and failures, then the ratio of the medians (the other way /
# read-committed). ISOLATION=delivery compares Delivery's two instead:
# --delivery-isolation=read-committed and =protected-new-orders.
# ISOLATION=build compares two builds' derozev instead, each with its
# default isolations: OTHER_BUILD's ("old") and BUILD_DIR's ("new").
#
#   bench/new-order-isolation.sh [BUILD_DIR]
#
# Environment:
#   ISOLATION   new-order (default) or delivery: whose isolation the runs
#               vary; build: which build runs (OTHER_BUILD against BUILD_DIR)
#   OTHER_BUILD with ISOLATION=build, the build directory of the "old" runs
#   STANDARD    1: standard-paced runs (--standard, its 10 terminals per
#               warehouse; TERMINALS unused) instead of back to back
#   BENCH_DIR   work directory (default BUILD_DIR/bench-isolation); the loaded
#               database is kept there and reused
#   WAREHOUSES  warehouses loaded and driven (default 2)
#   TERMINALS   terminals (default 8)
#   SECONDS_RUN length of every run, no ramp-up (default 20)
#   ROUNDS      rounds, each one run of each way (default 5)
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-isolation}
warehouses=${WAREHOUSES:-2}
terminals=${TERMINALS:-8}
seconds=${SECONDS_RUN:-20}
rounds=${ROUNDS:-5}
base_way=read-committed
case "${ISOLATION:-new-order}" in
  new-order) option=new-order-isolation other=protected-items;;
  delivery) option=delivery-isolation other=protected-new-orders;;
  build) option= base_way=old other=new
    old_build=$(cd "${OTHER_BUILD:?new-order-isolation.sh: ISOLATION=build needs OTHER_BUILD}" && pwd);;
  *) echo "new-order-isolation.sh: ISOLATION is new-order, delivery or build" >&2; exit 2;;
esac
case "$warehouses$terminals$seconds$rounds" in
  *[!0-9]*) echo "new-order-isolation.sh: WAREHOUSES, TERMINALS, SECONDS_RUN and ROUNDS are numbers" >&2; exit 2;;
esac
pacing=(-T"$terminals")
if [ "${STANDARD:-0}" = 1 ]; then pacing=(--standard --delivery-file="$bench/delivery.jsonl"); fi
source "$root/scripts/engine-env.sh" >/dev/null
mkdir -p "$bench"
base=$bench/base-w$warehouses.fdb
if [ ! -f "$base" ]; then
  rm -f "$bench/loading.fdb"
  "$root/database/create.sh" "$bench/loading.fdb" >/dev/null
  "$build/bin/quarfill" -W"$warehouses" -D"$bench/loading.fdb" >/dev/null
  "$root/database/finish.sh" "$bench/loading.fdb" >/dev/null
  mv "$bench/loading.fdb" "$base"
fi

# One run of way; prints "way tpmC new_order_p90_ms failed delivery_p90_ms failed".
Run() {
  local way=$1 db=$bench/run.fdb program=$build/bin/derozev isolation=()
  cp "$base" "$db"
  if [ -n "$option" ]; then isolation=(--"$option"="$way"); fi
  if [ "$way" = old ]; then program=$old_build/bin/derozev; fi
  "$program" -W"$warehouses" "${pacing[@]}" --rampup-ms=0 \
    --run-ms=$((seconds * 1000)) --interval-ms=$((seconds * 1000)) -D"$db" \
    "${isolation[@]}" --audit-tables=no --result="$bench/run.json" >/dev/null || true
  python3 - "$bench/run.json" "$way" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
t = {t["key"]: t for t in d["types"]}
n, v = t["new_order"], t["delivery"]
print(f'{sys.argv[2]:20} {d["measurement"]["tpmc"]:10.1f} {n["response_us"]["p90"] / 1000:8.2f} {n["failed"]:6}'
      f' {v["response_us"]["p90"] / 1000:8.2f} {v["failed"]:6}')
PY
}

echo "date $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "${option:-build: $old_build (old) / $build (new)}"
echo "way                  tpmC    NO p90 ms failed  D p90 ms failed"
results=()
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then order="$base_way $other"; else order="$other $base_way"; fi
  for way in $order; do
    line=$(Run "$way")
    echo "$line"
    results+=("$line")
  done
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${results[@]}" | OTHER=$other BASE=$base_way python3 -c '
import os, statistics, sys
other, base = os.environ["OTHER"], os.environ["BASE"]
runs, rounds = {}, []
for i, line in enumerate(sys.stdin):
    way, tpmc = line.split()[:2]
    runs.setdefault(way, []).append(float(tpmc))
    if i % 2 == 1:
        rounds.append(runs[other][-1] / runs[base][-1])
a, b = statistics.median(runs[base]), statistics.median(runs[other])
print(f"per round, {other} / {base}: " + " ".join(f"{r:.3f}" for r in rounds))
print(f"median tpmC: {base} {a:.1f}, {other} {b:.1f}; ratio of the medians {b / a:.3f}, median of the rounds {statistics.median(rounds):.3f}")
'
