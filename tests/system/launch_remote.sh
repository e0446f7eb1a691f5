#!/usr/bin/env bash
# scripts/launch.sh to a host it reaches as it reaches every real one, with
# a stand-in for ssh (local_ssh.sh) that runs the remote command through a
# POSIX shell on this machine: a setting with blanks, quotes and a command
# substitution reaches the driver as one word and runs nothing; the
# credentials reach it on standard input and appear in no argument; the
# result and the transaction log come back from the folder the driver wrote
# them into, which is gone afterwards. Then two drivers on this machine: each
# has side files of its own, and a start sooner than the drivers can take is
# refused. With --metrics-port the remote driver serves on the port given, on
# every interface, and prometheus.yml and launch.json name it as the host and
# that port; a --metrics among the settings is refused.
#
#   launch_remote.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$1
bin=$2
work=$bin/scratch/launch-remote-$$
port=$(python3 "$src/tests/support/test_ports.py" 7 $$)  # within KIT_TEST_PORTS when set

Fail() {
  echo "FAIL: $*" >&2
  exit 1
}

CleanUp() {
  "$src/tests/support/private_server.sh" stop "$work/server" >/dev/null 2>&1 || true
  [ -n "${KIT_KEEP_SCRATCH:-}" ] || rm -rf "$work"
}

mkdir -p "$work"
trap CleanUp EXIT
cp "$bin/testdata/normal.fdb" "$work/db.fdb"
cp "$bin/testdata/two-warehouses.fdb" "$work/two.fdb"
"$src/tests/support/private_server.sh" start "$work/server" "$port" ||
  Fail "the private server did not start"
export ISC_USER=SYSDBA
ISC_PASSWORD=$(cat "$work/server/password")
export ISC_PASSWORD
export LOCAL_SSH_RECORD=$work/ssh-arguments
# Were the substitution run, by the remote shell (which starts where this
# one runs), "ran" would appear here.
cd "$work"
log="$work/a b'c\$(touch ran).jsonl"
metrics_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("0.0.0.0", 0)); print(s.getsockname()[1])')
status=0
"$src/scripts/launch.sh" --database=x --warehouses=1 --hosts=driverhost --out="$work/refused" \
  -- --metrics=1 > "$work/refused.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q -- "--metrics=1: the launcher sets it" "$work/refused.log" ||
  Fail "a --metrics among the settings was not refused: status $status"
status=0
"$src/scripts/launch.sh" "--database=localhost/$port:$work/db.fdb" --warehouses=1 \
  --hosts=driverhost "--ssh=$src/tests/system/local_ssh.sh" --out="$work/run" --start-delay=3 \
  "--derozev=$bin/bin/derozev" "--report=$src/report/derozev-report" \
  "--metrics-port=$metrics_port" -- \
  -T2 --run-ms=2000 --rampup-ms=500 --interval-ms=500 "--transaction-log=$log" \
  > "$work/run.log" 2>&1 || status=$?
cat "$work/run.log"
[ "$status" -eq 0 ] || Fail "the launcher ended with $status"
grep -qx "System verdict: passed" "$work/run.log" || Fail "no passed system verdict"
[ -s "$work/run/driver-1.${log##*/}" ] || Fail "the transaction log did not come back as driver 1's"
[ ! -e "$log" ] || Fail "the transaction log was written where every driver would write it"
[ ! -e "$work/ran" ] || Fail "a setting ran as a command"
[ -s "$work/run/driver-1.json" ] || Fail "the result was not copied back"
! grep -qF -- "$ISC_PASSWORD" "$LOCAL_SSH_RECORD" || Fail "the password was on ssh's command line"
grep -q "^driverhost$" "$LOCAL_SSH_RECORD" || Fail "ssh was not asked for the host"
# The folder the driver wrote its result into (mktemp -d) is gone.
folder=$(sed -n 's/.*--result=\(.*\)\/result\.json.*/\1/p' "$LOCAL_SSH_RECORD" | tr -d "'" | head -1)
[ -n "$folder" ] || Fail "no result folder in the remote command"
[ ! -e "$folder" ] || Fail "the driver's result folder $folder was left behind"
python3 - "$work/run" "$metrics_port" <<'EOF' || Fail "the metrics port is not where prometheus.yml and launch.json say"
import json, sys, yaml
folder, port = sys.argv[1], sys.argv[2]
config = yaml.safe_load(open(folder + "/prometheus.yml"))
static = config["scrape_configs"][0]["static_configs"]
assert [s["targets"] for s in static] == [[f"driverhost:{port}"]], static
assert static[0]["labels"] == {"driver": "1", "home_warehouses": "1-1"}, static
launch = json.load(open(folder + "/launch.json"))
assert launch["drivers"][0]["metrics"] == f"driverhost:{port}", launch["drivers"]
result = json.load(open(folder + "/driver-1.json"))
assert result["settings"]["metrics"] == f"0.0.0.0:{port}", result["settings"]
EOF

# Two drivers here, in the standard mode with a transaction log: each writes
# its own files into --out, none into the caller's folder.
status=0
"$src/scripts/launch.sh" "--database=localhost/$port:$work/two.fdb" --warehouses=2 \
  --hosts=local,local --out="$work/local" --start-delay=3 "--derozev=$bin/bin/derozev" \
  "--report=$src/report/derozev-report" -- --standard --pace=0.05 --run-ms=2500 \
  --rampup-ms=500 --interval-ms=500 --transaction-log=tx.jsonl > "$work/local.log" 2>&1 ||
  status=$?
cat "$work/local.log"
[ ! -e "$work/delivery.jsonl" ] || Fail "a delivery file in the caller's folder"
for n in 1 2; do
  [ -s "$work/local/driver-$n.tx.jsonl" ] || Fail "no driver-$n.tx.jsonl"
  [ -f "$work/local/driver-$n.delivery.jsonl" ] || Fail "no driver-$n.delivery.jsonl"
  # Whole lines, of the driver's own warehouse only.
  python3 - "$work/local/driver-$n.tx.jsonl" "$n" <<'EOF' || Fail "driver $n's transaction log is not its own"
import json, sys
warehouses = {json.loads(line)["warehouse"] for line in open(sys.argv[1], encoding="utf-8")}
assert warehouses == {int(sys.argv[2])}, warehouses
EOF
done
grep -qx "System verdict: passed" "$work/local.log" || Fail "no passed system verdict"

# A start the drivers cannot keep is refused before anything runs.
for delay in 0 1; do
  status=0
  output=$("$src/scripts/launch.sh" "--database=localhost/$port:$work/two.fdb" --warehouses=2 \
    --hosts=local,local --out="$work/delay-$delay" "--start-delay=$delay" 2>&1) || status=$?
  [ "$status" -eq 2 ] || Fail "--start-delay=$delay: status $status"
  [ "$output" = "launch.sh: --start-delay must be at least 2 seconds: every driver checks its database before the start" ] ||
    Fail "--start-delay=$delay: $output"
  [ ! -e "$work/delay-$delay" ] || Fail "--start-delay=$delay made its folder"
done
echo "PASS"
