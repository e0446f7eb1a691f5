#!/usr/bin/env bash
# Builds the kit, creates a fresh benchmark database, loads it at normal
# scale, finishes it and runs the driver; the driver's report comes last.
# Installs what it needs with apt-get when run as root.
#
#   ./benchmark.sh                          embedded engine, the defaults below
#   WAREHOUSES=2 TERMINALS=20 MINUTES=10 RAMPUP=2 ./benchmark.sh
#   SERVER=1 ./benchmark.sh                 the same through a local Firebird server
#   MODE=standard WAREHOUSES=100 ./benchmark.sh   keying and think times, 10 terminals
#                                           per warehouse, deferred Delivery
#   ./benchmark.sh -h | --help              this text
#
# Settings (environment; the script takes no arguments):
#   WAREHOUSES  warehouses to load and drive              (1)
#   MODE        back-to-back: terminals without waits     (back-to-back)
#               standard: derozev --standard (keying and think times, 10
#               terminals per warehouse, deferred Delivery into
#               delivery.jsonl beside the database, compliance block)
#   TERMINALS   emulated terminals                        (4, at least 1 per warehouse;
#                                                          standard: 10 per warehouse)
#   MINUTES     whole run, ramp-up included, in minutes   (5)
#   RAMPUP      ramp-up in minutes                        (1)
#   INTERVAL    seconds between measurement points        (30)
#   PARTS       quarfill --parts: threads per table group (1); pays when the
#               disk is the limit (forced writes on), e.g. PARTS=4
#   DATA_DIR    where the database file goes; tpcc.fdb there is replaced
#               by a fresh database at every run          (data/ in the checkout)
#   SERVER      1: run against a server on localhost      (0: embedded)
#               (KIT_SERVER_PORT and KIT_SERVER_DIR as for scripts/server.sh;
#               a server the script starts is stopped again at the end)
#   BUILD_DIR   build tree                                (build/ in the checkout)
#   GCPOLICY    embedded engine's garbage collection:     (cooperative)
#               cooperative, background or combined; set in a private engine
#               root (scripts/engine-root.sh), never in the system's files.
#               Firebird's own default, combined, halves the rate of 8
#               terminals. A server keeps its own setting.
#
# Each run keeps its results next to the database, named by the run's start
# (UTC): quarfill-STAMP.json (the load), derozev-STAMP.json (the run) and
# derozev-STAMP.html (its page, made by report/derozev-report); the last
# lines say where they are. Two runs compare with
#   report/derozev-report compare OLD.json NEW.json -o compare.html
#
# The terminals run back to back (no keying or think time), so more of them
# than the engine can serve at once only queue: throughput peaked at 4
# terminals on the default database and fell at 8.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

# FromCaller PATH: a relative path taken from where the script was called.
FromCaller() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }

# Usage: the comment at the top of this file.
Usage() { sed -n '2,/^set -euo/{/^#/{s/^# \{0,1\}//;p}}' "$root/benchmark.sh"; }
case "${1:-}" in
  -h | --help) Usage; exit 0 ;;
  '') ;;
  *) echo "benchmark.sh: unknown argument: $1 (settings go in the environment)" >&2
     Usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { Usage >&2; exit 2; }

source scripts/packages.sh

warehouses=${WAREHOUSES:-1}
# A number before any arithmetic: bash would evaluate other text as code.
if ! [[ "$warehouses" =~ ^[1-9][0-9]{0,4}$ ]]; then
  echo "WAREHOUSES must be a number of warehouses" >&2
  exit 2
fi
parts=${PARTS:-1}
if ! [[ "$parts" =~ ^[1-9][0-9]?$ ]]; then
  echo "PARTS must be a number of parts, 1 to 64" >&2
  exit 2
fi
mode=${MODE:-back-to-back}
case "$mode" in
  back-to-back) terminals=${TERMINALS:-$((warehouses > 4 ? warehouses : 4))} ;;
  standard) terminals=${TERMINALS:-$((10 * warehouses))} ;;
  *) echo "MODE must be back-to-back or standard" >&2; exit 2 ;;
esac
if ! [[ "$terminals" =~ ^[0-9]{1,5}$ ]]; then
  echo "TERMINALS must be a number of terminals" >&2
  exit 2
