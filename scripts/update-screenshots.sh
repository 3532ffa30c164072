#!/usr/bin/env bash
# Rewrites the reference pictures of the screen tests: builds the suites labelled ui in the
# ASan build and reruns them with XS_UPDATE_SCREENSHOTS=1, so every MatchesReference writes its
# picture (with the regions of its screen) instead of comparing. Then look at what changed
# (git status, and each changed picture) before committing it; a test run never writes one.
#   scripts/update-screenshots.sh                 every screen suite
#   scripts/update-screenshots.sh -R config_      the suites ctest's -R selects (any ctest argument)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-config.sh
build=build/asan
[ -f $build/build.ninja ] || xs_configure_sanitizer $build asan
# The suites are tests and programs of the same name.
mapfile -t tests < <(cd $build && ctest -N -L ui "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
mapfile -t known < <(ninja -C $build -t targets depth 1 | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p')
targets=$(printf '%s\n' "${tests[@]}" | grep -Fxf <(printf '%s\n' "${known[@]}") || true)
[ -n "$targets" ] || { echo "no screen suites selected"; exit 1; }
cmake --build $build -j "${JOBS:-$(nproc)}" --target $targets
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-system.supp
only="^($(echo $targets | tr ' ' '|'))\$"
XS_UPDATE_SCREENSHOTS=1 unshare --net bash -c '
  ip link set lo up
  cd '"$build"' && ctest -j '"${JOBS:-$(nproc)}"' --output-on-failure -R "$1"
' _ "$only"
git status --short -- '*.png'
