#!/usr/bin/env bash
# Builds the kit's Debian package and tries it as a user would: installs it
# with apt-get, then, from an empty folder with a PATH that holds no build
# tree and with nothing of the checkout in the environment, creates a
# database, loads one warehouse, runs the driver for a few seconds, checks the
# database, makes the run's page and CSV, checks it once more through a server
# that the installed server.sh starts on a port of its own, and removes the
# package again. Runs in CI after ./test.sh; as root, since it installs.
#
#   scripts/package-test.sh             package from build/ (configured and built if needed)
#   BUILD_DIR=DIR scripts/package-test.sh
#   KEEP=1 scripts/package-test.sh      keep the package installed afterwards
#   scripts/package-test.sh -h | --help this text
#
# Ends with status 0 when every step worked; the folder of a failed try is
# kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

Usage() { sed -n '2,/^set -euo/{/^#/{s/^# \{0,1\}//;p}}' "$root/scripts/package-test.sh"; }
case "${1:-}" in
  -h | --help) Usage; exit 0 ;;
  '') ;;
  *) echo "package-test.sh: unknown argument: $1" >&2; Usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { Usage >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test.sh: installs a package, so it runs as root" >&2
  exit 2
fi

source scripts/packages.sh
EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_RUN_PACKAGES[@]}" "${KIT_PACKAGE_PACKAGES[@]}" \
  "${KIT_SERVER_PACKAGES[@]}"

