#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer + UBSan) in build/asan
# and runs them. Inputs that crash are kept in build/asan/artifacts; new inputs libFuzzer
# finds go to a temporary folder, never into the seed corpora of the repository.
#
#   scripts/fuzz.sh TARGET SECONDS   one target for SECONDS
#   scripts/fuzz.sh --all [SCALE]    every registered target for its fixed number of inputs
#                                    times SCALE (default 1), each capped at 20 s: the test
#                                    command's fuzz step
#   scripts/fuzz.sh --list           the registered targets
#   scripts/fuzz.sh --env            the sanitizer options the targets run with
set -euo pipefail
cd "$(dirname "$0")/.."
# The fuzz targets live in the ASan+UBSan test build, which carries libFuzzer's coverage.
B=build/asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The system-library leak suppressions the test command uses: without them a target that
# brings up the screens stops after a few inputs on a font library's process-long caches.
case "${LSAN_OPTIONS:-}" in
  *suppressions=*) ;;
  *) export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/scripts/lsan-system.supp ;;
esac
if [ "${1:-}" = "--env" ]; then
  env | grep -E '^(ASAN|UBSAN|LSAN)_OPTIONS=' | sort
  exit 0
fi
JOBS=${JOBS:-$(nproc)}
. scripts/build-config.sh
# The test command has configured it already.
[ -n "${XS_FUZZ_CONFIGURED:-}" ] || xs_configure_sanitizer "$B" asan
LIST="$B/fuzz_targets.tsv"

if [ "${1:-}" = "--list" ]; then
  cut -f1 "$LIST"
  exit 0
fi

mkdir -p "$B/artifacts" "$B/logs"

# run NAME BIN CORPUS LIMIT...: one target with libFuzzer's own limit options.
run() {
  local name=$1 bin=$2 corpus=$3
  shift 3
  local work
  work=$(mktemp -d)
  local log="$B/logs/$name.log"
  local status=0
  "$bin" -artifact_prefix="$B/artifacts/$name-" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 "$@" \
    "$work" "$corpus" >"$log" 2>&1 || status=$?
  rm -rf "$work"
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ $status -eq 0 ]; then
    echo "fuzz $name: $execs inputs, no finding"
  else
    echo "fuzz $name: FINDING (exit $status), log $log, inputs in $B/artifacts"
    tail -n 40 "$log"
  fi
  return $status
}

# The whole-suite step uses a fixed seed, so CI replays the inputs tried here.
if [ "${1:-}" = "--all" ]; then
  scale=${2:-1}
  cmake --build "$B" -j "$JOBS" --target fuzz_targets
  # Targets run side by side, one per core; each reports into its own file.
  results=$(mktemp -d)
  while IFS=$'\t' read -r name bin corpus runs; do
    [ -n "$name" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    # Leaks are looked for once, when the target ends (LeakSanitizer at exit fails the run and
    # names the allocations), not after every input that allocated more than it freed: the
    # screens' targets spent half their time in those searches.
    ( if run "$name" "$bin" "$corpus" -seed=1 -runs=$((runs * scale)) -max_total_time=20 -detect_leaks=0 \
        >"$results/$name.out"; then
        touch "$results/$name.pass"; fi ) &
  done <"$LIST"
  wait
  cat "$results"/*.out
  passed=$(find "$results" -name '*.pass' | wc -l)
  failed=$(( $(find "$results" -name '*.out' | wc -l) - passed ))
  rm -rf "$results"
  echo "fuzz: $passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
fi

if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET SECONDS | --all [SCALE] | --list | --env" >&2
  exit 2
fi
line=$(awk -F'\t' -v t="$1" '$1 == t' "$LIST")
if [ -z "$line" ]; then
  echo "no fuzz target $1; registered: $(cut -f1 "$LIST" | tr '\n' ' ')" >&2
  exit 2
fi
cmake --build "$B" -j "$JOBS" --target "$1"
IFS=$'\t' read -r name bin corpus runs <<<"$line"
run "$name" "$bin" "$corpus" -max_total_time="$2"
