#!/usr/bin/env bash
# Compares engine configurations the way a database engineer does: several
# trials of each on fresh copies of one finished database, interleaved, and
# a verdict that states its uncertainty. Each argument is a configuration: a
# firebird.conf fragment of `Setting = value` lines (blank lines and #
# comments left out), named after its file (b.conf is "b"). Installs what it
# needs with apt-get when run as root.
#
#   ./compare.sh A.conf B.conf              8 terminals, 5 trials of each, embedded
#   SERVER=1 TRIALS=5 MINUTES=2 RAMPUP=1 ./compare.sh configs/super.conf configs/superclassic.conf
#   DATABASE=data/tpcc.fdb WAREHOUSES=4 TERMINALS=16 ./compare.sh a.conf b.conf c.conf
#   ./compare.sh -h | --help                this text
#
# Settings (environment, as for benchmark.sh):
#   TRIALS      trials of each configuration              (5)
#   TERMINALS   emulated terminals, back to back          (8, at least 1 per warehouse)
#   WAREHOUSES, MINUTES, RAMPUP, INTERVAL, PARTS, DATA_DIR, BUILD_DIR, GCPOLICY
#               as for benchmark.sh
#   SERVER      1: every trial through a server of the kit's own, started for
#               the trial with the configuration's settings in its root's
#               firebird.conf and stopped after it (KIT_SERVER_PORT and
#               KIT_SERVER_DIR as for scripts/server.sh; a server that already
#               listens there is refused); 0: embedded, each configuration in
#               a private engine root of its own                    (0)
#   ENGINE_SETTINGS  settings for every configuration; a configuration's own
#               line for the same setting takes its place
#   DATABASE    a finished database (a file) to copy for every trial; without
#               it tpcc.fdb in DATA_DIR is replaced by a freshly loaded one
#               (created with KIT_FORCED_WRITES, on by default, and KIT_PAGE_SIZE)
#   DEROZEV_EXTRA  more derozev arguments for every trial, as for sweep.sh
#   CONFIDENCE  the verdict's interval, percent           (95; 50 to 99.9)
#   LEAVE_OUT_WARNED  1: trials with a trust warning are left out of the figures (0)
#
# Page size and forced writes belong to the database (database/create.sh,
# finish.sh), so they are the same in every trial. The trials run in rounds,
# forwards and backwards in turn (A B, B A, A B, ...), so a drift of the
# machine falls on every configuration alike. One copy of the database
# exists at a time, removed after its trial. Everything stays in
# DATA_DIR/compare-STAMP/ (STAMP the start, UTC): each trial's result
# (derozev-<name>-<trial>.json) and console output (.log), each configuration
# as it ran (<name>.conf), the summary experiment.json
# (schema/derozev-experiment.schema.json) and its page experiment.html, made
# by report/derozev-report experiment, which prints the verdict.
#
# Exit status: 0 every trial completed; 1 a trial did not complete (the
# others were still run); 2 settings or configurations refused; the signal's
# 128+n when a trial was interrupted (the experiment stops there, the
# summary covers what ran).
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

source scripts/run-settings.sh

case "${1:-}" in
  -h | --help) KitUsage compare.sh; exit 0 ;;
esac
[ $# -ge 2 ] || { echo "compare.sh: two configurations or more (firebird.conf fragments)" >&2
                  KitUsage compare.sh >&2; exit 2; }

source scripts/packages.sh

KitRunSettings
common_settings=("${engine_settings[@]}")
terminals=${TERMINALS:-$((warehouses > 8 ? warehouses : 8))}
if ! [[ "$terminals" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$terminals" -gt 10000 ] ||
   [ "$terminals" -lt "$warehouses" ]; then
  KitRefuse "TERMINALS must be a number of terminals, $warehouses to 10000"
fi
[ "${MODE:-back-to-back}" = back-to-back ] || KitRefuse "MODE: compare.sh runs back to back only"
confidence=${CONFIDENCE:-95}
[[ "$confidence" =~ ^[0-9]{2}(\.[0-9])?$ ]] && [ "${confidence%%.*}" -ge 50 ] ||
  KitRefuse "CONFIDENCE must be a percentage from 50 to 99.9"
case "${LEAVE_OUT_WARNED:-0}" in
  0) leave_out=() ;;
  1) leave_out=(--leave-out-warned) ;;
  *) KitRefuse "LEAVE_OUT_WARNED must be 0 or 1" ;;
