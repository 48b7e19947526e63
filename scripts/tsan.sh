#!/usr/bin/env bash
# Builds the project with ThreadSanitizer in a folder of its own (build-tsan, or
# $QUILLMAR_TSAN_BUILD_DIR) and runs the tests under it, Qt's own libraries suppressed
# (tests/tsan.supp). Every test that draws a race report fails (exit code 66) and the reports
# are listed at the end.
#
#   scripts/tsan.sh                    everything, through CTest
#   scripts/tsan.sh tests_ui ...       only these test programs, built and run directly
#
# Tests labelled "forks" are left out: the crash tests start their report process from a
# faulting, threaded process, and the window's update tests start a server process before the
# window's threads, after which the sanitizer no longer sees the starting thread's locks.
# When a build lock (/work/build.lock, or $QUILLMAR_BUILD_LOCK) exists, the build waits for it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QUILLMAR_TSAN_BUILD_DIR:-$root/build-tsan}
lock=${QUILLMAR_BUILD_LOCK:-/work/build.lock}
programs=("$@")

bash scripts/install-deps.sh
flags="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" >/dev/null
build_command=(nice -n 19 cmake --build "$build" -j2)
if [ ${#programs[@]} -gt 0 ]; then
  # The programs and what their tests start: the access library and the simulator.
  build_command+=(--target "${programs[@]}" EtherNetIP eip_simulator)
fi
if [ -e "$lock" ]; then
  flock "$lock" "${build_command[@]}"
else
  "${build_command[@]}"
fi

logs=$build/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
# Every instrumented process writes its reports to a file of its own (report.<pid>): the test
# programs, and what they start (the simulator program, quillmar-cli, the window program),
# whose output a test keeps to itself. die_after_fork=0: a test that has started a program
# (quillmar-cli, a server) and then starts a thread (a simulated device's connection) would
# otherwise be ended by the detector; the started programs themselves run fully observed.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:die_after_fork=0:log_path=$logs/report"
export QT_QPA_PLATFORM=offscreen
status=0
if [ ${#programs[@]} -eq 0 ]; then
  (cd "$build" && nice -n 19 ctest -j2 --timeout 600 -LE forks --output-on-failure --output-log "$logs/ctest.log") ||
    status=$?
else
  for program in "${programs[@]}"; do
    echo "== $program"
    nice -n 19 "$build/bin/$program" >"$logs/$program.log" 2>&1 || status=$?
    tail -n 3 "$logs/$program.log"
  done
fi

reports=$(cat "$logs"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
echo
echo "ThreadSanitizer reports: $reports (logs in $logs, report.<pid> per process)"
if [ "$reports" -gt 0 ]; then
  cat "$logs"/report.* | grep '^SUMMARY: ThreadSanitizer' | sort | uniq -c | sort -rn | head -n 40
fi
[ "$reports" -eq 0 ] && [ "$status" -eq 0 ]