readonly NAME=firebird-tpcc
readonly PREFIX=/usr
readonly SHARE=$PREFIX/share/$NAME
build=${BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
jobs=${JOBS:-$(nproc)}

if dpkg-query -W -f='${Status}' "$NAME" 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-test.sh: $NAME is installed already; remove it first (apt-get purge $NAME)" >&2
  exit 2
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package")
debs=("$build"/package/"$NAME"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
  echo "package-test.sh: expected one $NAME .deb in $build/package" >&2
  exit 1
}

# The folder of the try: readable by the server's user (firebird) and by
# apt's download user, which reads the package from here.
work=$(mktemp -d /tmp/firebird-tpcc-package.XXXXXX)
chmod 755 "$work"
cp "${debs[0]}" "$work/"
deb=$work/$(basename "${debs[0]}")
installed=0
server_port=
Finish() {
  local status=$?
  if [ -n "$server_port" ]; then
    KIT_SERVER_PORT=$server_port KIT_SERVER_DIR=$work/server "$SHARE/scripts/server.sh" stop \
      >/dev/null 2>&1 || true
  fi
  if [ "$installed" = 1 ] && [ "${KEEP:-0}" != 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "$NAME" \
      >/dev/null || status=1
    if dpkg-query -W -f='${Status}' "$NAME" 2>/dev/null | grep -q 'installed' ||
       [ -e "$PREFIX/bin/derozev" ] || [ -e "$SHARE" ]; then
      echo "package-test.sh: FAIL: $NAME left files behind after its removal" >&2
      status=1
    fi
  fi
  if [ "$status" = 0 ]; then
    rm -rf "$work"
    echo "package-test.sh: the package installed, worked from its installed paths and was removed"
  else
    echo "package-test.sh: FAIL (status $status); the try is kept in $work" >&2
  fi
  exit "$status"
}
trap Finish EXIT

echo "== The package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for needed in libfbclient2 libmicrohttpd12 firebird3.0-server-core firebird3.0-utils python3 libstdc++6; do
  if ! grep -qxF "$needed" <<<"$names"; then
    echo "package-test.sh: FAIL: the package does not depend on $needed" >&2
    exit 1
  fi
done
expected=(bin/derozev bin/quarfill bin/derozev-report libexec/$NAME/parallel-ddl
          share/$NAME/database/create.sh share/$NAME/database/finish.sh
          share/$NAME/database/check.sh share/$NAME/database/schema.sql
          share/$NAME/scripts/server.sh share/$NAME/scripts/engine-env.sh
          share/$NAME/schema/derozev-result.schema.json
          share/$NAME/schema/quarfill-result.schema.json
          share/$NAME/report/derozev_report/__init__.py
          share/$NAME/report/derozev_report/cli.py
          share/man/man1/derozev.1.gz share/man/man1/quarfill.1.gz
          share/man/man1/derozev-report.1.gz)
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in "${expected[@]}"; do
  grep -qx "\./usr/$path" <<<"$contents" || {
    echo "package-test.sh: FAIL: the package holds no /usr/$path" >&2
    exit 1
  }
done
if grep -q -E 'Test|benchmark\.sh|package-test' <<<"$contents"; then
  echo "package-test.sh: FAIL: the package holds files of the checkout's own:" >&2
  grep -E 'Test|benchmark\.sh|package-test' <<<"$contents" >&2
  exit 1
fi

echo "== apt-get install $deb"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >/dev/null

# A port for the server step that nothing listens on (within KIT_TEST_PORTS
# when it is set, as for the suite: docs/testing.md).
server_port=$(python3 "$root/tests/support/test_ports.py" --free)

# Everything below runs from the empty folder, with the system's PATH and
# nothing of this shell's environment but what is named here.
mkdir "$work/try"
cd "$work/try"
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work" XDG_CACHE_HOME="$work/cache" \
    FIREBIRD_LOCK="$work/lock" SHARE="$SHARE" PORT="$server_port" SERVER_DIR="$work/server" \
    LANG=C.UTF-8 bash -euo pipefail -c '
  Step() { echo "== $*"; }
  for program in quarfill derozev derozev-report; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || {
      echo "FAIL: $program is not the installed one: $(command -v "$program")" >&2; exit 1; }
  done
  if command -v man >/dev/null; then
    for page in quarfill derozev derozev-report; do man -w "$page" >/dev/null; done
  fi

  Step "source $SHARE/scripts/engine-env.sh"
  source "$SHARE/scripts/engine-env.sh"
  [ "$FIREBIRD" = "$XDG_CACHE_HOME/firebird-tpcc/engine-root" ]
  db=$PWD/tpcc.fdb

  Step "create.sh, quarfill -W1, finish.sh"
  "$SHARE/database/create.sh" "$db"
  quarfill -W1 "-D$db" --result=load.json >quarfill.log || { cat quarfill.log; exit 1; }
  grep "load completed" quarfill.log
  "$SHARE/database/finish.sh" "$db"

  Step "derozev: 2 terminals, 4 s of which 1 s ramp-up"
  derozev -W1 -T2 --run-ms=4000 --rampup-ms=1000 --interval-ms=1000 "-D$db" --result=run.json \
    >derozev.log || { tail -40 derozev.log; exit 1; }
  grep -i "tpmC" derozev.log | head -3

  Step "check.sh"
  "$SHARE/database/check.sh" "$db" | tail -1

  Step "derozev-report page and csv"
  derozev-report page run.json -o run.html
  derozev-report csv run.json --points=points.csv --percentiles=percentiles.csv
  grep -q "<svg" run.html
  [ "$(wc -l < points.csv)" -ge 2 ]

  Step "the result: the kit'"'"'s engine settings, and the installed schemas"
  python3 - "$SHARE/schema" <<"EOF"
import json, sys
run = json.load(open("run.json"))
policy = run["engine"]["gc_policy"]
assert policy["value"] == "cooperative", policy
try:
    import jsonschema
except ImportError:
    jsonschema = None
if jsonschema:
    import pathlib
    for document, name in (("run.json", "derozev-result"), ("load.json", "quarfill-result")):
        path = pathlib.Path(sys.argv[1], f"{name}.schema.json")
        schema = json.loads(path.read_text())
        validator = jsonschema.Draft202012Validator(
            schema, resolver=jsonschema.RefResolver(path.as_uri(), schema))
        validator.validate(json.load(open(document)))
    print("run.json and load.json match the installed schemas; GCPolicy", policy["value"])
else:
    print("GCPolicy", policy["value"], "(python3-jsonschema absent: schemas not checked)")
EOF

  Step "server.sh start on port $PORT, check.sh through it, server.sh stop"
  export KIT_SERVER_PORT=$PORT KIT_SERVER_DIR=$SERVER_DIR
  "$SHARE/scripts/server.sh" start >server.log 2>&1 || { cat server.log; exit 1; }
  chown firebird:firebird . "$db"
  source "$SHARE/scripts/server-env.sh"
  "$SHARE/database/check.sh" "localhost/$PORT:$db" | tail -1
  "$SHARE/scripts/server.sh" stop >>server.log 2>&1
'
