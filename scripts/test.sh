#!/usr/bin/env bash
# Sets up, builds and runs every test: a clang AddressSanitizer+UBSan build runs all suites,
# a ThreadSanitizer build runs the threaded ones again, and the fuzz step runs every fuzz
# target (built in the ASan build, which carries libFuzzer's coverage) for a fixed number of
# inputs. Each build makes only what its step runs. Tests run inside a network namespace that
# has only loopback. Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/build-config.sh
JOBS=$(nproc)
# Every suite runs in a network namespace of its own and most of a suite's time is spent
# waiting on its peers, so twice as many suites as cores run side by side.
TEST_JOBS=$((JOBS * 2))
# The configurations run side by side (each is one process, mostly CMake's own checks).
xs_configure_sanitizer build/tsan tsan &
tsan_configured=$!
xs_configure_sanitizer build/asan asan
wait $tsan_configured
cmake --build build/asan -j "$JOBS" --target xs_tests
# Builds beside the ASan suites run at the lowest priority: the suites leave a tenth of the
# processors idle while they wait on their peers, and the builds take that time, not theirs.
# Each runs in a process group of its own, so that it can be stopped as a whole.
low_build() {
  local log=$1; shift
  setsid nice -n 19 "$@" >"$log" 2>&1 &
}
# Once the run waits for them, the builds go on at normal priority (on a busy machine nice 19
# gets almost no processor). Lowering a niceness needs privileges, so each is stopped and run
# again: ninja goes on from what is built already, and a finished build has nothing to do.
stop_low_build() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
TSAN_BUILD=(cmake --build build/tsan -j "$JOBS" --target tsan_tests)
# Every benchmark compiles and links (they are not run here), so a benchmark cannot rot unseen:
# in the ASan build, against the libraries the suites already built, not in a build of its own
# that would compile every library a third time.
# Every header compiles alone too (xs_header_check): nothing the suites run needs it first.
BENCH_BUILD=(cmake --build build/asan -j "$JOBS" --target xs_benchmarks xs_header_check)
low_build build/tsan-build.log "${TSAN_BUILD[@]}"
tsan_build=$!
low_build build/bench-build.log "${BENCH_BUILD[@]}"
bench_build=$!

# A quarantine of 64 MB of freed memory per process instead of 256: use after free is still
# caught for the latest 64 MB freed, and the two hundred suites no longer fault in a quarter
# of a gigabyte each (a seventh of the suites' time on 2 cores).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:quarantine_size_mb=64:suppressions=$PWD/scripts/asan-system.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The local time zone named once: with TZ unset glibc frees and copies its zone name on every
# time conversion (under its own lock, which ThreadSanitizer cannot see). The same zone as unset.
export TZ=${TZ:-:/etc/localtime}
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-system.supp
# Leaks inside system libraries (D-Bus, fontconfig ... under a real display) only.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-system.supp
# Suites that draw in software (labelled gl: GL through llvmpipe, real windows on Xvfb) keep
# about two processors busy each where the others mostly wait on peers: each takes two of the
# "cores" this file offers (xs_test_draws in cmake/XsTesting.cmake), so only as many run
# together as the processors hold, and llvmpipe draws with two threads in each process
# (by default it starts one per processor in every one of them). At least two such suites run
# together on a small machine: they wait on their peers too.
DRAW_CORES=$JOBS
[ "$DRAW_CORES" -ge 4 ] || DRAW_CORES=4
export LP_NUM_THREADS=2
printf '{"version":{"major":1,"minor":0},"local":[{"cores":[{"id":"0","slots":%d}]}]}\n' "$DRAW_CORES" >build/resources.json
RESOURCES=$PWD/build/resources.json
status=0
asan_failed=0
tsan_failed=0
unshare --net bash -c '
  set -e
  ip link set lo up
  cd build/asan && ctest --output-on-failure -j '"$TEST_JOBS"' --resource-spec-file '"$RESOURCES"' --timeout 600 "$@"
' _ "$@" || asan_failed=1
# The rest of both builds at normal priority, side by side: nothing else runs now.
stop_low_build $tsan_build
stop_low_build $bench_build
"${BENCH_BUILD[@]}" >>build/bench-build.log 2>&1 &
bench_build=$!
if ! "${TSAN_BUILD[@]}" >>build/tsan-build.log 2>&1; then
  tail -n 60 build/tsan-build.log
  echo "the ThreadSanitizer build failed (build/tsan-build.log)"
  if [ $asan_failed -ne 0 ]; then ./scripts/failed-output.sh build/asan; fi
  exit 1
fi
unshare --net bash -c '
  set -e
  ip link set lo up
  cd build/tsan && ctest --output-on-failure -j '"$TEST_JOBS"' --resource-spec-file '"$RESOURCES"' --timeout 900 -L tsan "$@"
' _ "$@" || tsan_failed=1
if ! wait $bench_build; then
  tail -n 60 build/bench-build.log
  echo "the benchmarks or the header check do not build (build/bench-build.log)"
  status=1
fi
# Fuzz step: only when the whole suite runs (arguments select ctest subsets).
if [ $# -eq 0 ]; then
  JOBS=$JOBS XS_FUZZ_CONFIGURED=1 unshare --net bash -c 'ip link set lo up; ./scripts/fuzz.sh --all' || status=1
fi
# Last, what the failed tests printed (a long run's log is seen only in part).
if [ $asan_failed -ne 0 ]; then
  status=1
  ./scripts/failed-output.sh build/asan
fi
if [ $tsan_failed -ne 0 ]; then
  status=1
  ./scripts/failed-output.sh build/tsan
fi
exit $status
