#!/usr/bin/env bash
# A network that stops answering between a driver and its server: the server
# in one network namespace, the drivers in another, joined by one veth pair.
# Once the measurement interval has begun the server's end of the pair goes
# down for 8 s (no packet passes, no connection is closed: a dead peer as the
# client sees it), then up again. Back to back and pooled in the standard
# mode, side by side, the run must fail as stalled ("terminals stalled",
# status 3) instead of passing as completed.
#
#   partition_netns.sh SOURCE_DIR BINARY_DIR
#
# The namespaces carry names of this run's own (KIT_NETNS_PREFIX, "kit" by
# default, then the run's id) and are removed on every way out; where
# namespaces cannot be made the test says so in one line and skips (77).
set -euo pipefail
src=$1
bin=$2
id=$(printf '%04x%02x' $(( $$ & 0xffff )) $(( RANDOM & 0xff )))
prefix=${KIT_NETNS_PREFIX:-kit}
ns_server=$prefix-psrv-$id
ns_driver=$prefix-pdrv-$id
work=$bin/scratch/partition-netns-$id
port=47060
server_ip=10.232.0.1

Skip() {
  echo "SKIP: $*"
  exit 77
}

Fail() {
  echo "FAIL: $*" >&2
  exit 1
}

CleanUp() {
  ip -n "$ns_server" link set eth0 up 2>/dev/null || true
  local job
  for job in $(jobs -p); do kill "$job" 2>/dev/null || true; done
  "$src/tests/support/private_server.sh" stop "$work/server" >/dev/null 2>&1 || true
  ip netns del "$ns_server" 2>/dev/null || true
  ip netns del "$ns_driver" 2>/dev/null || true
  [ -n "${KIT_KEEP_SCRATCH:-}" ] || rm -rf "$work"
}

command -v ip >/dev/null || Skip "network namespaces cannot be made here: no ip command (iproute2)"
[ "$(id -u)" -eq 0 ] || Skip "network namespaces cannot be made here: not root"
mkdir -p "$work"
trap CleanUp EXIT
if ! message=$(ip netns add "$ns_server" 2>&1); then
  Skip "network namespaces cannot be made here: $message"
fi
ip netns add "$ns_driver"
ip link add "p${id}s" type veth peer name "p${id}d"
ip link set "p${id}s" netns "$ns_server"
ip link set "p${id}d" netns "$ns_driver"
n=1
for ns in "$ns_server" "$ns_driver"; do
  end=$([ "$ns" = "$ns_server" ] && echo "p${id}s" || echo "p${id}d")
  ip -n "$ns" link set "$end" name eth0
  ip -n "$ns" addr add "10.232.0.$n/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  n=$((n + 1))
done

ip netns exec "$ns_server" "$src/tests/support/private_server.sh" start "$work/server" "$port" \
  "$server_ip" || Fail "the server in $ns_server did not start"
export ISC_USER=SYSDBA
ISC_PASSWORD=$(cat "$work/server/password")
export ISC_PASSWORD

names=(back-to-back pooled)
settings=("-T4" "--standard --pace=0.01 --attachments=2 --delivery-file=$work/pooled.jsonl")
pids=()
for i in 0 1; do
  cp "$bin/testdata/normal.fdb" "$work/${names[$i]}.fdb"
  # shellcheck disable=SC2086
  ip netns exec "$ns_driver" "$bin/bin/derozev" -W1 -r0 --run-ms=18000 --interval-ms=1000 \
    ${settings[$i]} "-D$server_ip/$port:$work/${names[$i]}.fdb" \
    "--result=$work/${names[$i]}.json" > "$work/${names[$i]}.log" 2>&1 &
  pids+=($!)
done
for name in "${names[@]}"; do
  for _ in $(seq 1 600); do
    grep -q "Entering measurement interval" "$work/$name.log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q "Entering measurement interval" "$work/$name.log" || Fail "$name: no measurement began"
done
sleep 3
ip -n "$ns_server" link set eth0 down
sleep 8
ip -n "$ns_server" link set eth0 up
for i in 0 1; do
  status=0
  wait "${pids[$i]}" || status=$?
  log=$work/${names[$i]}.log
  grep -E "^(Terminal time in stalled calls|Run verdict|Terminals not ended|Transactions ended after)" "$log" |
    sed "s/^/${names[$i]}: /"
  [ "$status" -eq 3 ] || Fail "${names[$i]}: status $status, not 3: $(tail -30 "$log")"
  grep -qE "^Run verdict: .*terminals stalled \(more than 1 % of the terminals' measured time in calls beyond [0-9.]+ s\)$" "$log" ||
    Fail "${names[$i]}: the verdict does not name the stall"
  grep -qE '"result": *"(terminals_stalled|terminal_time_lost|too_many_failures)"' "$work/${names[$i]}.json" ||
    Fail "${names[$i]}: the result's verdict is not a failure of the run"
done
echo "PASS: a partition of 8 s fails both runs as stalled"
