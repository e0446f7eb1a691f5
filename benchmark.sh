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
#   TERMINALS   emulated terminals                        (8, at least 1 per warehouse;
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
#   ENGINE_SETTINGS  engine settings, `Setting = value` lines as in a
#               firebird.conf fragment (blank lines and # comments left out),
#               for the private embedded root or, SERVER=1, written into the
#               root's firebird.conf of the kit's server as it starts (one
#               already running without them is refused), so both paths run
#               the same setup; e.g. ENGINE_SETTINGS=$(cat configs/superclassic.conf).
#               A GCPolicy line here takes the place of GCPOLICY. Page size and
#               forced writes are the database's (KIT_PAGE_SIZE, KIT_FORCED_WRITES
#               for database/create.sh)
#   CPUS        processors the load and the run are placed on (all): a list
#               as taskset -c takes it, 0-3,8, given to quarfill and derozev
#               as --cpus, and to a server the script starts as
#               KIT_SERVER_CPUS (docs/loading-and-sessions.md)
#
# Each run keeps its results next to the database, named by the run's start
# (UTC): quarfill-STAMP.json (the load), derozev-STAMP.json (the run) and
# derozev-STAMP.html (its page, made by report/derozev-report); the last
# lines say where they are. Two runs compare with
#   report/derozev-report compare OLD.json NEW.json -o compare.html
#
# The terminals run back to back (no keying or think time), so more of them
# than the engine can serve at once only queue. The default of 8 is what a
# sweep of the default database found best here (2026-12-25, quiet machine,
# forced writes on, COUNTS="4 8 16 32" TRIALS=2, 70-second trials: median
# 15,074 tpmC at 8 against 12,122 at 4, 13,820 at 16 and 12,945 at 32;
# docs/measurements.md, "Sweeps"); run ./sweep.sh for your own machine.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

source scripts/run-settings.sh

KitArguments benchmark.sh "$@"

source scripts/packages.sh

KitRunSettings
mode=${MODE:-back-to-back}
case "$mode" in
  back-to-back) terminals=${TERMINALS:-$((warehouses > 8 ? warehouses : 8))} ;;
  standard) terminals=${TERMINALS:-$((10 * warehouses))} ;;
  *) echo "MODE must be back-to-back or standard" >&2; exit 2 ;;
esac
if ! [[ "$terminals" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$terminals" -gt 10000 ]; then
  echo "TERMINALS must be a number of terminals, 1 to 10000" >&2
  exit 2
fi

# python3 makes the page and the summary lines at the end; as root it is
# installed with the rest, otherwise the run goes on without them.
report_packages=()
[ "$(id -u)" -ne 0 ] || report_packages=(python3)
EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_RUN_PACKAGES[@]}" "${report_packages[@]}"
KitBuild
KitDataDir
file="$data_dir/tpcc.fdb"
trap KitStopServer EXIT
KitEngine "$data_dir"
database=$prefix$file

stamp=$(date -u +%Y%m%dT%H%M%SZ)
load_result="$data_dir/quarfill-$stamp.json"
run_result="$data_dir/derozev-$stamp.json"
run_page="$data_dir/derozev-$stamp.html"

KitLoad "$file" "$load_result"
echo "== Running $terminals terminal(s) for $minutes minute(s), $rampup of them ramp-up ($mode)"
standard=()
[ "$mode" = standard ] && standard=(--standard "--delivery-file=$data_dir/delivery.jsonl")
# A run that ends with a verdict other than completed still leaves its result.
status=0
# A flood of failures (a full disk, a lost server) prints ten lines of each
# kind and then one count per interval; the failures block has the totals.
# The console goes to a file too, whose verdict lines come back at the end.
run_console="$data_dir/derozev-$stamp.txt"
"$build/bin/derozev" -W"$warehouses" -T"$terminals" -R"$minutes" -r"$rampup" -i"$interval" -D"$database" \
  "${standard[@]}" "${cpus_switch[@]}" --failure-lines=10 --result="$run_result" | tee "$run_console" &&
  status=0 || status=${PIPESTATUS[0]}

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
# The run's figure last, from its result: tpmC, the verdict and its status,
# the audit and the failed share; a server the script started stops first.
KitStopServer
server_started=0
if command -v python3 >/dev/null; then
  python3 - "$run_result" <<'SUMMARY' || true
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
m, v = doc["measurement"], doc["verdict"]
attempted = sum(t["completed"] + t["failed"] for t in doc["types"])
failed = sum(t["failed"] for t in doc["types"])
audit = doc.get("audit")
print(f"== tpmC:        {m['tpmc']:.2f} ({m['new_orders']} New-Orders in {m['end_s'] - m['start_s']:.2f} s)")
print(f"== Verdict:     {v['result']}, exit status {v['exit_status']}")
print(f"== Audit:       {audit['verdict'] + ' (warehouses ' + audit['warehouses'] + ')' if audit else 'not made'}")
print(f"== Failed:      {100.0 * failed / attempted if attempted else 0:.2f} % of {attempted} attempted")
SUMMARY
fi
# The verdicts as the console printed them: the trust warning, the audit and
# what it left to a system audit, the compliance verdict of a standard run.
grep -E '^(Trust warning: |Left to a system audit |Audit verdict: |Compliance verdict: )' "$run_console" |
  sed 's/^/== /' || true
exit "$status"
