#!/usr/bin/env bash
# Benchmark of the loader: quarfill loads W warehouses at normal scale into a
# fresh embedded database, and the run prints
#   - rows per second of every table and of the whole load;
#   - the engine's own ceiling for the same rows: the time Firebird takes to
#     copy each loaded table into an empty twin with the same keys and
#     indexes inside the engine (INSERT INTO twin SELECT * FROM table), and
#     the ratio of the loader's time to it. The twins have the keys that the
#     tables had while they were loaded: none when create.sh leaves the keys
#     to finish.sh, whose time after the load is shown as well;
#   - the four table groups loaded one at a time (-t each) against the
#     parallel load;
#   - the peak memory (maximum resident set size) of the loader for 1 and for
#     W warehouses;
#   - the whole load in 1, 2, 4 and 8 parts (--parts=N): rows per second and
#     the speed-up over one part;
#   - the ratio of load plus finish.sh to the engine's ceiling for the same
#     finished tables: the copy of every table into its twin plus the same
#     keys built on the twins (the copies run with forced writes off, as the
#     load does);
#   - the database's forced writes after finish.sh, and finish.sh's time.
#
#   bench/load.sh [W]        W defaults to 4
#
# Environment:
#   BUILD_DIR   where bin/quarfill is (default build)
#   BENCH_DIR   parent of the scratch directory (default TMPDIR or /tmp); the
#               scratch directory, about 0.5 GB per warehouse, is removed at
#               the end unless KEEP=1
#   WRITES      the forced writes chosen at create (KIT_FORCED_WRITES):
#               "sync" (default, on) or "async" (off). Every load runs with
#               them off (create.sh); finish.sh sets the chosen state
#   PARTS       the part counts of the parts section (default "1 2 4 8";
#               empty skips it)
#   ALONE       0 skips the groups loaded one at a time (default 1)
#   LOAD_PARTS  quarfill --parts of the main load, the one measured against
#               the engine's ceiling (default 1)
#   CPUS        processors of the whole run, as taskset -c takes them (0-3,8):
#               the loads, finish.sh and the engine's copies alike (default
#               every allowed one)
#
# The engine runs from a root of the run's own (scripts/engine-root.sh, the
# kit's settings) with a lock folder of its own.
#
# A table's loader time is the time its thread spent storing the table's
# rows, read from the thread's console lines: once while the other groups ran
# beside it ("parallel"), once with its group loading alone ("alone"). The
# buffer generation of the customer and orders groups has lines of its own.
# Needs /usr/bin/time (package time) and stdbuf (coreutils).
# ENGINE_SETTINGS: more engine settings for the private engine root,
# `Setting = value` lines as in a firebird.conf fragment (a GCPolicy line
# there takes the place of the script's own).
set -euo pipefail

# The whole run on CPUS, so that the loader and the engine's ceiling are
# measured on the same processors.
if [ -n "${CPUS:-}" ] && [ -z "${LOAD_SH_PLACED:-}" ]; then
  [[ "$CPUS" =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] ||
    { echo "load.sh: CPUS must be a processor list as taskset -c takes it (0-3,8)" >&2; exit 2; }
  LOAD_SH_PLACED=1 exec taskset -c "$CPUS" "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
warehouses=${1:-4}
case "$warehouses" in
  '' | *[!0-9]*) echo "load.sh: W must be a number of warehouses, 1 to 32767" >&2; exit 2 ;;
esac
if [ "$warehouses" -lt 1 ] || [ "$warehouses" -gt 32767 ]; then
  echo "load.sh: W must be a number of warehouses, 1 to 32767" >&2
  exit 2
fi
writes=${WRITES:-sync}
load_parts=${LOAD_PARTS:-1}
[[ "$load_parts" =~ ^[1-9][0-9]?$ ]] && [ "$load_parts" -le 64 ] ||
  { echo "load.sh: LOAD_PARTS must be a number of parts, 1 to 64" >&2; exit 2; }
alone_section=${ALONE:-1}
parts_list=${PARTS-1 2 4 8}
for n in $parts_list; do
  case "$n" in
    '' | *[!0-9]*) echo "load.sh: PARTS must list numbers of parts, 1 to 64" >&2; exit 2 ;;
  esac
done
case "$writes" in
  sync | async) ;;
  *) echo "load.sh: WRITES must be sync or async" >&2; exit 2 ;;
