#!/usr/bin/env bash
# Builds every fuzz target with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own (build-fuzz, or $QUILLMAR_FUZZ_BUILD_DIR) and runs each for SECONDS (default
# 60) from its seed corpus in tests/fuzz/corpus. Prints runs per second and what was found per
# target; exits 1 when any target found something.
#
#   scripts/fuzz.sh [SECONDS]          every target
#   scripts/fuzz.sh SECONDS NAME...    only the named targets (fuzz_alias_file ...)
#
# New inputs the fuzzer keeps go to <build>/corpus/<target>, never into the seeds; a crash,
# leak or hang is saved as <build>/findings/<target>/<kind>-<hash> and can be replayed with
# <build>/bin/<target> <file>. When a build lock (/work/build.lock, or $QUILLMAR_BUILD_LOCK) exists,
# the build waits for it. Runs are niced; run the script itself with `nice -n 19` on a shared
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
build=${QUILLMAR_FUZZ_BUILD_DIR:-$root/build-fuzz}
lock=${QUILLMAR_BUILD_LOCK:-/work/build.lock}

# clang with its libFuzzer runtime.
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer -x c++ - -o /dev/null >/dev/null 2>&1 <<<'
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }'; then
  echo "Installing clang"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang
fi
bash scripts/install-deps.sh

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("$name")
  done
fi

# Everything the targets link is instrumented for coverage and the sanitizers; the targets
# add the libFuzzer main at link time. UB stops the run so that it is reported as a finding.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMAR_FUZZ=ON -DQUILLMAR_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
build_command=(nice -n 19 cmake --build "$build" -j2 --target "${targets[@]}")
# A dry run tells whether anything is to be built. Anything but "no work to do" (a step, or a
# fresh folder whose build files are first regenerated) means a build, under the lock.
if cmake --build "$build" --target "${targets[@]}" -- -n 2>/dev/null | grep -q 'no work to do'; then
  :  # up to date: no need to wait for the lock
elif [ -e "$lock" ]; then
  flock "$lock" "${build_command[@]}"
else
  "${build_command[@]}"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

summary=()
found_any=0
for name in "${targets[@]}"; do
  seeds=$root/tests/fuzz/corpus/$name
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$build/logs" "$seeds"
  echo "== $name: ${seconds}s"
  set +e
  # -timeout: an input that takes longer than 10 s is a hang and is reported as such.
  nice -n 19 "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1
  status=$?
  set -e
  # A run that never started (or died early) leaves no statistics: the figures stay "?".
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  coverage=$({ grep -o 'cov: [0-9]*' "$log" || true; } | tail -n 1 | cut -d' ' -f2)
  found=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    found_any=1
    echo "   FOUND (exit $status):"
    { grep -E 'ERROR: |SUMMARY: |runtime error|ALARM|Test unit written|No such file' "$log" || true; } |
      head -n 10 | sed 's/^/   /'
    find "$findings" -type f | sed 's/^/   /'
  fi
  summary+=("$(printf '%-28s %10s runs/s %12s runs  cov %6s  findings %s' "$name" "${speed:-?}" "${runs:-?}" \
    "${coverage:-?}" "$found")")
done

echo
echo "Fuzzing, ${seconds}s per target (logs in $build/logs):"
printf '  %s\n' "${summary[@]}"
exit $found_any
