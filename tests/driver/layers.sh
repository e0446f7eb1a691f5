#!/bin/sh
# Each layer of the programs includes only its own layer and those below it:
# common (with common/db) < stats, observe < profiles < terminal < standard, audit,
# output (side by side, none using another) < run, acid (beside it) < app. Prints every
# include that reaches up or sideways and fails then.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
rank() {
  case $1 in
    common/*) echo 0 ;;
    driver/stats/*|driver/observe/*) echo 1 ;;
    driver/profiles/*) echo 2 ;;
    driver/terminal/*) echo 3 ;;
    driver/standard/*|driver/audit/*|driver/output/*) echo 4 ;;
    driver/run/*|driver/acid/*) echo 5 ;;
    driver/app/*) echo 6 ;;
    loader/*) echo 1 ;;
    *) echo 9 ;;
  esac
}
bad=0
for file in $(find common driver loader -name '*.h' -o -name '*.cpp' | sort); do
  own=$(rank "$file")
  ownDir=$(dirname "$file")
  for inc in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    other=$(rank "$inc")
    [ "$other" -eq 9 ] && continue
    case $file in loader/*) case $inc in driver/*) echo "$file includes $inc"; bad=1 ;; esac; continue ;; esac
    if [ "$other" -gt "$own" ]; then
      echo "$file includes $inc of a higher layer"; bad=1
    elif [ "$other" -eq 4 ] && [ "$own" -eq 4 ] && [ "$(dirname "$inc")" != "$ownDir" ]; then
      echo "$file includes $inc of a layer beside its own"; bad=1
    fi
  done
done
exit $bad