esac
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
quarfill=$build/bin/quarfill
[ -x "$quarfill" ] || { echo "load.sh: $quarfill is missing; build it first" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
  source "$root/scripts/packages.sh"
  EnsurePackages time
fi
command -v stdbuf >/dev/null || { echo "load.sh: stdbuf (coreutils) is missing" >&2; exit 2; }

scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/tpcc-load-bench.XXXXXX")
mkdir -p "$scratch/lock"
export FIREBIRD_LOCK=$scratch/lock
source "$root/scripts/engine-settings.sh"
KitSettingLines "${ENGINE_SETTINGS:-}" "load.sh: ENGINE_SETTINGS" || exit 2
# The engine takes the first line of a setting: those given come first.
"$root/scripts/engine-root.sh" "$scratch/engine-root" "${kit_settings[@]}" "GCPolicy = cooperative"
export FIREBIRD=$scratch/engine-root
export KIT_BIN_DIR=$build/bin
Cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}
trap Cleanup EXIT

tables=(ITEM WAREHOUSE DISTRICT STOCK CUSTOMER HISTORY ORDERS NEW_ORDER ORDER_LINE)

Now() { printf '%s\n' "$EPOCHREALTIME"; }
Seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
Isql() { isql-fb -q -b "$@"; }
Count() {
  printf 'select count(*) from %s;\n' "$2" | Isql -m "$1" | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }'
}

# A fresh database made by the kit's own script, forced writes off for the
# load and the state of WRITES noted for finish.sh.
Create() {
  local chosen=on
  [ "$writes" = sync ] || chosen=off
  KIT_FORCED_WRITES=$chosen "$root/database/create.sh" "$1" >/dev/null
}

# Prefixes every line with the time it was read; the loader's output is line
# buffered (stdbuf), so that is the time it was printed.
Timestamped() {
  local line
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done
}

# Load DB LOG switch...: loads into DB, appending the timestamped console to
# LOG and the resource use to LOG.time. Ends the run when the load fails.
Load() {
  local db=$1 log=$2
  shift 2
  /usr/bin/time -v -a -o "$log.time" stdbuf -oL "$quarfill" "$@" -D"$db" | Timestamped >>"$log"
  tail -1 "$log" | grep -q 'TPC-C load completed successfully' || {
    echo "load.sh: the load into $db failed; its console ends with:" >&2
    tail -20 "$log" >&2
    exit 1
  }
}

# PhaseTimes LOG: "phase<TAB>seconds" for every table and buffer phase. Each
# console line belongs to one thread; a phase of a thread lasts from its
# opening line to the thread's next phase line.
PhaseTimes() {
  awk '
    function open(thread, phase, t) {
      if (thread in current) spent[current[thread]] += t - since[thread]
      current[thread] = phase
      since[thread] = t
    }
    function finish(thread, t) {
      if (thread in current) spent[current[thread]] += t - since[thread]
      delete current[thread]
    }
    { t = $1; line = substr($0, length($1) + 2) }
    line == "Loading item table..."                  { open("i", "ITEM", t) }
    line == "Finished loading item table."           { finish("i", t) }
    line == "Loading warehouse table..."             { open("w", "WAREHOUSE", t) }
    line == "Loading stock table..."                 { open("w", "STOCK", t) }
    line == "Loading district table..."              { open("w", "DISTRICT", t) }
    line ~ /^Finished loading (warehouse|stock|district) table/ { finish("w", t) }
    line ~ /^\.\.\.Loading customer buffer/          { open("c", "customer buffer", t) }
    line ~ /^\.\.\.Loading customer table/           { open("c", "CUSTOMER", t) }
    line ~ /^\.\.\.Loading history table/            { open("c", "HISTORY", t) }
    line == "Finished loading customer and history tables." { finish("c", t) }
    line ~ /^\.\.\.Loading Order Buffer/             { open("o", "order buffer", t) }
    line ~ /^\.\.\.Loading Order Table/              { open("o", "ORDERS", t) }
    line ~ /^\.\.\.Loading New-Order Table/          { open("o", "NEW_ORDER", t) }
    line ~ /^\.\.\.Loading Order-Line Table/         { open("o", "ORDER_LINE", t) }
    line == "Finished loading orders."               { finish("o", t) }
    END { for (p in spent) printf "%s\t%.3f\n", p, spent[p] }
  ' "$1"
}
Phase() { awk -F'\t' -v p="$2" '$1 == p { print $2 }' "$1"; }
PeakKb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1" | sort -n | tail -1; }

echo "Loader benchmark: $warehouses warehouses at normal scale, embedded, writes $writes"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); scratch $scratch"
echo "placement: the main load in $load_parts part(s), the run on processors $(taskset -pc $$ | sed 's/.*: //')"
echo

