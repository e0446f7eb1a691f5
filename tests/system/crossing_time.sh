#!/usr/bin/env bash
# The crossing table's time, the rows of a revision's crossing_test.py (A)
# and of the working tree's (B) alternated, six rows at a time as ctest -j6
# runs them, on the built derozev and the loaded two-warehouse database.
#
#   tests/system/crossing_time.sh REVISION [ROUNDS] [BUILD]    (2 rounds, build/)
#
# Prints one line a table run: its time, its status and the load average at
# its start and end. Ports from KIT_TEST_PORTS when set.
set -euo pipefail
python=${PYTHON:-/usr/bin/python3}  # the one with the Prometheus client library
cd "$(dirname "$0")/../.."
revision=${1:?usage: $0 REVISION [ROUNDS] [BUILD]}
rounds=${2:-2}
build=${3:-build}
work=$(mktemp -d /tmp/crossing-time.XXXXXX)
# The kit's server of the ENGINE_SETTINGS rows runs as its own user: it reaches the copies.
chmod 755 "$work"
trap 'rm -rf "$work"; rm -f tests/system/crossing_time_[AB].py' EXIT
git show "$revision:tests/system/crossing_test.py" > "$work/A.py"
cp tests/system/crossing_test.py "$work/B.py"
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$PWD/$build/firebird-lock}
for round in $(seq 1 "$rounds"); do
  for side in A B; do
    # Beside the table's own script, where it finds tests/support.
    cp "$work/$side.py" "tests/system/crossing_time_$side.py"
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    status=0
    "$python" "tests/system/crossing_time_$side.py" --list |
      xargs -P6 -I{} "$python" "tests/system/crossing_time_$side.py" --source=. \
        --derozev="$build/bin/derozev" --database="$build/testdata/two-warehouses.fdb" \
        --output="$work/out-$side" {} > "$work/log-$side-$round" 2>&1 || status=$?
    end=$(date +%s.%N)
    echo "round $round $side: $(echo "$end - $start" | bc) s, status $status," \
         "load $load to $(cut -d' ' -f1 /proc/loadavg)"
  done
done
