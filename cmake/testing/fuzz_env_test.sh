#!/usr/bin/env bash
# fuzz_env_test.sh SOURCE_DIR: a fuzz run applies the system-library leak suppressions the test
# command applies, whatever the caller's environment holds (none, or options of its own).
set -euo pipefail
src=$(realpath "$1")
supp=$src/scripts/lsan-system.supp
[ -f "$supp" ] || { echo "no $supp"; exit 1; }
fail=0
check() {
  local what=$1 out=$2
  if ! grep -qx "LSAN_OPTIONS=.*suppressions=$supp.*" <<<"$out"; then
    echo "FAIL ($what): the fuzz run's LSAN_OPTIONS do not name $supp:"; echo "$out"; fail=1
  fi
}
check "empty environment" "$(env -i PATH="$PATH" bash "$src/scripts/fuzz.sh" --env)"
out=$(env -i PATH="$PATH" LSAN_OPTIONS=verbosity=0 bash "$src/scripts/fuzz.sh" --env)
check "options of the caller" "$out"
grep -q "verbosity=0" <<<"$out" || { echo "FAIL: the caller's own LSAN_OPTIONS were dropped: $out"; fail=1; }
[ $fail -eq 0 ] && echo "fuzz runs apply $supp"
exit $fail
