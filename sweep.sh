#!/usr/bin/env bash
# Runs the driver back to back at several terminal counts, several trials of
# each, every trial on a fresh copy of one finished database and with the
# same settings, and reports per count the median, minimum and maximum of
# tpmC and of the New-Order 90th and 99th percentiles, and the best count.
# Installs what it needs with apt-get when run as root.
#
#   ./sweep.sh                              1 warehouse, counts 1 2 4 8 16, 3 trials each
#   COUNTS="1 2 4 8" TRIALS=3 MINUTES=1 RAMPUP=0 ./sweep.sh
#   DATABASE=data/tpcc.fdb WAREHOUSES=4 COUNTS="4 8 16" ./sweep.sh
#                                           copies of a database finished before
#   ./sweep.sh -h | --help                  this text
#
# Settings (environment; the script takes no arguments):
#   COUNTS      terminal counts to run                    ("1 2 4 8 16"); a count
#               below one terminal per warehouse is skipped with a line
#   TRIALS      trials of each count                      (3)
#   WAREHOUSES  warehouses to load and drive              (1)
#   MINUTES     each trial, ramp-up included, in minutes  (5)
#   RAMPUP      ramp-up of each trial in minutes          (1)
#   INTERVAL    seconds between measurement points        (30)
#   PARTS       quarfill --parts when the sweep loads     (1)
#   DATABASE    a finished database (a file) to copy for every trial; without
#               it tpcc.fdb in DATA_DIR is replaced by a freshly loaded one
#   DATA_DIR    where the database and the sweep's folder go (data/ in the checkout)
#   SERVER      1: run against a server on localhost      (0: embedded)
#               (KIT_SERVER_PORT and KIT_SERVER_DIR as for scripts/server.sh)
#   BUILD_DIR   build tree                                (build/ in the checkout)
#   GCPOLICY    embedded engine's garbage collection      (cooperative)
#   ENGINE_SETTINGS  engine settings, `Setting = value` lines, as for benchmark.sh
#   CPUS        processors of every trial and the load (all), as for
#               benchmark.sh: --cpus for derozev and quarfill. Several lists
#               separated by blanks make the placement an axis: every count
#               runs on each of them ("all": unplaced), for example
#               CPUS="0 0-3 all"; the summary and the page then give a table
#               per placement and the best of all
#   MODE        back-to-back only: the standard mode's terminals are fixed
#               at ten per warehouse, there is nothing to sweep
#   DEROZEV_EXTRA  more derozev arguments for every trial, split at blanks,
#               for example "--run-ms=4000 --rampup-ms=1000 --interval-ms=500"
#               for a quick try (-T, -W, -D and --result are the sweep's own)
#
# The trials rotate: trial 1 runs the counts in the order given, trial 2
# starts with the second count, and so on, so that a drift of the machine
# over the sweep does not fall on one count. One copy of the database exists
# at a time, removed after its trial. Everything stays in
# DATA_DIR/sweep-STAMP/ (STAMP the sweep's start, UTC): each trial's result
# (derozev-T<count>-<trial>.json) and console output (.log), the summary
# (sweep.json, schema/derozev-sweep.schema.json) and its page (sweep.html,
# made by report/derozev-report sweep). Trials whose verdict is not
# "completed" are kept but left out of the figures.
#
# Exit status: 0 every trial completed; 1 a trial did not complete (the
# others were still run); 2 settings refused; the signal's 128+n when a
# trial was interrupted (the sweep stops there, the summary covers what ran).
# SIGINT, SIGTERM and SIGHUP to the sweep are passed to the trial that runs,
# which ends as its driver ends on a signal (report, result, audit); the
# sweep waits for it and then summarises what ran.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

source scripts/run-settings.sh

KitArguments sweep.sh "$@"

source scripts/packages.sh

