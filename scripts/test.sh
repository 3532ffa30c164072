#!/usr/bin/env bash
# Sets up, builds and runs every test: an AddressSanitizer+UBSan build runs all suites,
# a ThreadSanitizer build runs the threaded ones again, and a clang build runs every fuzz
# target under libFuzzer for a fixed number of inputs. Tests run inside a network
# namespace that has only loopback. Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so a fresh clone anywhere reuses cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
./scripts/setup.sh
JOBS=$(nproc)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXS_SANITIZE=asan >/dev/null
cmake --build build/asan -j "$JOBS"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXS_SANITIZE=tsan >/dev/null
cmake --build build/tsan -j "$JOBS" --target tsan_tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Leaks inside system libraries (D-Bus, fontconfig ... under a real display) only.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-system.supp
status=0
unshare --net bash -c '
  set -e
  ip link set lo up
  cd build/asan && ctest --output-on-failure -j '"$JOBS"' --timeout 600 "$@"
' _ "$@" || status=1
unshare --net bash -c '
  set -e
  ip link set lo up
  cd build/tsan && ctest --output-on-failure -j '"$JOBS"' --timeout 900 -L tsan "$@"
' _ "$@" || status=1
# Fuzz step: only when the whole suite runs (arguments select ctest subsets).
if [ $# -eq 0 ]; then
  JOBS=$JOBS unshare --net bash -c 'ip link set lo up; ./scripts/fuzz.sh --all' || status=1
fi
exit $status
