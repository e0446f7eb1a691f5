#!/usr/bin/env bash
# Builds the kit and runs every test. Installs what it needs with apt-get when
# run as root; otherwise names the packages to install.
#   ./test.sh            build into build/ and run the whole suite
#   JOBS=4 ./test.sh     limit parallel build and test jobs
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
EnsurePackages "${KIT_BUILD_PACKAGES[@]}" "${KIT_TEST_PACKAGES[@]}"

jobs=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
