#!/usr/bin/env bash
# scripts/launch.sh --databases: two databases side by side, one embedded
# driver each, started at one time. The merged document (systems.json,
# against its schema) and the page say they are two independent systems,
# give each its own figure, audit and verdict, and their sum as a sum; no
# merged run result is written. A system whose driver fails (a database
# that is not there) fails the verdict and the launcher's status, naming it.
#
#   launch_databases.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$1
bin=$2
work=$bin/scratch/launch-databases-$$

Fail() {
  echo "FAIL: $*" >&2
  exit 1
}

CleanUp() { [ -n "${KIT_KEEP_SCRATCH:-}" ] || rm -rf "$work"; }
mkdir -p "$work/lock"
trap CleanUp EXIT
export FIREBIRD_LOCK=$work/lock
cp "$bin/testdata/normal.fdb" "$work/one.fdb"
cp "$bin/testdata/normal.fdb" "$work/two.fdb"

# Launch OUT DATABASES: the launcher's status.
Launch() {
  local status=0
  "$src/scripts/launch.sh" "--databases=$2" --warehouses=1 --hosts=local --out="$work/$1" \
    --start-delay=3 "--derozev=$bin/bin/derozev" "--report=$src/report/derozev-report" -- \
    -T2 --run-ms=2000 --rampup-ms=500 --interval-ms=500 > "$work/$1.log" 2>&1 || status=$?
  cat "$work/$1.log"
  return "$status"
}

Launch both "$work/one.fdb,$work/two.fdb" || Fail "the launcher ended with $?"
doc=$work/both/systems.json
[ -s "$doc" ] || Fail "no systems.json"
[ ! -e "$work/both/system.json" ] || Fail "independent systems were merged into one run's result"
python3 "$src/tests/report/validate.py" "$src/schema/derozev-systems.schema.json" "$doc" ||
  Fail "systems.json does not validate"
python3 "$src/tests/report/validate.py" "$src/schema/derozev-launch.schema.json" \
  "$work/both/launch.json" || Fail "launch.json does not validate"
python3 - "$src/schema/derozev-systems.schema.json" "$doc" "$work/both/system.html" <<'PY' || Fail "systems.json"
import html, json, sys
schema, doc = (json.load(open(p)) for p in sys.argv[1:3])
page = open(sys.argv[3]).read()
assert doc["independent_systems"] == 2, doc
assert doc["statement"].startswith("2 independent TPC-C systems"), doc["statement"]
assert "is not one database's tpmC" in doc["statement"], doc["statement"]
assert doc["passed"] and not doc["failed"], doc
assert [s["audit"] for s in doc["systems"]] == ["holds", "holds"], doc["systems"]
assert len({s["database"] for s in doc["systems"]}) == 2, doc["systems"]
assert abs(doc["tpmc_sum"] - sum(s["tpmc"] for s in doc["systems"])) < 1e-6, doc
assert html.escape(doc["statement"]) in page, "the page does not say what the figures are"
PY
grep -q "^2 independent systems, not one database: every system completed" "$work/both.log" ||
  Fail "no line saying what ran"

status=0
Launch broken "$work/one.fdb,$work/missing.fdb" || status=$?
[ "$status" -ne 0 ] || Fail "a system that did not run passed the launch"
grep -q "^2 independent systems, not one database: failed: driver 2 on local" "$work/broken.log" ||
  Fail "the failed system is not named"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert not d["passed"], d' \
  "$work/broken/systems.json" || Fail "systems.json of the broken launch passed"
echo "PASS"
