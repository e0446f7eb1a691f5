#!/usr/bin/env bash
# The bound beside the driver's figures: for 1, 2, 4 .. W attachments, each on
# a warehouse of its own, in one run and on fresh copies of one loaded
# database, it measures
#   derozev    the driver with as many terminals (-W<W> -T<n>, terminal i on
#              warehouse i);
#   client     bench/BoundClient: the same statements, inputs, deck and
#              transaction parameters with the least client work (inputs drawn
#              ahead, nothing but the calls), the bound the driver can reach;
#   in-engine  bench/BoundSteps.sql: the same mix run inside the engine, one
#              autonomous transaction per card, no client calls at all;
#   disk       with forced writes on: the disk's own bound, synchronous 8 KiB
#              page writes per second at n writers (bench/SyncWrites, 5 s
#              right before the trial's runs) divided by the page writes the
#              mix costs per New-Order (the engine's MON$IO_STATS counter over
#              the client run), as New-Orders per minute;
# and prints tpmC of each and the driver's ratio to the client bound and to
# the in-engine loop, forced writes off (gfix -write async) and on (sync).
# The three programs run back to back per setting, their order rotating from
# trial to trial, so that noise on a shared machine hits them alike; with
# TRIALS above 1 the summary gives the median and the spread of each figure.
#
#   bench/bound.sh [W]           W: warehouses of the database (default 8)
#
# Environment:
#   BUILD_DIR   build directory (default build); the programs are built there
#               when missing
#   BENCH_DIR   work directory (default BUILD_DIR/bench-bound): the loaded
#               database loaded-W.fdb is kept there and copied per run
#   WARMUP      seconds before the measurement (default 10)
#   SECONDS_RUN measured seconds of every run (default 30; 15 with WARMUP=5
#               makes a full series of about 10 minutes)
#   COUNTS      attachment counts (default 1 2 4 .. W)
#   WRITES      "async", "sync" or both (default "async sync")
#   TRIALS      repetitions of every setting (default 1)
#   CPUS        taskset CPU list for every run (default: not pinned)
#   GCPOLICY    garbage collection of the embedded engine (default cooperative),
#               set in a private engine root made by scripts/engine-root.sh
#
# The driver runs the same window as the others: WARMUP as its ramp-up, then
# SECONDS_RUN measured (its millisecond run settings), and its tpmC is the one
# its report gives. Every run is embedded, with a lock folder of its own
# (BENCH_DIR/lock).
# ENGINE_SETTINGS: more engine settings for the private engine root,
# `Setting = value` lines as in a firebird.conf fragment (a GCPolicy line
# there takes the place of the script's own).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
warehouses=${1:-8}
if ! [[ "$warehouses" =~ ^[1-9][0-9]*$ ]] || [ "$warehouses" -gt 1000 ]; then
  echo "usage: $0 [W]   (W: 1 to 1000 warehouses)" >&2
  exit 2
fi
build=${BUILD_DIR:-$root/build}
warmup=${WARMUP:-10}
seconds=${SECONDS_RUN:-30}
trials=${TRIALS:-1}
writes_modes=${WRITES:-async sync}
gcpolicy=${GCPOLICY:-cooperative}
source "$root/scripts/engine-settings.sh"
KitSettingLines "${ENGINE_SETTINGS:-}" "bound.sh: ENGINE_SETTINGS" || exit 2
if [ -z "${COUNTS:-}" ]; then
  COUNTS=
  for ((n = 1; n <= warehouses; n *= 2)); do COUNTS="$COUNTS $n"; done
fi
counts=$COUNTS
for value in "$warmup" "$seconds" "$trials" $counts; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "$0: not a number: $value" >&2; exit 2; }
done
for n in $counts; do
  if [ "$n" -lt 1 ] || [ "$n" -gt "$warehouses" ]; then
    echo "$0: attachment count $n is outside 1 .. $warehouses" >&2
    exit 2
  fi
done
for mode in $writes_modes; do
  case "$mode" in async | sync) ;; *) echo "$0: WRITES: async or sync, not $mode" >&2; exit 2 ;; esac
done
pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
bench=${BENCH_DIR:-$build/bench-bound}
derozev=$build/bin/derozev
client=$build/bin/BoundClient
syncwrites=$build/bin/SyncWrites
if [ ! -x "$derozev" ] || [ ! -x "$client" ] || [ ! -x "$syncwrites" ] ||
   [ ! -x "$build/bin/quarfill" ]; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j8 --target derozev quarfill BoundClient SyncWrites >/dev/null
fi

mkdir -p "$bench/lock"
export FIREBIRD_LOCK=$bench/lock
# The engine takes the first line of a setting: those given come first.
"$root/scripts/engine-root.sh" "$bench/engine-root" "${kit_settings[@]}" "GCPolicy = $gcpolicy"
export FIREBIRD=$bench/engine-root

loaded=$bench/loaded-$warehouses.fdb
if [ ! -f "$loaded" ]; then
  echo "Loading $warehouses warehouses into $loaded ..."
  rm -f "$loaded.part"
  "$root/database/create.sh" "$loaded.part" >/dev/null
  "$build/bin/quarfill" "-W$warehouses" "-D$loaded.part" | tail -1
  "$root/database/finish.sh" "$loaded.part" >/dev/null
  mv "$loaded.part" "$loaded"
