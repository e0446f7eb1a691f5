# Engine settings as a Firebird engineer keeps them: `Setting = value` lines,
# as in a firebird.conf fragment. Sourced by engine-root.sh, engine-env.sh,
# server.sh, run-settings.sh and compare.sh, so that every path reads and
# checks them the same way.
#
#   KitSettingLines TEXT [WHERE]  sets kit_settings to the settings of TEXT, one a
#                          line: blank lines and comments (from #) are left
#                          out, blanks around a line trimmed. Prints a line to
#                          standard error and returns 2 for a line that is not
#                          of the form `Name = value` (after "WHERE: ").
#   KitSettingName LINE    prints the setting's name

KitSettingLines() {
  kit_settings=()
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    line="${line#"${line%%[![:space:]]*}"}"
    line="${line%"${line##*[![:space:]]}"}"
    [ -n "$line" ] || continue
    if ! [[ "$line" =~ ^[A-Za-z]+[[:space:]]*=[[:space:]]*[^[:cntrl:]]*$ ]]; then
      echo "${2:+$2: }not a setting of the form 'Name = value': $line" >&2
      return 2
    fi
    kit_settings+=("$line")
  done <<< "$1"
  return 0
}

KitSettingName() { local name=${1%%=*}; echo "${name%"${name##*[![:space:]]}"}"; }
