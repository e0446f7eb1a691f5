# Source this file to run the kit's programs and database scripts embedded
# with the kit's engine settings, the ones benchmark.sh runs with: a private
# engine root (engine-root.sh beside this file) holding the system's
# firebird.conf plus GCPolicy = cooperative, reached through FIREBIRD. The
# system's configuration is never changed.
#
#   source scripts/engine-env.sh                      in a checkout
#   source /usr/share/firebird-tpcc/scripts/engine-env.sh    installed
#   GCPOLICY=combined source scripts/engine-env.sh    Firebird's own default
#   ENGINE_SETTINGS=$(cat b.conf) source scripts/engine-env.sh
#
# Environment:
#   GCPOLICY         cooperative (default), background or combined
#   ENGINE_SETTINGS  more engine settings, `Setting = value` lines as in a
#                    firebird.conf fragment (blank lines and # comments left
#                    out); a GCPolicy line here takes the place of GCPOLICY
#   KIT_ENGINE_ROOT  the root's folder; by default engine-root in the build tree
#                    of a checkout (BUILD_DIR, else build/), and
#                    ${XDG_CACHE_HOME:-$HOME/.cache}/firebird-tpcc/engine-root
#                    for an installed kit
#
# Only embedded attachments (plain file paths, also those of isql and gfix in
# the database scripts) read the root: a server keeps its own configuration.
# Prints one line saying what it set; returns non-zero, setting nothing, when
# it cannot.

KitEngineEnv() {
  local here policy root setting settings=()
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || return 1
  source "$here/engine-settings.sh"
  KitSettingLines "${ENGINE_SETTINGS:-}" "engine-env.sh: ENGINE_SETTINGS" || return 2
  policy=${GCPOLICY:-cooperative}
  for setting in "${kit_settings[@]}"; do
    if [ "$(KitSettingName "$setting" | tr A-Z a-z)" = gcpolicy ]; then
      if [ -n "${GCPOLICY:-}" ]; then
        echo "engine-env.sh: GCPOLICY and a GCPolicy line of ENGINE_SETTINGS: give one" >&2
        return 2
      fi
      policy=
    fi
  done
  case "$policy" in
    cooperative | background | combined | '') ;;
    *) echo "engine-env.sh: GCPOLICY must be cooperative, background or combined" >&2
       return 2 ;;
  esac
  [ -z "$policy" ] || settings=("GCPolicy = $policy")
  settings+=("${kit_settings[@]}")
  root=${KIT_ENGINE_ROOT:-}
  if [ -z "$root" ]; then
    if [ -f "$here/../CMakeLists.txt" ]; then
      root=${BUILD_DIR:-$(cd "$here/.." && pwd)/build}/engine-root
    elif [ -n "${XDG_CACHE_HOME:-}${HOME:-}" ]; then
      root=${XDG_CACHE_HOME:-$HOME/.cache}/firebird-tpcc/engine-root
    else
      echo "engine-env.sh: neither HOME nor XDG_CACHE_HOME is set; set KIT_ENGINE_ROOT" >&2
      return 2
    fi
  fi
  case "$root" in /*) ;; *) root=$(pwd)/$root ;; esac
  "$here/engine-root.sh" "$root" "${settings[@]}" || return 1
  export FIREBIRD=$root
  local shown
  shown=$(printf '%s; ' "${settings[@]}")
  echo "engine-env.sh: FIREBIRD=$root (${shown%; }) for embedded runs"
}
# The helpers do not stay behind in the caller's shell; the status does.
if KitEngineEnv; then
  unset -f KitEngineEnv KitSettingLines KitSettingName; unset kit_settings
else
  unset -f KitEngineEnv KitSettingLines KitSettingName; unset kit_settings; false
fi
