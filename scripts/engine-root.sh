#!/usr/bin/env bash
# Makes a private Firebird root for embedded runs: the distribution's files,
# linked, and a firebird.conf that is the system's own with extra settings
# appended (the engine takes the first line of a setting, so a line of the
# system's own for a setting given here is left out). Point the engine at it with FIREBIRD=DIR; the system's
# configuration is never changed.
#
#   scripts/engine-root.sh DIR 'GCPolicy = cooperative' ['Setting = value' ...]
#   FIREBIRD=DIR build/bin/derozev ...
#
# Only embedded attachments read it: a server keeps its own configuration
# (/etc/firebird/3.0/firebird.conf, or per database databases.conf).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 DIR 'Setting = value'..." >&2
  exit 2
fi
dir=$1
shift
source "$(dirname "$0")/engine-settings.sh"
for setting in "$@"; do
  if ! KitSettingLines "$setting" 2>/dev/null || [ ${#kit_settings[@]} -ne 1 ] ||
     [ "${kit_settings[0]}" != "$setting" ]; then
    echo "$0: not a setting of the form 'Name = value': $setting" >&2
    exit 2
  fi
done
# The distribution's root, in the library folder of the machine's architecture
# (/usr/lib/x86_64-linux-gnu/firebird/3.0 on x86-64).
DIST=
for candidate in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
  if [ -r "$candidate/firebird.conf" ]; then DIST=$candidate; break; fi
done
if [ -z "$DIST" ]; then
  echo "$0: Firebird's firebird.conf not found under /usr/lib (package firebird3.0-server-core)" >&2
  exit 1
fi
readonly DIST

mkdir -p "$dir"
for entry in "$DIST"/*; do
  name=$(basename "$entry")
  case "$name" in
    firebird.conf | databases.conf) ;;
    *) ln -sfn "$entry" "$dir/$name" ;;
  esac
done
ln -sfn "$DIST/databases.conf" "$dir/databases.conf"
names=()
for setting in "$@"; do names+=("${setting%%[[:space:]=]*}"); done
{
  awk -v names="${names[*]}" '
    BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) given[tolower(list[i])] = 1 }
    { line = $0; sub(/^[ \t]+/, "", line); name = line; sub(/[ \t]*=.*/, "", name) }
    line ~ /^[A-Za-z]+[ \t]*=/ && (tolower(name) in given) { next }
    { print }' "$DIST/firebird.conf"
  echo
  echo "# Added for this kit's embedded runs by scripts/engine-root.sh"
  printf '%s\n' "$@"
} > "$dir/firebird.conf"
