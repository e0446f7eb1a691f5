#!/usr/bin/env bash
# Starts, stops or checks a local Firebird server for the kit. Debian's
# package comes without a running service where there is no systemd, so the
# server is started through its guard, as the server's own user.
#   scripts/server.sh start    install firebird3.0-server if missing (as root) and start it
#   scripts/server.sh stop     stop the guard and the server
#   scripts/server.sh status   exit 0 when a server listens on 127.0.0.1:3050
# Credentials for clients: source scripts/server-env.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/packages.sh"

readonly PORT=3050
readonly RUN_DIR=/run/firebird3.0

Listening() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

Start() {
  if Listening; then
    echo "A Firebird server already listens on 127.0.0.1:$PORT."
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "Starting the server needs root (it runs as user firebird):" >&2
    echo "  sudo $0 start" >&2
    return 1
  fi
  EnsurePackages "${KIT_SERVER_PACKAGES[@]}"
  install -d -o firebird -g firebird -m 0770 "$RUN_DIR"
  runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$RUN_DIR/firebird.pid"
  local i
  for i in $(seq 1 100); do
    Listening && { echo "Firebird server started on 127.0.0.1:$PORT."; return 0; }
    sleep 0.1
  done
  echo "The Firebird server did not start listening on 127.0.0.1:$PORT." >&2
  return 1
}

Stop() {
  local guard
  guard=$(pgrep -x fbguard || true)
  if [ -z "$guard" ]; then
    echo "No Firebird guard is running."
    return 0
  fi
  # The guard takes the server down with it.
  kill -TERM $guard
  local i
  for i in $(seq 1 100); do
    if ! pgrep -x fbguard >/dev/null && ! pgrep -x firebird >/dev/null; then
      echo "Firebird server stopped."
      return 0
    fi
    sleep 0.1
  done
  echo "The Firebird server did not stop." >&2
  return 1
}

case "${1:-}" in
  start) Start ;;
  stop) Stop ;;
  status) Listening ;;
  *)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
