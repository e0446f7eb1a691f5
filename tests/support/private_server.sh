#!/usr/bin/env bash
# A Firebird server of a test's own: its own engine root (made by
# scripts/engine-root.sh, with a firebird.conf that listens on loopback at the
# given port), its own lock folder, its own copy of the security database with a
# password made for it, all under DIR. No other server or file is touched.
#
#   tests/support/private_server.sh start DIR PORT [ADDRESS]
#                                     set up DIR on first use, start, wait for logins;
#                                     ADDRESS (127.0.0.1) is the one it listens on, for
#                                     a server in a network namespace of a test
#   tests/support/private_server.sh kill DIR         SIGKILL the server, as a crash would
#   tests/support/private_server.sh stop DIR         SIGTERM the server and wait for it
#
# Clients reach it as localhost/PORT:/path (ADDRESS/PORT:/path) with ISC_USER=SYSDBA and
# ISC_PASSWORD from DIR/password (readable by its owner only).
set -euo pipefail

Usage() {
  echo "usage: $0 start DIR PORT [ADDRESS] | kill DIR | stop DIR" >&2
  exit 2
}

SetUp() {
  local dir=$1 port=$2 address=$3
  mkdir -p "$dir/lock"
  cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
  # The engine root of the kit's own script, with the server's settings.
  "$(dirname "$0")/../../scripts/engine-root.sh" "$dir/root" \
    "RemoteServicePort = $port" "RemoteBindAddress = $address" \
    "SecurityDatabase = $dir/security3.fdb"
  rm -f "$dir/root/databases.conf"
  printf 'security.db = %s\n' "$dir/security3.fdb" > "$dir/root/databases.conf"
  (umask 077 && od -An -tx1 -N12 /dev/urandom | tr -d ' \n' > "$dir/password")
  # Embedded, on the private root: the new password goes into the copy.
  printf "alter user SYSDBA password '%s';\ncommit;\n" "$(cat "$dir/password")" |
    FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" isql-fb -q -b -user SYSDBA "$dir/security3.fdb"
  # Started under a name of its own, so that scripts that look for the
  # system's server by its process name ("firebird") never take it for theirs.
  ln -sfn /usr/sbin/firebird "$dir/tpcc-test-server"
  echo "$port" > "$dir/port"
  echo "$address" > "$dir/address"
}

Start() {
  local dir port address i
  mkdir -p "$1"
  dir=$(cd "$1" && pwd)
  port=$2
  [ -f "$dir/port" ] || SetUp "$dir" "$port" "${3:-127.0.0.1}"
  address=$(cat "$dir/address" 2>/dev/null || echo 127.0.0.1)
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" setsid "$dir/tpcc-test-server" \
    >"$dir/server.log" 2>&1 </dev/null &
  echo $! > "$dir/server.pid"
  for i in $(seq 1 300); do
    if echo "select 1 from rdb\$database;" |
      ISC_USER=SYSDBA ISC_PASSWORD="$(cat "$dir/password")" \
        isql-fb -q -b "$address/$port:$dir/security3.fdb" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "$0: the private server on $address port $port does not take logins" >&2
  cat "$dir/server.log" >&2
  return 1
}

# Ended: gone, or a zombie that nobody has reaped yet.
Ended() {
  local state
  state=$(sed -n 's/^[0-9]* (.*) \([A-Z]\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
  [ -z "$state" ] || [ "$state" = Z ]
}

# Signal DIR SIGNAL: sends the server the signal and waits for its end. A
# server that a loaded machine keeps from ending on SIGTERM within 30 s is
# killed: its files are the test's own and thrown away.
Signal() {
  local dir=$1 signal=$2 pid i
  [ -f "$dir/server.pid" ] || return 0
  pid=$(cat "$dir/server.pid")
  kill "-$signal" "$pid" 2>/dev/null || true
  for i in $(seq 1 350); do
    Ended "$pid" && { rm -f "$dir/server.pid"; return 0; }
    # Past 30 s a server still shutting down is killed, then given 5 s more.
    if [ "$i" -eq 300 ] && [ "$signal" != KILL ]; then
      echo "$0: server $pid still running 30 s after SIG$signal; killed" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    sleep 0.1
  done
  echo "$0: server $pid did not end" >&2
  return 1
}

case "${1:-}" in
  start) [ $# -eq 3 ] || [ $# -eq 4 ] || Usage; Start "$2" "$3" "${4:-}" ;;
  kill) [ $# -eq 2 ] || Usage; Signal "$2" KILL ;;
  stop) [ $# -eq 2 ] || Usage; Signal "$2" TERM ;;
  *) Usage ;;
esac