esac
trials=${TRIALS:-5}
[[ "$trials" =~ ^[1-9][0-9]{0,2}$ ]] || KitRefuse "TRIALS must be a number of trials, 1 to 999"
read -r -a extra <<< "${DEROZEV_EXTRA:-}"
for argument in "${extra[@]}"; do
  case "$argument" in
    -T* | /T* | -W* | /W* | -D* | /D* | --result=*)
      KitRefuse "DEROZEV_EXTRA: $argument is the experiment's own setting" ;;
  esac
done
source_db=
[ -z "${DATABASE:-}" ] || source_db=$(FromCaller "$DATABASE")
if [ -n "$source_db" ] && [ ! -f "$source_db" ]; then
  KitRefuse "DATABASE must be a finished database file: $source_db"
fi

# The configurations: names, and per name the settings lines it runs with
# (its own, then those of ENGINE_SETTINGS it does not name). Everything a
# configuration is lives here and in ConfigurationEngine.
names=()
declare -A config_settings config_files
for file in "$@"; do
  path=$(FromCaller "$file")
  [ -f "$path" ] && [ -r "$path" ] || KitRefuse "compare.sh: not a readable file: $file"
  name=$(basename -- "$path")
  name=${name%.conf}
  [[ "$name" =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$ ]] ||
    KitRefuse "compare.sh: $file: a configuration's name (its file name) must be letters, digits, '.', '_' or '-'"
  [ -z "${config_files[$name]:-}" ] || KitRefuse "compare.sh: two configurations named $name"
  KitEngineSettings "$(cat -- "$path")" "$file"
  own=("${engine_settings[@]}")
  lines=("${own[@]}")
  for setting in "${common_settings[@]}"; do
    taken=0
    for mine in "${own[@]}"; do
      [ "$(KitSettingName "$mine" | tr A-Z a-z)" = "$(KitSettingName "$setting" | tr A-Z a-z)" ] && taken=1
    done
    [ "$taken" = 1 ] || lines+=("$setting")
  done
  names+=("$name")
  config_files[$name]=$path
  config_settings[$name]=$(printf '%s\n' "${lines[@]}")
done

# ConfigurationEngine NAME: the engine of NAME's trials, started (KitEngine).
ConfigurationEngine() {
  KitEngineSettings "${config_settings[$1]}" "$1"
  engine_root=$experiment_dir/engine-$1
  KitEngine "$experiment_dir"
}

if [ "$server" = 1 ] && scripts/server.sh status; then
  KitRefuse "compare.sh: a server already listens on port ${KIT_SERVER_PORT:-3050}; every trial needs a server of its own with its configuration (KIT_SERVER_PORT for another port)"
fi

KitTrialsDir compare
experiment_dir=$trials_dir
for name in "${names[@]}"; do
  printf '%s\n' "${config_settings[$name]}" > "$experiment_dir/$name.conf"
done

if [ -z "$source_db" ]; then
  # The load runs with the kit's settings alone, the same for every configuration.
  engine_settings=("${common_settings[@]}")
  KitEngine "$experiment_dir" "$data_dir"
  source_db=$data_dir/tpcc.fdb
  KitLoad "$source_db" "$experiment_dir/quarfill.json"
  KitStopServer
  server_started=0
fi

