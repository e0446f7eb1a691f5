#!/usr/bin/env bash
# Builds the kit and runs every test. Installs what it needs with apt-get when
# run as root; otherwise names the packages to install.
#   ./test.sh              build into build/ and run the whole suite
#   JOBS=4 ./test.sh       limit parallel build and test jobs
#   ./test.sh -h | --help  this text
# Settings go in the environment; the script takes no other arguments.
set -euo pipefail
cd "$(dirname "$0")"

# Usage: the comment at the top of this file.
Usage() { sed -n '2,/^set -euo/{/^#/{s/^# \{0,1\}//;p}}' test.sh; }
case "${1:-}" in
  -h | --help) Usage; exit 0 ;;
  '') ;;
  *) echo "test.sh: unknown argument: $1" >&2; Usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { Usage >&2; exit 2; }

source scripts/packages.sh
EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_TEST_PACKAGES[@]}"

jobs=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
