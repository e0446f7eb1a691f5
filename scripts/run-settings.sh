# The settings and steps that benchmark.sh and sweep.sh share. Sourced by
# them from the checkout's top folder, after `caller` (where the script was
# called from) and `root` (the checkout) are set.
#
#   KitArguments SCRIPT "$@"  the script's arguments (it takes none): -h or
#                     --help prints the comment at the top of SCRIPT and ends
#                     it with status 0; anything else prints a line and that
#                     comment to standard error and ends it with status 2
#   KitRunSettings    reads and checks WAREHOUSES, PARTS, MINUTES, RAMPUP,
#                     INTERVAL, DATA_DIR, SERVER, BUILD_DIR, GCPOLICY,
#                     ENGINE_SETTINGS and CPUS into warehouses, parts, minutes,
#                     rampup, interval, data_dir, default_data_dir, server,
#                     build, gcpolicy, engine_settings (the lines, checked by
#                     scripts/engine-settings.sh) and cpus_switch (--cpus=LIST
#                     for quarfill and derozev, or nothing); a setting it
#                     refuses ends the script with one line and status 2
#   KitBuild          builds the programs the scripts run (CMake target
#                     kit-programs: quarfill, derozev, parallel-ddl) in the
#                     build tree
#   KitDataDir        makes data_dir (new_dir=1 when it was not there) and
#                     makes it absolute
#   KitEngine DIR...  SERVER=1: starts the kit's server unless one runs (and
#                     stops it again when the script exits), hands the data
#                     folder to its user when it is the kit's own or new, and
#                     checks that the server's user can write each DIR; sets
#                     prefix to the server's "localhost[/PORT]:". Embedded: the
#                     kit's engine root; prefix empty. Either way with the
#                     settings of ENGINE_SETTINGS (the server's root's
#                     firebird.conf, or the private embedded root's: engine_root,
#                     else engine-root in the build tree)
#   KitLoad FILE RESULT  a fresh database at FILE (prefix before it), loaded
#                     with WAREHOUSES and PARTS (the load's result to RESULT)
#                     and finished

# FromCaller PATH: a relative path taken from where the script was called.
FromCaller() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }

KitRefuse() { echo "$1" >&2; exit 2; }

# KitCpuList LIST: LIST is processor numbers and ranges joined by commas.
KitCpuList() { [[ "$1" =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; }

# KitUsage SCRIPT: the comment at the top of SCRIPT.
KitUsage() { sed -n '2,/^set -euo/{/^#/{s/^# \{0,1\}//;p}}' "$root/$1"; }

KitArguments() {
  local script=$1
  shift
  case "${1:-}" in
    -h | --help) KitUsage "$script"; exit 0 ;;
    '') ;;
    *) echo "$script: unknown argument: $1 (settings go in the environment)" >&2
       KitUsage "$script" >&2; exit 2 ;;
  esac
  [ $# -le 1 ] || { KitUsage "$script" >&2; exit 2; }
}

KitRunSettings() {
  warehouses=${WAREHOUSES:-1}
  # A number before any arithmetic: bash would evaluate other text as code.
  [[ "$warehouses" =~ ^[1-9][0-9]{0,4}$ ]] || KitRefuse "WAREHOUSES must be a number of warehouses"
  parts=${PARTS:-1}
  [[ "$parts" =~ ^[1-9][0-9]?$ ]] && [ "$parts" -le 64 ] ||
    KitRefuse "PARTS must be a number of parts, 1 to 64"
  minutes=${MINUTES:-5}
  rampup=${RAMPUP:-1}
  interval=${INTERVAL:-30}
  local setting
  for setting in MINUTES:$minutes RAMPUP:$rampup INTERVAL:$interval; do
    [[ "${setting#*:}" =~ ^[0-9]{1,6}$ ]] || KitRefuse "${setting%%:*} must be a whole number"
  done
  # The driver's own limits, checked before anything is built, created or
  # loaded: a run of 71582 minutes at most, a ramp-up shorter than the run,
  # an interval of at least a second and not longer than the run.
  minutes=$((10#$minutes)) rampup=$((10#$rampup)) interval=$((10#$interval))
  [ "$minutes" -ge 1 ] && [ "$minutes" -le 71582 ] ||
    KitRefuse "MINUTES must be a number of minutes, 1 to 71582"
  [ "$rampup" -lt "$minutes" ] || KitRefuse "RAMPUP must be a number of minutes below MINUTES ($minutes)"
  [ "$interval" -ge 1 ] && [ "$interval" -le $((minutes * 60)) ] ||
    KitRefuse "INTERVAL must be a number of seconds, 1 to the run's $((minutes * 60))"
  default_data_dir=$root/data
  data_dir=$(FromCaller "${DATA_DIR:-$default_data_dir}")
  server=${SERVER:-0}
  build=$(FromCaller "${BUILD_DIR:-$root/build}")
  gcpolicy=${GCPOLICY:-}
  case "$server" in
    0 | 1) ;;
    *) KitRefuse "SERVER must be 0 or 1" ;;
  esac
  if [ -n "$gcpolicy" ] && [ "$server" = 1 ]; then
    KitRefuse "GCPOLICY applies to embedded runs; give the server 'GCPolicy = ...' in ENGINE_SETTINGS."
  fi
  KitEngineSettings "${ENGINE_SETTINGS:-}" ENGINE_SETTINGS
  cpus_switch=()
  if [ -n "${CPUS:-}" ]; then
    KitCpuList "$CPUS" || KitRefuse "CPUS must be a processor list as taskset -c takes it (0-3,8)"
    cpus_switch=("--cpus=$CPUS")
    # The kit's server, when the script starts one, runs on the same processors.
    export KIT_SERVER_CPUS=${KIT_SERVER_CPUS:-$CPUS}
  fi
  gcpolicy=${gcpolicy:-cooperative}
  case "$gcpolicy" in
    cooperative | background | combined) ;;
    *) KitRefuse "GCPOLICY must be cooperative, background or combined" ;;
  esac
}

