#!/usr/bin/env bash
# Benchmark of the two-phase commit that would join several databases into
# one TPC-C system (docs/several-databases.md): TwoPhaseLoop over 2, 4 and 8
# databases, one client per database, with 0, 1 and 15 % of the
# transactions spanning two databases, through one server (Super) of the
# kit's. The shares alternate inside every round; each line gives the
# commits a second and the ratio to no spanning at the same count.
#
#   bench/twophase.sh [BUILD_DIR]
#
# Environment:
#   BENCH_DIR   work folder (default BUILD_DIR/bench-twophase)
#   COUNTS      database counts ("2 4 8")
#   SHARES      spanning percentages ("0 1 15"; 0 is the base of the ratios)
#   ROUNDS      rounds (2); SECONDS_EACH, seconds a run (5)
#   KIT_SERVER_PORT  the port of the server this script starts (32610)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-twophase}
counts=${COUNTS:-2 4 8}
shares=${SHARES:-0 1 15}
rounds=${ROUNDS:-2}
seconds=${SECONDS_EACH:-5}
port=${KIT_SERVER_PORT:-32610}
loop=$build/bench/TwoPhaseLoop
[ -x "$loop" ] || loop=$build/bin/TwoPhaseLoop
[ -x "$loop" ] || { echo "twophase.sh: TwoPhaseLoop is missing; build it first" >&2; exit 2; }
script=twophase.sh
source "$root/database/common.sh"
FindIsql
mkdir -p "$bench"
chmod 777 "$bench"
server=(env "KIT_SERVER_PORT=$port" "KIT_SERVER_DIR=$bench/server" "$root/scripts/server.sh")
started=0
CleanUp() { if [ "$started" = 1 ]; then "${server[@]}" stop >/dev/null || true; fi; }
trap CleanUp EXIT
if ! "${server[@]}" status; then "${server[@]}" start >/dev/null; started=1; fi
# shellcheck source=/dev/null
source "$root/scripts/server-env.sh"
max=0
for n in $counts; do [ "$n" -le "$max" ] || max=$n; done
names=()
for ((d = 1; d <= max; d++)); do
  db=$bench/loop-$d.fdb
  name=localhost/$port:$db
  names+=("$name")
  rm -f "$db"
  {
    echo "create database '$name' page_size 8192;"
    echo "create table LOOP_ROW (ID integer not null primary key, V integer);"
    for ((r = 1; r <= max; r++)); do echo "insert into LOOP_ROW values ($r, 0);"; done
    echo "commit;"
  } | "$ISQL" -q -b >/dev/null
  gfix -write async "$name"
done
echo "== $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg), ${seconds} s a run, $rounds rounds"
printf "%9s %9s %12s %8s %10s\n" databases spanning "commits/s" "/ none" conflicts
for n in $counts; do
  list=$(IFS=,; echo "${names[*]:0:$n}")
  declare -A sum=() conflicts=()
  share_list=($shares)
  for ((round = 1; round <= rounds; round++)); do
    for ((k = 0; k < ${#share_list[@]}; k++)); do
      share=${share_list[$(((k + round - 1) % ${#share_list[@]}))]}
      line=$("$loop" "--databases=$list" "--spanning=$share" "--seconds=$seconds")
      rate=$(sed -n 's/.*commits_per_s=\([0-9]*\).*/\1/p' <<< "$line")
      lost=$(sed -n 's/.*conflicts=\([0-9]*\).*/\1/p' <<< "$line")
      sum[$share]=$(( ${sum[$share]:-0} + rate ))
      conflicts[$share]=$(( ${conflicts[$share]:-0} + lost ))
    done
  done
  base=${share_list[0]}
  for share in $shares; do
    printf "%9d %8s%% %12d %8.2f %10d\n" "$n" "$share" $(( sum[$share] / rounds )) \
      "$(awk -v s="${sum[$share]}" -v b="${sum[$base]}" 'BEGIN { print (b > 0 ? s / b : 0) }')" \
      $(( conflicts[$share] / rounds ))
  done
  unset sum conflicts
done
echo "== $(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"
