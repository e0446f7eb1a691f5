# Source this file to run the kit's programs and database scripts embedded
# with the kit's engine settings, the ones benchmark.sh runs with: a private
# engine root (engine-root.sh beside this file) holding the system's
# firebird.conf plus GCPolicy = cooperative, reached through FIREBIRD. The
# system's configuration is never changed.
#
#   source scripts/engine-env.sh                      in a checkout
#   source /usr/share/firebird-tpcc/scripts/engine-env.sh    installed
#   GCPOLICY=combined source scripts/engine-env.sh    Firebird's own default
#
# Environment:
#   GCPOLICY         cooperative (default), background or combined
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
  local here policy root
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || return 1
  policy=${GCPOLICY:-cooperative}
  case "$policy" in
    cooperative | background | combined) ;;
    *) echo "engine-env.sh: GCPOLICY must be cooperative, background or combined" >&2
       return 2 ;;
  esac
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
  "$here/engine-root.sh" "$root" "GCPolicy = $policy" || return 1
  export FIREBIRD=$root
  echo "engine-env.sh: FIREBIRD=$root (GCPolicy = $policy) for embedded runs"
}
# The helper does not stay behind in the caller's shell; the status does.
if KitEngineEnv; then unset -f KitEngineEnv; else unset -f KitEngineEnv; false; fi