total=$((${#names[@]} * trials))
echo "== Experiment: ${names[*]}, $trials trial(s) each, $total trials of $terminals terminal(s)," \
     "$minutes minute(s) ($rampup of them ramp-up) unless DEROZEV_EXTRA times them," \
     "$warehouses warehouse(s), $([ "$server" = 1 ] && echo "through the kit's server" || echo embedded)," \
     "copies of $source_db"
for name in "${names[@]}"; do
  echo "== $name: $(printf '%s; ' "${config_settings[$name]//$'\n'/; }" | sed 's/; $//')"
done
[ ${#extra[@]} -eq 0 ] || echo "== Every trial also with: ${extra[*]}"
echo "== Results in $experiment_dir"

status=0
stopped=0
failed=()
order=()
run=0
for ((trial = 1; trial <= trials; trial++)); do
  for ((k = 0; k < ${#names[@]}; k++)); do
    # Rounds run forwards and backwards in turn: A B B A A B ...
    if ((trial % 2)); then name=${names[$k]}; else name=${names[$((${#names[@]} - 1 - k))]}; fi
    run=$((run + 1))
    trial_name=derozev-$name-$trial
    order+=("$name=$experiment_dir/$trial_name.json")
    cp --sparse=always "$source_db" "$copy"
    [ "$server" = 1 ] && [ "$(id -u)" -eq 0 ] && chown firebird:firebird "$copy"
    ConfigurationEngine "$name" > "$experiment_dir/$trial_name.log" 2>&1
    trial_status=0
    "$build/bin/derozev" -W"$warehouses" -T"$terminals" -R"$minutes" -r"$rampup" -i"$interval" \
      "${extra[@]}" -D"$prefix$copy" --result="$experiment_dir/$trial_name.json" \
      >> "$experiment_dir/$trial_name.log" 2>&1 || trial_status=$?
    KitStopServer >> "$experiment_dir/$trial_name.log" 2>&1
    server_started=0
    rm -f "$copy"
    tpmc=$(sed -n 's/^TPC-C Throughput: \(.*\) tpmC$/\1/p' "$experiment_dir/$trial_name.log")
    verdict=$(sed -n 's/^Run verdict: //p' "$experiment_dir/$trial_name.log")
    trust=$(sed -n 's/^Trust warning: other processes used \([0-9.]*\) % of the machine.s CPU and \([0-9.]*\) % was stolen.*/other processes used \1 % of the CPU, \2 % stolen/p' \
      "$experiment_dir/$trial_name.log")
    echo "== Trial $run of $total: $name, round $trial: ${tpmc:-no} tpmC," \
         "${verdict:-no verdict} (status $trial_status)${trust:+, trust warning: $trust}"
    if [ "$trial_status" -ne 0 ]; then
      failed+=("$trial_name")
      if [ "$trial_status" -gt 128 ]; then stopped=$trial_status; break 2; fi
    fi
  done
done

results=()
for entry in "${order[@]}"; do
  [ -f "${entry#*=}" ] && results+=("$entry")
done
echo
if [ ${#results[@]} -eq 0 ]; then
  echo "== No trial left a result"
  exit "$([ "$stopped" -ne 0 ] && echo "$stopped" || echo 1)"
fi
configs=()
for name in "${names[@]}"; do
  configs+=("--configuration=$name")
  while IFS= read -r line; do
    [ -z "$line" ] || configs+=("--setting=$name=$line")
  done <<< "${config_settings[$name]}"
done
report/derozev-report experiment "${configs[@]}" --confidence="$confidence" "${leave_out[@]}" \
  "${results[@]}" -o "$experiment_dir/experiment.html" \
  --json="$experiment_dir/experiment.json" || status=$?
[ ${#failed[@]} -eq 0 ] || echo "== Not completed: ${failed[*]} (see their .log)"
echo "== Summary:     $experiment_dir/experiment.json"
echo "== Page:        $experiment_dir/experiment.html"
if [ "$stopped" -ne 0 ]; then exit "$stopped"; fi
if [ "$status" -ne 0 ]; then exit "$status"; fi
[ ${#failed[@]} -eq 0 ] || exit 1
exit 0
