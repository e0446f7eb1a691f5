#!/usr/bin/env bash
# Builds the kit, creates a fresh benchmark database, loads it at normal
# scale, finishes it and runs the driver; the driver's report comes last.
# Installs what it needs with apt-get when run as root.
#
#   ./benchmark.sh                          embedded engine, the defaults below
#   WAREHOUSES=2 TERMINALS=20 MINUTES=10 RAMPUP=2 ./benchmark.sh
#   SERVER=1 ./benchmark.sh                 the same through a local Firebird server
#
# Settings (environment):
#   WAREHOUSES  warehouses to load and drive              (1)
#   TERMINALS   emulated terminals                        (10 per warehouse)
#   MINUTES     whole run, ramp-up included, in minutes   (5)
#   RAMPUP      ramp-up in minutes                        (1)
#   INTERVAL    seconds between measurement points        (30)
#   DATA_DIR    where the database file goes              (data/ in the checkout)
#   SERVER      1: run against a server on localhost      (0: embedded)
#   BUILD_DIR   build tree                                (build/ in the checkout)
#   GCPOLICY    embedded engine's garbage collection:     (Firebird's default)
#               cooperative, background or combined; set in a private engine
#               root (scripts/engine-root.sh), never in the system's files
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
source scripts/packages.sh

warehouses=${WAREHOUSES:-1}
terminals=${TERMINALS:-$((10 * warehouses))}
minutes=${MINUTES:-5}
rampup=${RAMPUP:-1}
interval=${INTERVAL:-30}
data_dir=${DATA_DIR:-$root/data}
server=${SERVER:-0}
build=${BUILD_DIR:-$root/build}
gcpolicy=${GCPOLICY:-}

EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_RUN_PACKAGES[@]}"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quarfill derozev

mkdir -p "$data_dir"
data_dir=$(cd "$data_dir" && pwd)
file="$data_dir/tpcc.fdb"
database=$file
if [ "$server" = 1 ]; then
  scripts/server.sh start
  source scripts/server-env.sh
  # The server opens the file itself, as its own user.
  if [ "$(id -u)" -eq 0 ]; then chown firebird:firebird "$data_dir"; fi
  if ! runuser -u firebird -- test -w "$data_dir" 2>/dev/null; then
    echo "The server's user (firebird) cannot write $data_dir; choose another DATA_DIR." >&2
    exit 1
  fi
  database="localhost:$file"
fi

if [ -n "$gcpolicy" ]; then
  case "$gcpolicy" in
    cooperative | background | combined) ;;
    *) echo "GCPOLICY must be cooperative, background or combined" >&2; exit 2 ;;
  esac
  if [ "$server" = 1 ]; then
    echo "GCPOLICY applies to embedded runs; set GCPolicy in the server's own configuration." >&2
    exit 2
  fi
  scripts/engine-root.sh "$build/engine-root" "GCPolicy = $gcpolicy"
  export FIREBIRD="$build/engine-root"
  echo "== Embedded engine with GCPolicy = $gcpolicy"
fi

rm -f "$file"
echo "== Creating $database"
database/create.sh "$database"
echo "== Loading $warehouses warehouse(s)"
"$build/bin/quarfill" -W"$warehouses" -D"$database"
if [ -x database/finish.sh ]; then
  echo "== Finishing $database"
  database/finish.sh "$database"
fi
echo "== Running $terminals terminal(s) for $minutes minute(s), $rampup of them ramp-up"
"$build/bin/derozev" -W"$warehouses" -T"$terminals" -R"$minutes" -r"$rampup" -i"$interval" -D"$database"
