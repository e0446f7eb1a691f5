#!/usr/bin/env bash
# Checks the consistency conditions of TPC-C clause 3.3.2 that hold at any
# time (3.3.2.1 to 3.3.2.12) on a benchmark database, after a load or a run.
#
#   database/check.sh DB
#
# DB is a file path (embedded) or host:/path (server); credentials come from
# ISC_USER and ISC_PASSWORD in the environment. Prints one line per condition:
# its clause number, a short name and the number of rows (warehouses,
# districts, orders, order lines or customers) that violate it; then a summary.
# After them, the kit's own conditions on the values the transactions write
# ("kit.N": stock, the lines' amounts and district texts, H_DATA, BC
# customers' C_DATA), each a line of its own, then their summary.
# Exits 0 when every condition holds, 1 when any fails, 2 when the check could
# not run. It reads in one read-only snapshot, so it may run while the driver
# does. The conditions are in check.sql beside this script.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
script=check.sh
source "$here/common.sh"
TakeDatabaseArgument "$@"
FindIsql

if ! output=$("$ISQL" -q -b -m "$db" -i "$here/check.sql" 2>&1); then
  echo "check.sh: the check could not run on $db:" >&2
  printf '%s\n' "$output" >&2
  exit 2
fi

# Rows are "clause|name|count"; print them in clause order.
results=$(printf '%s\n' "$output" | sed -n 's/^\(3\.3\.2\.[0-9]*|[^|]*|[0-9]*\) *$/\1/p' |
          sort -t. -k4,4n)
checked=$(printf '%s\n' "$results" | grep -c '^3\.3\.2\.' || true)
if [ "$checked" -ne 12 ]; then
  echo "check.sh: expected 12 conditions from $db, got $checked:" >&2
  printf '%s\n' "$output" >&2
  exit 2
fi
kit=$(printf '%s\n' "$output" | sed -n 's/^\(kit\.[0-9]*|[^|]*|[0-9]*\) *$/\1/p' |
      sort -t. -k2,2n)
kitExpected=5
kitChecked=$(printf '%s\n' "$kit" | grep -c '^kit\.' || true)
if [ "$kitChecked" -ne "$kitExpected" ]; then
  echo "check.sh: expected $kitExpected of the kit's own conditions from $db, got $kitChecked:" >&2
  printf '%s\n' "$output" >&2
  exit 2
fi
printf '%s\n' "$results" | awk -F'|' '
  { printf "%-9s %-80s %s\n", $1, $2, $3 " violating"; if ($3 > 0) failed++ }
  END {
    if (failed) { printf "consistency check: %d of %d conditions FAIL\n", failed, NR; exit 1 }
    printf "consistency check: all %d conditions hold\n", NR
  }'
standard=$?
printf '%s\n' "$kit" | awk -F'|' '
  { printf "%-9s %-80s %s\n", $1, $2, $3 " violating"; if ($3 > 0) failed++ }
  END {
    if (failed) { printf "kit'"'"'s own conditions: %d of %d FAIL\n", failed, NR; exit 1 }
    printf "kit'"'"'s own conditions: all %d hold\n", NR
  }'
own=$?
[ "$standard" -eq 0 ] && [ "$own" -eq 0 ]
