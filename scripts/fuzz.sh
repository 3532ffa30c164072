#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer + UBSan) in build/fuzz
# and runs them. Inputs that crash are kept in build/fuzz/artifacts; new inputs libFuzzer
# finds go to a temporary folder, never into the seed corpora of the repository.
#
#   scripts/fuzz.sh TARGET SECONDS   one target for SECONDS
#   scripts/fuzz.sh --all [SCALE]    every registered target for its fixed number of inputs
#                                    times SCALE (default 1), each capped at 20 s: the test
#                                    command's fuzz step
#   scripts/fuzz.sh --list           the registered targets
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/fuzz
JOBS=${JOBS:-$(nproc)}
# A fresh clone elsewhere on the same machine reuses this build's objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# -O1 with line tables: quick to build, fast enough to fuzz, readable stacks.
cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DXS_SANITIZE=asan -DXS_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
LIST="$B/fuzz_targets.tsv"

if [ "${1:-}" = "--list" ]; then
  cut -f1 "$LIST"
  exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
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
  passed=0
  failed=0
  while IFS=$'\t' read -r name bin corpus runs; do
    [ -n "$name" ] || continue
    if run "$name" "$bin" "$corpus" -seed=1 -runs=$((runs * scale)) -max_total_time=20; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done <"$LIST"
  echo "fuzz: $passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
fi

if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET SECONDS | --all [SCALE] | --list" >&2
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
