#!/usr/bin/env bash
# Installs what is missing, builds everything from nothing (or incrementally) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QUILLMAR_BUILD_DIR:-build}
extra=()
if [ "${QUILLMAR_SANITIZE:-0}" = 1 ]; then
  extra+=(-DQUILLMAR_SANITIZE=ON)
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