# KitEngineSettings TEXT WHERE: the settings lines of TEXT into
# engine_settings, or the script ends with status 2. A GCPolicy line there
# and GCPOLICY together are refused: one place says it.
KitEngineSettings() {
  source "$root/scripts/engine-settings.sh"
  KitSettingLines "$1" "$2" || exit 2
  engine_settings=("${kit_settings[@]}")
  local setting
  for setting in "${engine_settings[@]}"; do
    if [ "$(KitSettingName "$setting" | tr A-Z a-z)" = gcpolicy ] && [ -n "${GCPOLICY:-}" ]; then
      KitRefuse "GCPOLICY and a GCPolicy line of $2: give one"
    fi
  done
}


KitBuild() {
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kit-programs
}

KitDataDir() {
  new_dir=0
  [ -d "$data_dir" ] || new_dir=1
  mkdir -p "$data_dir"
  data_dir=$(cd "$data_dir" && pwd)
}

# KitTrialsDir KIND: builds the programs, makes data_dir and in it the
# folder of a series of trials, trials_dir=DATA_DIR/KIND-STAMP (the start,
# UTC), with copy, the one copy of the database a trial runs on, removed
# (and a server the script started stopped) when the script ends; the
# server's user owns the folder, since the server writes the copies.
KitTrialsDir() {
  EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_RUN_PACKAGES[@]}" python3
  KitBuild
  KitDataDir
  stamp=$(date -u +%Y%m%dT%H%M%SZ)
  trials_dir=$data_dir/$1-$stamp
  mkdir "$trials_dir"
  copy=$trials_dir/trial.fdb
  trap 'rm -f "$copy"; KitStopServer' EXIT
  if [ "$server" = 1 ] && [ "$(id -u)" -eq 0 ]; then chown firebird:firebird "$trials_dir"; fi
}

server_started=0
KitStopServer() {
  if [ "$server_started" = 1 ]; then scripts/server.sh stop || true; fi
}

KitEngine() {
  prefix=
  if [ "$server" != 1 ]; then
    # The same settings as the step-by-step path's `source scripts/engine-env.sh`.
    # GCPOLICY, or the kit's cooperative unless a line of ENGINE_SETTINGS says it.
    local line
    line=$(IFS=$'\n'; GCPOLICY=${GCPOLICY:-} ENGINE_SETTINGS="${engine_settings[*]}" \
      KIT_ENGINE_ROOT=${engine_root:-$build/engine-root} source scripts/engine-env.sh) || exit 2
    export FIREBIRD=${engine_root:-$build/engine-root}
    line=${line#*(}
    echo "== Embedded engine with ${line% for embedded runs}" | sed 's/)$//'
    return 0
  fi
  if ! scripts/server.sh status; then server_started=1; fi
  (IFS=$'\n'; KIT_SERVER_SETTINGS="${engine_settings[*]}" scripts/server.sh start)
  source scripts/server-env.sh
  # The server opens the files itself, as its own user. Only a folder of the
  # kit's own (the default, or one made just now) is handed to it.
  local dir
  if [ "$(id -u)" -eq 0 ] && { [ "$new_dir" = 1 ] || [ "$data_dir" = "$default_data_dir" ]; }; then
    chown firebird:firebird "$data_dir"
  fi
  for dir in "$@"; do
    if ! runuser -u firebird -- test -w "$dir" 2>/dev/null; then
      echo "The server's user (firebird) cannot write $dir; choose another DATA_DIR." >&2
      exit 1
    fi
  done
  # A server of the kit on another port (scripts/server.sh, KIT_SERVER_PORT).
  prefix="localhost${KIT_SERVER_PORT:+/$KIT_SERVER_PORT}:"
}

KitLoad() {
  rm -f "$1"
  echo "== Creating $prefix$1"
  database/create.sh "$prefix$1"
  echo "== Loading $warehouses warehouse(s)"
  "$build/bin/quarfill" -W"$warehouses" -D"$prefix$1" --parts="$parts" "${cpus_switch[@]}" \
    --result="$2"
  echo "== Finishing $prefix$1"
  # finish.sh finds parallel-ddl in the same build tree.
  BUILD_DIR=$build database/finish.sh "$prefix$1"
}
