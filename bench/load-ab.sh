#!/usr/bin/env bash
# Two loader programs side by side: quarfill A and quarfill B (two builds,
# before and after a change) load W warehouses at normal scale into fresh
# embedded databases (database/create.sh), A and B alternated PAIRS times, so
# that the machine's load weighs on both alike. Prints each pair's load times
# (the loader's own "completed successfully in" figure), its ratio B/A and
# the load average before it, then the median of the ratios.
#
#   bench/load-ab.sh A B [W [PAIRS]]      W defaults to 2, PAIRS to 5
#
# BENCH_DIR: parent of the scratch directory (default TMPDIR or /tmp).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,/^set -euo/{/^#/{s/^# \{0,1\}//;p}}' "$0" >&2; exit 2; }
a=$1 b=$2 warehouses=${3:-2} pairs=${4:-5}
for program in "$a" "$b"; do
  [ -x "$program" ] || { echo "load-ab.sh: $program is not a program" >&2; exit 2; }
done
case "$warehouses$pairs" in
  *[!0-9]*) echo "load-ab.sh: W and PAIRS are numbers" >&2; exit 2 ;;
esac
scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/tpcc-load-ab.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/lock"
export FIREBIRD_LOCK=$scratch/lock

# Seconds of one load of program into a new database.
LoadSeconds() {
  rm -f "$scratch/ab.fdb"
  "$root/database/create.sh" "$scratch/ab.fdb" >/dev/null
  "$1" -W"$warehouses" -D"$scratch/ab.fdb" 2>&1 |
    sed -n 's/.*completed successfully in \([0-9.]*\) seconds.*/\1/p'
}

ratios=()
echo "pair  A s  B s  B/A  load average"
for ((i = 1; i <= pairs; i++)); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  ta=$(LoadSeconds "$a")
  tb=$(LoadSeconds "$b")
  [ -n "$ta" ] && [ -n "$tb" ] || { echo "load-ab.sh: a load failed" >&2; exit 1; }
  ratio=$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.2f", b / a }')
  ratios+=("$ratio")
  echo "$i  $ta  $tb  $ratio  $load"
done
printf '%s\n' "${ratios[@]}" | sort -n |
  awk '{ r[NR] = $1 } END { printf "median B/A %.2f over %d pairs\n", (NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2), NR }'
