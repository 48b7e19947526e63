#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with the built-in demo device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QUILLMAR_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target quillmar EtherNetIP
exec "$build/bin/quillmar" --demo "$@"
