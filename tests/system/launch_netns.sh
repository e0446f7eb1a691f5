#!/usr/bin/env bash
# scripts/launch.sh over a real network path: a Firebird server in one
# network namespace, two drivers in two others, joined by a bridge, so that
# every attachment crosses veth pairs and the bridge rather than loopback.
# A short run: the merged tpmC is the sum of the drivers', their points fall
# within a second of each other, the system audit holds (where the kit has
# one) and the system passes; then a run in which one driver is killed after
# the start: the system's verdict fails and names it.
#
#   launch_netns.sh SOURCE_DIR BINARY_DIR
#
# The namespaces, the bridge and the veth pairs carry names of this run's own
# and are removed on every way out (a trap); where namespaces cannot be made
# (no root, no iproute2, a container without the right) the test says so in
# one line and skips (status 77).
set -euo pipefail
src=$1
bin=$2
# Unique per run: parallel runs of the suite never share a name.
id=$(printf '%04x%02x' $(( $$ & 0xffff )) $(( RANDOM & 0xff )))
ns_server=kit-srv-$id
ns_drivers=(kit-d1-$id kit-d2-$id)
bridge=kb$id
work=$bin/scratch/launch-netns-$id
port=47050
server_ip=10.231.0.1

Skip() {
  echo "SKIP: $*"
  exit 77
}

Fail() {
  echo "FAIL: $*" >&2
  exit 1
}

CleanUp() {
  "$src/tests/support/private_server.sh" stop "$work/server" >/dev/null 2>&1 || true
  local ns
  for ns in "$ns_server" "${ns_drivers[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  ip link del "$bridge" 2>/dev/null || true
  [ -n "${KIT_KEEP_SCRATCH:-}" ] || rm -rf "$work"
}

command -v ip >/dev/null || Skip "network namespaces cannot be made here: no ip command (iproute2)"
[ "$(id -u)" -eq 0 ] || Skip "network namespaces cannot be made here: not root"
mkdir -p "$work"
trap CleanUp EXIT
if ! message=$(ip netns add "$ns_server" 2>&1); then
  Skip "network namespaces cannot be made here: $message"
fi
ip link add "$bridge" type bridge || Skip "network namespaces cannot be made here: no bridge"
ip link set "$bridge" up
# One veth pair per namespace: its outer end on the bridge, its inner end
# the namespace's eth0 at 10.231.0.N.
n=1
for ns in "$ns_server" "${ns_drivers[@]}"; do
  [ "$ns" = "$ns_server" ] || ip netns add "$ns"
  ip link add "k${id}o$n" type veth peer name "k${id}i$n"
  ip link set "k${id}i$n" netns "$ns"
  ip -n "$ns" link set "k${id}i$n" name eth0
  ip -n "$ns" addr add "10.231.0.$n/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  ip link set "k${id}o$n" master "$bridge"
  ip link set "k${id}o$n" up
  n=$((n + 1))
done

# The suite's database of two warehouses, a copy of our own.
cp "$bin/testdata/two-warehouses.fdb" "$work/db.fdb"
# The server listens on its namespace's address only: nothing reaches it on loopback.
ip netns exec "$ns_server" "$src/tests/support/private_server.sh" start "$work/server" "$port" \
  "$server_ip" || Fail "the server in $ns_server did not start"
export ISC_USER=SYSDBA
ISC_PASSWORD=$(cat "$work/server/password")
export ISC_PASSWORD
database=$server_ip/$port:$work/db.fdb
settings=(-T2 --run-ms=4000 --rampup-ms=1000 --interval-ms=500)

Launch() {
  "$src/scripts/launch.sh" "--database=$database" --warehouses=2 \
    "--hosts=${ns_drivers[0]},${ns_drivers[1]}" "--prefix=ip netns exec {}" \
    "--out=$1" --start-delay=4 "--derozev=$bin/bin/derozev" \
    "--report=$src/report/derozev-report" -- "${settings[@]}"
}

