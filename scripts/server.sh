#!/usr/bin/env bash
# Starts, stops or checks a local Firebird server for the kit. Debian's
# package comes without a running service where there is no systemd, so the
# server is started through its guard, as the server's own user.
#   scripts/server.sh start    install firebird3.0-server if missing (as root), start
#                              it and check that SYSDBA can log in
#   scripts/server.sh stop     stop the guard this script started, and its server
#   scripts/server.sh status   exit 0 when a server listens on 127.0.0.1:PORT
# Credentials for clients: source scripts/server-env.sh.
#
# Environment:
#   KIT_SERVER_PORT  TCP port on 127.0.0.1 (3050). Clients of another port name
#                    their databases localhost/PORT:/path; start prints the
#                    prefix to use ("Database prefix: localhost/PORT:").
#   KIT_SERVER_ADDRESS  the IPv4 address the server listens on (127.0.0.1); the
#                    address of a network card for drivers on other hosts
#                    (docs/several-hosts.md), 0.0.0.0 for every address.
#   KIT_SERVER_CPUS  processors the server runs on, a list as taskset -c takes
#                    it (0-3,8); all when unset (docs/loading-and-sessions.md)
#   KIT_SERVER_DIR   the server's own folder (/run/firebird3.0/kit-PORT): the
#                    pidfiles, the lock folder and the engine root below. The
#                    script makes it (given to the server's user); an existing
#                    folder it did not make is refused, never taken over.
#   KIT_SERVER_SETTINGS  engine settings for the server, `Setting = value` lines
#                    as in a firebird.conf fragment (scripts/engine-settings.sh
#                    reads them), written into the root's firebird.conf after
#                    the port; ENGINE_SETTINGS when KIT_SERVER_SETTINGS is unset.
#                    start refuses them while a server already listens on the
#                    port with other settings (stop it first).
#
# The server keeps its lock and trace files in a lock folder of its own
# (FIREBIRD_LOCK=KIT_SERVER_DIR/lock) rather than Firebird's shared /tmp/firebird,
# which may hold files of other users that the server's user cannot open (every
# login would then fail). It reads its configuration from an engine root made by
# scripts/engine-root.sh at each start: the system's firebird.conf with the port
# appended, the system's databases.conf (per-database settings) linked.
# A server holds its security database open exclusively, so a server on a port
# other than 3050 logs users in against a copy of the system's security database
# made at its start (same users and passwords); the one on 3050 uses the
# system's own, where gsec changes land.
#
# start fails when no login works, even when the port is open; a server it
# started then is stopped again. stop signals only the guard that start wrote
# down (KIT_SERVER_DIR/fbguard.pid), never another server on the machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/packages.sh"
source "$here/engine-settings.sh"

