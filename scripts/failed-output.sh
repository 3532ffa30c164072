#!/usr/bin/env bash
# Prints what each failed test of a build's last CTest run said: its failure lines and the
# end of its output. A whole run's log is long and a CI summary shows only part of it; this
# goes last, so the reason for a failure is where it is seen.
# Usage: scripts/failed-output.sh BUILD_DIR [LINES]
set -uo pipefail
dir=$1
lines=${2:-40}
failed=$dir/Testing/Temporary/LastTestsFailed.log
log=$dir/Testing/Temporary/LastTest.log
[ -s "$failed" ] && [ -f "$log" ] || exit 0
while IFS=: read -r _ name; do
  [ -n "$name" ] || continue
  echo "==== $name ($dir): what it printed"
  awk -v t="$name" '
    $0 ~ "^[0-9]+/[0-9]+ Testing: " t "$" { on = 1; next }
    on && /^<end of output>/ { exit }
    on && /^Output:/ { out = 1; next }
    on && out { print }
  ' "$log" >"$dir/Testing/Temporary/failed-$name.txt"
  # The lines that name a failure first (they may lie far from the end), each with what follows
  # it (an assertion's message: the faults a check found, what a wait saw), then the end.
  grep -n -A 12 -E "Failure$|FAILED|ERROR: |runtime error|Sanitizer|timed out|Timeout|problem: " \
    "$dir/Testing/Temporary/failed-$name.txt" | head -n 160
  echo "---- last $lines lines"
  tail -n "$lines" "$dir/Testing/Temporary/failed-$name.txt"
done <"$failed"