# 1. The whole system.
status=0
Launch "$work/run" > "$work/run.log" 2>&1 || status=$?
cat "$work/run.log"
[ "$status" -eq 0 ] || Fail "the launcher ended with $status"
grep -qx "System verdict: passed" "$work/run.log" || Fail "no passed system verdict"
grep -qE "^System audit not available|^System audit verdict: holds" "$work/run.log" ||
  Fail "the system audit neither held nor said that it is not available"
python3 - "$work/run" <<'EOF' || Fail "the merged result or the points do not hold"
import datetime, json, sys
folder = sys.argv[1]
drivers = [json.load(open(f"{folder}/driver-{i}.json")) for i in (1, 2)]
merged = json.load(open(f"{folder}/system.json"))
at = lambda t: datetime.datetime.strptime(t, "%Y-%m-%dT%H:%M:%S.%fZ").timestamp()
total = sum(d["measurement"]["tpmc"] for d in drivers)
assert all(d["measurement"]["tpmc"] > 0 for d in drivers), "a driver measured nothing"
assert abs(merged["measurement"]["tpmc"] - total) < 1e-6, (merged["measurement"]["tpmc"], total)
points = [[at(d["started_at"]) + p["time_s"] for p in d["points"]] for d in drivers]
assert len(points[0]) == len(points[1]) > 3, [len(p) for p in points]
skew = max(abs(a - b) for a, b in zip(*points))
assert skew < 1.0, f"points {skew:.3f} s apart"
print(f"tpmC {merged['measurement']['tpmc']:.1f} = {' + '.join(str(round(d['measurement']['tpmc'], 1)) for d in drivers)}; "
      f"{len(points[0])} points at most {skew * 1000:.0f} ms apart")
EOF
# The drivers' traffic crossed the bridge: the outer ends of their pairs
# carried it, at least 100 bytes for each transaction the driver measured (a
# call and a commit each) and 10000 for its attachments. A fixed figure does
# not hold on a busy machine, where a run measures fewer transactions.
for n in 2 3; do
  bytes=$(cat "/sys/class/net/k${id}o$n/statistics/rx_bytes")
  measured=$(python3 -c 'import json, sys
print(sum(t["completed"] + t["failed"] for t in json.load(open(sys.argv[1]))["types"]))' \
    "$work/run/driver-$((n - 1)).json")
  least=$((measured * 100 > 10000 ? measured * 100 : 10000))
  [ "$bytes" -gt "$least" ] ||
    Fail "driver pair $n carried only $bytes bytes for $measured transactions (at least $least)"
done

# 2. One driver killed once the measurement interval has begun.
Launch "$work/killed" > "$work/killed.log" 2>&1 &
launcher=$!
for _ in $(seq 1 300); do
  grep -q "Entering measurement interval" "$work/killed/driver-2.log" 2>/dev/null && break
  sleep 0.05
done
[ -f "$work/killed/driver-2.pid" ] || Fail "driver 2 of the second run did not start"
victim=$(cat "$work/killed/driver-2.pid")
[ "$(cat "/proc/$victim/comm")" = derozev ] || Fail "the launcher's pid $victim of driver 2 is not the driver's"
kill -KILL "$victim"
status=0
wait "$launcher" || status=$?
cat "$work/killed.log"
[ "$status" -eq 137 ] || Fail "the launcher ended with $status, not the killed driver's 137"
line="System verdict: failed: driver 2 on ${ns_drivers[1]}: exit status 137, left no result"
# The line may go on with more (a system audit that misses the killed
# driver's work); it names driver 2 first.
grep -q "^$line" "$work/killed.log" || Fail "no failed system verdict naming driver 2"
grep -qF "driver 2 on ${ns_drivers[1]}: exit status 137, left no result" "$work/killed/system.html" ||
  Fail "the page does not name driver 2"
echo "PASS"