readonly PORT=${KIT_SERVER_PORT:-3050}
if ! [[ "$PORT" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$PORT" -gt 65535 ]; then
  echo "$0: KIT_SERVER_PORT must be a TCP port number" >&2
  exit 2
fi
readonly CPUS=${KIT_SERVER_CPUS:-}
if [ -n "$CPUS" ] && ! [[ "$CPUS" =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; then
  echo "$0: KIT_SERVER_CPUS must be a processor list as taskset -c takes it (0-3,8)" >&2
  exit 2
fi
readonly ADDRESS=${KIT_SERVER_ADDRESS:-127.0.0.1}
if ! [[ "$ADDRESS" =~ ^[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$ ]]; then
  echo "$0: KIT_SERVER_ADDRESS must be an IPv4 address" >&2
  exit 2
fi
# Where this machine reaches the server: every address includes loopback.
readonly REACH=$([ "$ADDRESS" = 0.0.0.0 ] && echo 127.0.0.1 || echo "$ADDRESS")
# What a client on this machine puts before a database's path: localhost for
# loopback, and the port after a slash unless it is Firebird's default.
readonly PREFIX=$([ "$REACH" = 127.0.0.1 ] && echo localhost || echo "$REACH")$(
  [ "$PORT" = 3050 ] || echo "/$PORT"):
readonly DEFAULT_RUN_DIR=/run/firebird3.0
readonly SERVER_DIR=${KIT_SERVER_DIR:-$DEFAULT_RUN_DIR/kit-$PORT}
case "$SERVER_DIR" in
  /*) ;;
  *) echo "$0: KIT_SERVER_DIR must be an absolute path" >&2; exit 2 ;;
esac
readonly GUARD_PIDFILE=$SERVER_DIR/fbguard.pid
readonly SERVER_PIDFILE=$SERVER_DIR/firebird.pid
readonly DEFAULT_PORT=3050
readonly SYSTEM_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
# The file that marks a server folder as made by this script.
readonly DIR_MARK=.kit-server-dir
# The line of the root's firebird.conf after which engine-root.sh appends.
readonly ADDED_MARK="# Added for this kit's embedded runs by scripts/engine-root.sh"
KitSettingLines "${KIT_SERVER_SETTINGS-${ENGINE_SETTINGS:-}}" "$0: KIT_SERVER_SETTINGS" || exit 2
readonly GIVEN_SETTINGS=("${kit_settings[@]}")
for setting in "${GIVEN_SETTINGS[@]}"; do
  case "$(KitSettingName "$setting" | tr A-Z a-z)" in
    remoteserviceport | remotebindaddress | securitydatabase)
      echo "$0: KIT_SERVER_SETTINGS: $(KitSettingName "$setting") is the script's own (KIT_SERVER_PORT, KIT_SERVER_ADDRESS)" >&2
      exit 2 ;;
  esac
done

# RunsWithGiven: the server on the port is this script's and its root holds
# exactly the given settings after its own.
RunsWithGiven() {
  local conf=$SERVER_DIR/root/firebird.conf
  [ -n "$(OwnGuard)" ] && [ -f "$conf" ] || return 1
  local own=2
  [ "$PORT" != "$DEFAULT_PORT" ] && own=3
  [ "$(awk -v mark="$ADDED_MARK" 'added { print } $0 == mark { added = 1 }' "$conf" |
      tail -n +$((own + 1)))" = \
    "$([ ${#GIVEN_SETTINGS[@]} -eq 0 ] || printf '%s\n' "${GIVEN_SETTINGS[@]}")" ]
}

Listening() { (exec 3<>"/dev/tcp/$REACH/$PORT") 2>/dev/null; }

# LoginWorks: SYSDBA (scripts/server-env.sh) reaches the services manager.
# Prints the client's message when it does not.
LoginWorks() {
  local message
  if message=$( (source "$here/server-env.sh" &&
      fbsvcmgr "$REACH/$PORT:service_mgr" info_server_version) 2>&1); then
    return 0
  fi
  printf '%s\n' "$message" >&2
  return 1
}

# Runs NAME PID: process pid runs the program name (not ended, not a zombie).
Runs() {
  [[ "$2" =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$2/comm" 2>/dev/null)" = "$1" ] &&
    ! grep -q '^[^)]*) Z' "/proc/$2/stat" 2>/dev/null
}

# The guard this script started, when it still runs; empty otherwise.
OwnGuard() {
  local pid
  pid=$(cat "$GUARD_PIDFILE" 2>/dev/null || true)
  Runs fbguard "$pid" || return 0
  # A pid taken over by another guard since is not ours.
  tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "-pidfile $SERVER_PIDFILE " || return 0
  echo "$pid"
}

# LaunchedGuard: the guard running with this folder's pidfile, the one that
# start launched (a daemon, so not its child); empty when none runs.
LaunchedGuard() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    Runs fbguard "$pid" || continue
    if tr '\0' ' ' < "$entry/cmdline" 2>/dev/null | grep -qF -- "-pidfile $SERVER_PIDFILE "; then
      echo "$pid"
      return 0
    fi
  done
}

# OwnServerDir: SERVER_DIR is a folder this script made at an earlier start:
# a real folder (not a link) of the server's user, with the script's mark
# (or, from older starts, the engine root the script makes in it).
OwnServerDir() {
  [ -d "$SERVER_DIR" ] && [ ! -L "$SERVER_DIR" ] &&
    [ "$(stat -c %U -- "$SERVER_DIR")" = firebird ] &&
    { [ -f "$SERVER_DIR/$DIR_MARK" ] || [ -f "$SERVER_DIR/root/firebird.conf" ]; }
}

# MakeServerDir: the server's folder, made for the server's user. The owner
# and mode of a folder are changed only where this script made it: a folder
# that does not exist yet, or one an earlier start made. Any other folder,
# empty or not (/tmp, /mnt, another user's), is refused and left as it is;
# so are the parents that mkdir makes for a new one.
MakeServerDir() {
  if [ "$SERVER_DIR" = "$DEFAULT_RUN_DIR/kit-$PORT" ] && [ ! -e "$DEFAULT_RUN_DIR" ]; then
    install -d -o firebird -g firebird -m 0770 -- "$DEFAULT_RUN_DIR"
  fi
  if [ -e "$SERVER_DIR" ] || [ -L "$SERVER_DIR" ]; then
    if ! OwnServerDir; then
      echo "$0: $SERVER_DIR exists and is not a server folder this script made; name a folder that does not exist yet (KIT_SERVER_DIR), and the script makes it" >&2
      return 1
    fi
  else
    mkdir -p -- "$(dirname -- "$SERVER_DIR")"
    # No -p: a folder that appeared meanwhile is someone else's.
    mkdir -m 0750 -- "$SERVER_DIR"
    : > "$SERVER_DIR/$DIR_MARK"
    chown firebird:firebird -- "$SERVER_DIR" "$SERVER_DIR/$DIR_MARK"
  fi
  install -d -o firebird -g firebird -m 0770 -- "$SERVER_DIR/lock"
}

PrintPrefix() { echo "Database prefix: $PREFIX (for example ${PREFIX}/srv/tpcc/tpcc.fdb)"; }

Start() {
  if Listening; then
    if ! LoginWorks; then
      echo "A Firebird server listens on $ADDRESS:$PORT, but SYSDBA cannot log in to it." >&2
      return 1
    fi
    if [ ${#GIVEN_SETTINGS[@]} -gt 0 ] && ! RunsWithGiven; then
      echo "A Firebird server already listens on $ADDRESS:$PORT without the settings of KIT_SERVER_SETTINGS; stop it first." >&2
      return 1
    fi
    echo "A Firebird server already listens on $ADDRESS:$PORT."
    PrintPrefix
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "Starting the server needs root (it runs as user firebird):" >&2
    echo "  sudo $0 start" >&2
    return 1
  fi
  EnsurePackages "${KIT_SERVER_PACKAGES[@]}"
  MakeServerDir || return 1
  rm -f "$GUARD_PIDFILE" "$SERVER_PIDFILE"
  local settings=("RemoteServicePort = $PORT" "RemoteBindAddress = $ADDRESS")
  if [ "$PORT" != "$DEFAULT_PORT" ]; then
    install -o firebird -g firebird -m 0660 "$SYSTEM_SECURITY_DB" "$SERVER_DIR/security3.fdb"
    settings+=("SecurityDatabase = $SERVER_DIR/security3.fdb")
  fi
  "$here/engine-root.sh" "$SERVER_DIR/root" "${settings[@]}" "${GIVEN_SETTINGS[@]}"
  # The guard and the server it starts inherit the placement.
  local place=()
  [ -z "$CPUS" ] || place=(taskset -c "$CPUS")
  # The guard's parent waits a few seconds for the server to start and then
  # gives up ("Time out waiting for fbserver process start") while the guard
  # goes on starting it: on a loaded machine the wait below decides.
  "${place[@]}" runuser -u firebird -- env -u ISC_USER -u ISC_PASSWORD \
    FIREBIRD="$SERVER_DIR/root" FIREBIRD_LOCK="$SERVER_DIR/lock" \
    /usr/sbin/fbguard -daemon -forever -pidfile "$SERVER_PIDFILE" || true
  local i server guard
  # The guard, written down at once, so that a server that starts late is
  # still stopped when the start gives up on it.
  guard=$(LaunchedGuard)
  [ -z "$guard" ] || echo "$guard" > "$GUARD_PIDFILE"
  # A loaded machine can take well over ten seconds to start a server.
  for i in $(seq 1 600); do
    server=$(cat "$SERVER_PIDFILE" 2>/dev/null || true)
    if [[ "$server" =~ ^[0-9]+$ ]] && Listening; then break; fi
    sleep 0.1
  done
  # The pidfile names the server; its parent is the guard.
  guard=$(ps -o ppid= -p "${server:-0}" 2>/dev/null | tr -d ' ' || true)
  if Runs fbguard "$guard"; then
    echo "$guard" > "$GUARD_PIDFILE"
  fi
  if ! Listening; then
    echo "The Firebird server did not start listening on $ADDRESS:$PORT." >&2
    Stop >/dev/null || true
    return 1
  fi
  if ! LoginWorks; then
    echo "The Firebird server on $ADDRESS:$PORT started, but SYSDBA cannot log in; stopping it." >&2
    Stop >/dev/null || true
    return 1
  fi
  echo "Firebird server started on $ADDRESS:$PORT${GIVEN_SETTINGS:+ with $(printf '%s; ' "${GIVEN_SETTINGS[@]}" | sed 's/; $//')}."
  PrintPrefix
}

Stop() {
  local guard server
  guard=$(OwnGuard)
  if [ -z "$guard" ]; then
    rm -f "$GUARD_PIDFILE"
    echo "No Firebird guard started by this script runs for $ADDRESS:$PORT."
    return 0
  fi
  server=$(cat "$SERVER_PIDFILE" 2>/dev/null || true)
  # The guard takes its server down with it.
  kill -TERM "$guard"
  local i
  for i in $(seq 1 100); do
    if [ -z "$(OwnGuard)" ] && ! Runs firebird "$server"; then
      rm -f "$GUARD_PIDFILE"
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