# 1. All four groups in parallel.
parallel=$scratch/parallel.fdb
Create "$parallel"
start=$(Now)
Load "$parallel" "$scratch/parallel.log" -W"$warehouses" --parts="$load_parts"
parallel_s=$(Seconds "$start" "$(Now)")
PhaseTimes "$scratch/parallel.log" >"$scratch/parallel.phases"
# The keys the tables had during the load, before finish.sh adds its own.
loaded_keys=$(Count "$parallel" "rdb\$relation_constraints where rdb\$constraint_type = 'PRIMARY KEY' and rdb\$relation_name <> 'LOAD_CLAIM'")
finish_s=
if [ -f "$root/database/finish.sh" ]; then
  start=$(Now)
  bash "$root/database/finish.sh" "$parallel" >/dev/null
  finish_s=$(Seconds "$start" "$(Now)")
fi
forced_after=$(Count "$parallel" "mon\$database where mon\$forced_writes = 1")
# The engine's copies below run as the load did: forced writes off.
gfix -write async "$parallel"

# 2. The groups one at a time, into a database of their own.
serial_s=0
declare -A alone=([item]=0 [warehouse]=0 [customer]=0 [orders]=0)
: >"$scratch/serial.phases"
if [ "$alone_section" != 0 ]; then
  serial=$scratch/serial.fdb
  Create "$serial"
  for group in item warehouse customer orders; do
    start=$(Now)
    Load "$serial" "$scratch/serial.log" -W"$warehouses" -t"$group"
    alone[$group]=$(Seconds "$start" "$(Now)")
    serial_s=$(awk -v a="$serial_s" -v b="${alone[$group]}" 'BEGIN { printf "%.3f", a + b }')
  done
  PhaseTimes "$scratch/serial.log" >"$scratch/serial.phases"
  rm -f "$serial"
fi

# 3. The engine's ceiling: empty twins made from the schema scripts, with the
# keys and indexes only when the tables had them during the load, filled
# inside the engine from the loaded tables.
twin_scripts=("$root/database/schema.sql")
if [ "$loaded_keys" -gt 0 ]; then twin_scripts+=("$root/database/keys.sql"); fi
# Every table of the schema gets a twin name, the loader's claim table too
# (it is made but not copied).
names=$(IFS='|'; echo "${tables[*]}|LOAD_CLAIM")
sed -E -e "s/\\b($names)\\b/\\1_TWIN/gI" \
  -e 's/\b(CONSTRAINT|INDEX)[[:space:]]+([A-Za-z0-9_$]+)/\1 \2_TWIN/gI' \
  "${twin_scripts[@]}" | Isql "$parallel"
declare -A rows ceiling
total_rows=0
for table in "${tables[@]}"; do
  rows[$table]=$(Count "$parallel" "$table")
  total_rows=$((total_rows + rows[$table]))
  start=$(Now)
  printf 'insert into %s_TWIN select * from %s;\ncommit;\n' "$table" "$table" | Isql "$parallel"
  ceiling[$table]=$(Seconds "$start" "$(Now)")
done

# The same keys on the twins, when finish.sh built them on the tables.
twin_keys_s=0
if [ -n "$finish_s" ] && [ "$loaded_keys" -eq 0 ]; then
  start=$(Now)
  sed -E -e "s/\\b($names)\\b/\\1_TWIN/gI" \
    -e 's/\b(CONSTRAINT|INDEX)[[:space:]]+([A-Za-z0-9_$]+)/\1 \2_TWIN/gI' \
    "$root/database/keys.sql" | Isql "$parallel"
  twin_keys_s=$(Seconds "$start" "$(Now)")
fi
copy_s=0
for table in "${tables[@]}"; do
  copy_s=$(awk -v a="$copy_s" -v b="${ceiling[$table]}" 'BEGIN { printf "%.3f", a + b }')
done

printf '%-11s %8s | %-19s | %-19s | %-16s | %s\n' "" "" "loader, parallel" "loader, alone" \
  "engine copy" "loader / engine"
printf '%-11s %8s | %8s %10s | %8s %10s | %6s %9s | %8s %6s\n' table rows s rows/s s rows/s s \
  rows/s parallel alone
