#!/usr/bin/env bash
# Installs what is missing, checks the formatting of what changed, builds everything from nothing
# (or incrementally) with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Every line the last commit changed (and any change not committed yet) must be formatted.
# QUILLMAR_FORMAT_BASE=main checks a whole branch instead.
bash scripts/format.sh --check "${QUILLMAR_FORMAT_BASE:-HEAD~1}"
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
