#!/bin/sh
# Each layer of the sources includes only its own folder and the layers below
# it, floor by floor (docs/architecture.md):
#   common (plain files) < common/db < stats, observe, loader, tools (side by
#   side) < profiles < terminal < standard, audit, output, pool (side by side)
#   < run, acid (side by side) < app < bench.
# Folders of one floor stand side by side and use none of one another. A
# folder of the sources that has no floor here fails too, so that a new one
# is given its place. Prints every include that reaches up or sideways and
# fails then.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
# The floor of a file or an include; "none" for a folder of the sources
# without one, "outside" for what is not the sources' (tests, system headers).
rank() {
  case $1 in
    common/db/*/*) echo none ;;
    common/db/*) echo 1 ;;
    common/*/*) echo none ;;
    common/*) echo 0 ;;
    driver/stats/*|driver/observe/*|loader/*|tools/*) echo 2 ;;
    driver/profiles/*) echo 3 ;;
    driver/terminal/*) echo 4 ;;
    driver/standard/*|driver/audit/*|driver/output/*|driver/pool/*) echo 5 ;;
    driver/run/*|driver/acid/*) echo 6 ;;
    driver/app/*) echo 7 ;;
    bench/*) echo 8 ;;
    driver/*) echo none ;;
    *) echo outside ;;
  esac
}
# The folder that stands for a file on its floor: its first two path parts
# (loader/ and tools/ are one part).
folder() {
  case $1 in
    loader/*|tools/*|bench/*) echo "${1%%/*}" ;;
    common/db/*) echo common/db ;;
    common/*) echo common ;;
    *) echo "$1" | cut -d/ -f1-2 ;;
  esac
}
bad=0
for file in $(find common driver loader tools bench -name '*.h' -o -name '*.cpp' | sort); do
  own=$(rank "$file")
  if [ "$own" = none ]; then
    echo "$file is in a folder without a floor"; bad=1; continue
  fi
  ownFolder=$(folder "$file")
  for inc in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    other=$(rank "$inc")
    [ "$other" = outside ] && continue
    if [ "$other" = none ]; then
      echo "$file includes $inc of a folder without a floor"; bad=1
    elif [ "$other" -gt "$own" ]; then
      echo "$file includes $inc of a higher layer"; bad=1
    elif [ "$other" -eq "$own" ] && [ "$(folder "$inc")" != "$ownFolder" ]; then
      echo "$file includes $inc of a layer beside its own"; bad=1
    fi
  done
done
exit $bad