fi

db=$bench/run.fdb
results=$bench/results.txt
: >"$results"
Cleanup() { rm -f "$db" "$bench/sync.dat"; }
trap Cleanup EXIT

# A fresh copy of the loaded database with forced writes $1.
FreshCopy() {
  rm -f "$db"
  cp "$loaded" "$db"
  gfix -write "$1" "$db"
}

# tpmC of derozev with $1 terminals, as its report gives it, and the
# transactions that failed in its measurement interval.
RunDriver() {
  local n=$1 out=$bench/derozev.out
  "${pin[@]}" "$derozev" "-W$warehouses" "-T$n" "--rampup-ms=$((warmup * 1000))" \
    "--run-ms=$(((warmup + seconds) * 1000))" --interval-ms=1000 "-D$db" >"$out" 2>&1 || true
  awk '
    /^TPC-C Throughput:/ { tpmc = $3 }
    /^Transaction\tAttempted\tFailed/ { block = 1; next }
    block && /\t/ { failed += $(NF - 2) }
    block && !/\t/ { block = 0 }
    END { printf "%.1f %d\n", tpmc, failed }' "$out"
}

# The output line of BoundClient with $1 attachments, $2 extra switches.
RunClient() {
  "${pin[@]}" "$client" "--database=$db" "--warehouses=$warehouses" "--attachments=$1" \
    "--warmup=$warmup" "--seconds=$seconds" $2 2>"$bench/client.err"
}

Field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

printf "%-6s %5s %5s %10s %10s %10s %10s %8s %8s %9s %9s\n" writes n trial derozev client \
  in-engine disk drv/cli drv/eng writes/NO drv-fail
for mode in $writes_modes; do
  for n in $counts; do
    for ((trial = 1; trial <= trials; trial++)); do
      # The disk's rate right before the runs it bounds: on a shared machine
      # it changes from minute to minute.
      disk_rate=
      if [ "$mode" = sync ]; then
        disk_rate=$(Field writes_per_second "$("${pin[@]}" "$syncwrites" "$bench/sync.dat" "$n" \
          "$((seconds < 5 ? seconds : 5))")")
      fi
      # Rotate the order of the three programs from trial to trial.
      order=("driver" "client" "engine")
      shift_by=$(((trial - 1) % 3))
      order=("${order[@]:$shift_by}" "${order[@]:0:$shift_by}")
      drv=0 cli=0 eng=0 failed=0 per_no=0
      for program in "${order[@]}"; do
        FreshCopy "$mode"
        case "$program" in
          driver) read -r drv failed < <(RunDriver "$n") ;;
          client)
            line=$(RunClient "$n" "")
            cli=$(Field tpmC "$line")
            per_no=$(awk -v w="$(Field page_writes "$line")" -v o="$(Field new_orders "$line")" \
              'BEGIN { printf "%.2f", (o > 0 && w >= 0 ? w / o : 0) }')
            ;;
          engine)
            isql-fb -q -i "$here/BoundSteps.sql" "$db" >/dev/null
            eng=$(Field tpmC "$(RunClient "$n" --in-engine)")
            ;;
        esac
      done
      disk=-
      if [ -n "$disk_rate" ]; then
        disk=$(awk -v r="$disk_rate" -v p="$per_no" 'BEGIN { printf "%.1f", (p > 0 ? r * 60 / p : 0) }')
      fi
      line=$(awk -v m="$mode" -v n="$n" -v t="$trial" -v d="$drv" -v c="$cli" -v e="$eng" \
        -v k="$disk" -v p="$per_no" -v f="$failed" 'BEGIN {
          printf "%-6s %5d %5d %10.1f %10.1f %10.1f %10s %8.3f %8.3f %9.2f %9d\n", m, n, t, d, c, e,
            k, (c > 0 ? d / c : 0), (e > 0 ? d / e : 0), p, f }')
      echo "$line"
      echo "$line" >>"$results"
    done
  done
done

if [ "$trials" -gt 1 ]; then
  echo
  echo "Median (lowest .. highest) over $trials trials:"
  printf "%-6s %5s %22s %22s %22s %22s %20s %20s\n" writes n derozev client in-engine disk \
    drv/cli drv/eng
  for mode in $writes_modes; do
    for n in $counts; do
      awk -v m="$mode" -v n="$n" '
        function median(a, k,   i, j, x) {
          for (i = 2; i <= k; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
          return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        function cell(a, k, f) { median(a, k); return sprintf(f, median(a, k), a[1], a[k]) }
        $1 == m && $2 == n { k++; d[k] = $4; c[k] = $5; e[k] = $6; r[k] = $8; s[k] = $9; w[k] = $7 }
        END {
          if (!k) exit
          printf "%-6s %5d %22s %22s %22s %22s %20s %20s\n", m, n, cell(d, k, "%.0f (%.0f..%.0f)"),
            cell(c, k, "%.0f (%.0f..%.0f)"), cell(e, k, "%.0f (%.0f..%.0f)"),
            (w[1] == "-" ? "-" : cell(w, k, "%.0f (%.0f..%.0f)")),
            cell(r, k, "%.3f (%.3f..%.3f)"), cell(s, k, "%.3f (%.3f..%.3f)")
        }' "$results"
    done
  done
fi