for table in "${tables[@]}"; do
  awk -v t="$table" -v n="${rows[$table]}" -v p="$(Phase "$scratch/parallel.phases" "$table")" \
    -v a="$(Phase "$scratch/serial.phases" "$table")" -v c="${ceiling[$table]}" '
    function rate(s) { return s > 0 ? n / s : 0 }
    function ratio(s) { return c > 0 ? s / c : 0 }
    BEGIN {
      printf "%-11s %8d | %8.3f %10.0f | %8.3f %10.0f | %6.3f %9.0f | %8.2f %6.2f\n", t, n,
             p, rate(p), a, rate(a), c, rate(c), ratio(p), ratio(a)
    }'
done
for phase in "customer buffer" "order buffer"; do
  printf '%-20s | %8.3f %10s | %8.3f   (generating the district buffers)\n' "$phase" \
    "$(Phase "$scratch/parallel.phases" "$phase")" "" "$(Phase "$scratch/serial.phases" "$phase")"
done
awk -v n="$total_rows" -v s="$parallel_s" 'BEGIN {
  printf "whole load  %8d | %8.3f %10.0f   (wall time of the process)\n", n, s, n / s }'
if [ "$loaded_keys" -gt 0 ]; then
  echo "the tables had their $loaded_keys primary keys during the load; so have the twins"
else
  echo "the tables had no keys during the load, nor have the twins"
fi
if [ -n "$finish_s" ]; then
  awk -v n="$total_rows" -v s="$parallel_s" -v f="$finish_s" 'BEGIN {
    printf "finish.sh   %8s | %8.3f   load and finish %.3f s, %.0f rows/s\n", "", f, s + f,
           n / (s + f) }'
  awk -v s="$parallel_s" -v f="$finish_s" -v c="$copy_s" -v k="$twin_keys_s" 'BEGIN {
    printf "engine ceiling: copy of all tables in one session %.3f s + the same keys on the\n", c
    printf "copies %.3f s = %.3f s; load and finish / ceiling = %.2f\n", k, c + k, (s + f) / (c + k) }'
  if [ "$forced_after" = 1 ]; then
    echo "forced writes after finish.sh: on"
  else
    echo "forced writes after finish.sh: off"
  fi
fi
echo "loader CPU in the parallel load: $(awk -F': ' '/Percent of CPU/ { print $2 }' \
  "$scratch/parallel.log.time") of one core"
echo

# One session each: a group loading alone against the engine's copy of its tables.
declare -A group_tables=([item]="ITEM" [warehouse]="WAREHOUSE DISTRICT STOCK"
  [customer]="CUSTOMER HISTORY" [orders]="ORDERS NEW_ORDER ORDER_LINE")
for group in item warehouse customer orders; do
  [ "$alone_section" != 0 ] || break
  copied=0
  for table in ${group_tables[$group]}; do
    copied=$(awk -v a="$copied" -v b="${ceiling[$table]}" 'BEGIN { printf "%.3f", a + b }')
  done
  awk -v g="$group" -v a="${alone[$group]}" -v c="$copied" 'BEGIN {
    printf "group %-10s alone %8.3f s, engine copy of its tables %7.3f s: ratio %.2f\n", g, a, c,
           (c > 0 ? a / c : 0) }'
done
if [ "$alone_section" != 0 ]; then
  awk -v s="$serial_s" -v p="$parallel_s" 'BEGIN {
    printf "groups one at a time %.3f s, all four in parallel %.3f s: parallel %.2fx as fast\n",
           s, p, s / p }'
fi
echo

# 4. Peak memory for 1 and for W warehouses.
if [ "$warehouses" -ne 1 ]; then
  one=$scratch/one.fdb
  Create "$one"
  Load "$one" "$scratch/one.log" -W1
  echo "peak RSS, 1 warehouse: $(PeakKb "$scratch/one.log.time") KiB"
fi
echo "peak RSS, $warehouses warehouses: $(PeakKb "$scratch/parallel.log.time") KiB"

# 5. The whole load in parts: --parts=N threads per group but item.
if [ -n "$parts_list" ]; then
  echo
  printf '%-6s %9s %10s %8s\n' parts s rows/s speed-up
  one_part_s=
  for n in $parts_list; do
    db=$scratch/parts$n.fdb
    Create "$db"
    start=$(Now)
    Load "$db" "$scratch/parts$n.log" -W"$warehouses" --parts="$n"
    part_s=$(Seconds "$start" "$(Now)")
    [ -n "$one_part_s" ] || one_part_s=$part_s
    awk -v n="$n" -v s="$part_s" -v r="$total_rows" -v one="$one_part_s" 'BEGIN {
      printf "%-6s %9.3f %10.0f %7.2fx\n", n, s, r / s, one / s }'
    rm -f "$db"
  done
  echo "(speed-up: the time of the first count in PARTS over this one)"
fi