# Several placements: an axis of the trials, each given its own --cpus.
read -r -a placements <<< "${CPUS:-}"
if [ ${#placements[@]} -gt 1 ]; then
  for place in "${placements[@]}"; do
    [ "$place" = all ] || KitCpuList "$place" ||
      KitRefuse "CPUS must be processor lists as taskset -c takes them, or all: $place"
  done
  unset CPUS
else
  placements=(-)
fi
KitRunSettings
[ "${MODE:-back-to-back}" = back-to-back ] ||
  KitRefuse "MODE: sweep.sh runs back to back only (the standard mode has ten terminals per warehouse)"
trials=${TRIALS:-3}
[[ "$trials" =~ ^[1-9][0-9]{0,2}$ ]] || KitRefuse "TRIALS must be a number of trials, 1 to 999"
counts=()
for count in ${COUNTS:-1 2 4 8 16}; do
  [[ "$count" =~ ^[0-9]{1,5}$ ]] || KitRefuse "COUNTS must be terminal counts separated by blanks: $count"
  count=$((10#$count))
  for seen in "${counts[@]}"; do
    [ "$seen" != "$count" ] || KitRefuse "COUNTS names $count twice"
  done
  if [ "$count" -lt "$warehouses" ]; then
    echo "== Skipping $count terminal(s): fewer than one per warehouse ($warehouses warehouse(s))"
    continue
  fi
  counts+=("$count")
done
[ ${#counts[@]} -gt 0 ] || KitRefuse "COUNTS leaves no terminal count to run"
read -r -a extra <<< "${DEROZEV_EXTRA:-}"
for argument in "${extra[@]}"; do
  case "$argument" in
    -T* | /T* | -W* | /W* | -D* | /D* | --result=*)
      KitRefuse "DEROZEV_EXTRA: $argument is the sweep's own setting" ;;
  esac
done
source_db=
[ -z "${DATABASE:-}" ] || source_db=$(FromCaller "$DATABASE")
if [ -n "$source_db" ] && [ ! -f "$source_db" ]; then
  KitRefuse "DATABASE must be a finished database file: $source_db"
fi

KitTrialsDir sweep
sweep_dir=$trials_dir
if [ -z "$source_db" ]; then KitEngine "$sweep_dir" "$data_dir"; else KitEngine "$sweep_dir"; fi

if [ -z "$source_db" ]; then
  source_db=$data_dir/tpcc.fdb
  KitLoad "$source_db" "$sweep_dir/quarfill.json"
fi

# The trials of a round: every count on every placement, rotated together.
combos=()
for place in "${placements[@]}"; do
  for count in "${counts[@]}"; do combos+=("$count:$place"); done
done
total=$((${#combos[@]} * trials))
# A trial's length, unless DEROZEV_EXTRA times it in milliseconds instead.
length="of $minutes minute(s) ($rampup of them ramp-up)"
for argument in "${extra[@]}"; do
  case "$argument" in
    --run-ms=* | --rampup-ms=*) length="timed as the next line says" ;;
  esac
done
echo "== Sweep: terminals ${counts[*]}, $trials trial(s) each, $total trials $length," \
     "$warehouses warehouse(s), copies of $source_db"
[ "${placements[0]}" = - ] || echo "== Every count on CPUs: ${placements[*]}"
[ ${#extra[@]} -eq 0 ] || echo "== Every trial also with: ${extra[*]}"
echo "== Results in $sweep_dir"

status=0
stopped=0
failed=()
run=0
# TrialName COMBO TRIAL: the trial's file name without its extension.
TrialName() {
  local place=${1#*:}
  if [ "$place" = - ]; then echo "derozev-T${1%%:*}-$2"; else echo "derozev-T${1%%:*}-C${place//,/_}-$2"; fi
}
# A stop request goes to the trial that runs; the copy under it stays until
# it has ended.
trial_pid=
signalled=0
PassOn() {
  [ "$signalled" -ne 0 ] || echo "== Sweep stopped by SIG$1: the trial running ends, then the summary"
  [ "$signalled" -ne 0 ] || signalled=$2
  [ -z "$trial_pid" ] || kill -"$1" "$trial_pid" 2> /dev/null || true
}
trap 'PassOn INT 130' INT
trap 'PassOn TERM 143' TERM
trap 'PassOn HUP 129' HUP
for ((trial = 1; trial <= trials; trial++)); do
  for ((k = 0; k < ${#combos[@]}; k++)); do
    combo=${combos[$(((k + trial - 1) % ${#combos[@]}))]}
    count=${combo%%:*}
    place=${combo#*:}
    placed=("${cpus_switch[@]}")
    case "$place" in
      -) ;;
      all) placed=() ;;
      *) placed=("--cpus=$place") ;;
    esac
    run=$((run + 1))
    name=$(TrialName "$combo" "$trial")
    if [ "$signalled" -ne 0 ]; then stopped=$signalled; break 2; fi
    cp --sparse=always "$source_db" "$copy"
    [ "$server" = 1 ] && [ "$(id -u)" -eq 0 ] && chown firebird:firebird "$copy"
    trial_status=0
    # In a subshell of its own, so that the driver does not inherit the
    # ignored SIGINT of a background job.
    (exec "$build/bin/derozev" -W"$warehouses" -T"$count" -R"$minutes" -r"$rampup" -i"$interval" \
      "${extra[@]}" "${placed[@]}" -D"$prefix$copy" --result="$sweep_dir/$name.json" \
      > "$sweep_dir/$name.log" 2>&1) &
    trial_pid=$!
    # A signal ends the wait, not the trial: wait again until it has ended.
    wait "$trial_pid" || trial_status=$?
    while kill -0 "$trial_pid" 2> /dev/null; do
      trial_status=0
      wait "$trial_pid" || trial_status=$?
    done
    trial_pid=
    rm -f "$copy"
    tpmc=$(sed -n 's/^TPC-C Throughput: \(.*\) tpmC$/\1/p' "$sweep_dir/$name.log")
    verdict=$(sed -n 's/^Run verdict: //p' "$sweep_dir/$name.log")
    # The trust warning's two readings: a trial may be flagged for either.
    trust=$(sed -n 's/^Trust warning: other processes used \([0-9.]*\) % of the machine.s CPU and \([0-9.]*\) % was stolen.*/other processes used \1 % of the CPU, \2 % stolen/p' \
      "$sweep_dir/$name.log")
    echo "== Trial $run of $total: $count terminal(s)${placed:+ on ${placed[0]#--cpus=}}, round $trial: ${tpmc:-no} tpmC," \
         "${verdict:-no verdict} (status $trial_status)${trust:+, trust warning: $trust}"
    if [ "$trial_status" -ne 0 ]; then
      failed+=("$name")
      if [ "$trial_status" -gt 128 ]; then stopped=$trial_status; break 2; fi
    fi
    if [ "$signalled" -ne 0 ]; then stopped=$signalled; break 2; fi
  done
done

results=()
for ((trial = 1; trial <= trials; trial++)); do
  for ((k = 0; k < ${#combos[@]}; k++)); do
    name=$(TrialName "${combos[$(((k + trial - 1) % ${#combos[@]}))]}" "$trial")
    [ -f "$sweep_dir/$name.json" ] && results+=("$sweep_dir/$name.json")
  done
done
echo
if [ ${#results[@]} -eq 0 ]; then
  echo "== No trial left a result"
  exit "$([ "$stopped" -ne 0 ] && echo "$stopped" || echo 1)"
fi
report/derozev-report sweep "${results[@]}" -o "$sweep_dir/sweep.html" \
  --json="$sweep_dir/sweep.json" || status=$?
[ ${#failed[@]} -eq 0 ] || echo "== Not completed: ${failed[*]} (see their .log)"
echo "== Summary:     $sweep_dir/sweep.json"
echo "== Page:        $sweep_dir/sweep.html"
if [ "$stopped" -ne 0 ]; then exit "$stopped"; fi
if [ "$status" -ne 0 ]; then exit "$status"; fi
[ ${#failed[@]} -eq 0 ] || exit 1
exit 0
