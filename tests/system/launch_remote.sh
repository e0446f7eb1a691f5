#!/usr/bin/env bash
# scripts/launch.sh to a host it reaches as it reaches every real one, with
# a stand-in for ssh (local_ssh.sh) that runs the remote command through a
# POSIX shell on this machine: a setting with blanks, quotes and a command
# substitution reaches the driver as one word and runs nothing; the
# credentials reach it on standard input and appear in no argument; the
# result comes back from the folder the driver wrote it into, which is gone
# afterwards.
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
status=0
"$src/scripts/launch.sh" "--database=localhost/$port:$work/db.fdb" --warehouses=1 \
  --hosts=driverhost "--ssh=$src/tests/system/local_ssh.sh" --out="$work/run" --start-delay=3 \
  "--derozev=$bin/bin/derozev" "--report=$src/report/derozev-report" -- \
  -T2 --run-ms=2000 --rampup-ms=500 --interval-ms=500 "--transaction-log=$log" \
  > "$work/run.log" 2>&1 || status=$?
cat "$work/run.log"
[ "$status" -eq 0 ] || Fail "the launcher ended with $status"
grep -qx "System verdict: passed" "$work/run.log" || Fail "no passed system verdict"
[ -s "$log" ] || Fail "the transaction log did not arrive under its own name"
[ ! -e "$work/ran" ] || Fail "a setting ran as a command"
[ -s "$work/run/driver-1.json" ] || Fail "the result was not copied back"
! grep -qF -- "$ISC_PASSWORD" "$LOCAL_SSH_RECORD" || Fail "the password was on ssh's command line"
grep -q "^driverhost$" "$LOCAL_SSH_RECORD" || Fail "ssh was not asked for the host"
# The folder the driver wrote its result into (mktemp -d) is gone.
folder=$(sed -n 's/.*--result=\(.*\)\/result\.json.*/\1/p' "$LOCAL_SSH_RECORD" | tr -d "'" | head -1)
[ -n "$folder" ] || Fail "no result folder in the remote command"
[ ! -e "$folder" ] || Fail "the driver's result folder $folder was left behind"
echo "PASS"