fi
minutes=${MINUTES:-5}
rampup=${RAMPUP:-1}
interval=${INTERVAL:-30}
default_data_dir=$root/data
data_dir=$(FromCaller "${DATA_DIR:-$default_data_dir}")
server=${SERVER:-0}
build=$(FromCaller "${BUILD_DIR:-$root/build}")
gcpolicy=${GCPOLICY:-}

case "$server" in
  0 | 1) ;;
  *) echo "SERVER must be 0 or 1" >&2; exit 2 ;;
esac
if [ -n "$gcpolicy" ] && [ "$server" = 1 ]; then
  echo "GCPOLICY applies to embedded runs; set GCPolicy in the server's own configuration." >&2
  exit 2
fi
gcpolicy=${gcpolicy:-cooperative}
case "$gcpolicy" in
  cooperative | background | combined) ;;
  *) echo "GCPOLICY must be cooperative, background or combined" >&2; exit 2 ;;
esac

EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_RUN_PACKAGES[@]}"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quarfill derozev

new_dir=0
[ -d "$data_dir" ] || new_dir=1
mkdir -p "$data_dir"
data_dir=$(cd "$data_dir" && pwd)
file="$data_dir/tpcc.fdb"
database=$file

server_started=0
StopServer() {
  if [ "$server_started" = 1 ]; then scripts/server.sh stop || true; fi
}
trap StopServer EXIT

if [ "$server" = 1 ]; then
  if ! scripts/server.sh status; then server_started=1; fi
  scripts/server.sh start
  source scripts/server-env.sh
  # The server opens the file itself, as its own user. Only a folder of the
  # kit's own (the default, or one made just now) is handed to it.
  if [ "$(id -u)" -eq 0 ] && { [ "$new_dir" = 1 ] || [ "$data_dir" = "$default_data_dir" ]; }; then
    chown firebird:firebird "$data_dir"
  fi
  if ! runuser -u firebird -- test -w "$data_dir" 2>/dev/null; then
    echo "The server's user (firebird) cannot write $data_dir; choose another DATA_DIR." >&2
    exit 1
  fi
  # A server of the kit on another port (scripts/server.sh, KIT_SERVER_PORT).
  database="localhost${KIT_SERVER_PORT:+/$KIT_SERVER_PORT}:$file"
else
  # The same settings as the step-by-step path's `source scripts/engine-env.sh`.
  GCPOLICY=$gcpolicy KIT_ENGINE_ROOT=$build/engine-root source scripts/engine-env.sh >/dev/null
  echo "== Embedded engine with GCPolicy = $gcpolicy"
fi

stamp=$(date -u +%Y%m%dT%H%M%SZ)
load_result="$data_dir/quarfill-$stamp.json"
run_result="$data_dir/derozev-$stamp.json"
run_page="$data_dir/derozev-$stamp.html"

rm -f "$file"
echo "== Creating $database"
database/create.sh "$database"
echo "== Loading $warehouses warehouse(s)"
"$build/bin/quarfill" -W"$warehouses" -D"$database" --parts="$parts" --result="$load_result"
echo "== Finishing $database"
database/finish.sh "$database"
echo "== Running $terminals terminal(s) for $minutes minute(s), $rampup of them ramp-up ($mode)"
standard=()
[ "$mode" = standard ] && standard=(--standard "--delivery-file=$data_dir/delivery.jsonl")
# A run that ends with a verdict other than completed still leaves its result.
status=0
"$build/bin/derozev" -W"$warehouses" -T"$terminals" -R"$minutes" -r"$rampup" -i"$interval" -D"$database" \
  "${standard[@]}" --result="$run_result" || status=$?

echo
if [ ! -f "$run_result" ]; then
  echo "== No result: the run did not start (status $status)"
  exit "$status"
fi
page_made=0
if command -v python3 >/dev/null; then
  report/derozev-report page "$run_result" -o "$run_page" && page_made=1
fi
echo "== Load result: $load_result"
echo "== Run result:  $run_result"
if [ "$page_made" = 1 ]; then
  echo "== Page:        $run_page"
else
  echo "== No page: report/derozev-report needs python3 (apt-get install python3)"
fi
exit "$status"
