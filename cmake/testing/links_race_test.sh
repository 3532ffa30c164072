#!/usr/bin/env bash
# links_race_test.sh LINKS_CMAKE: eight configurations of one build folder making the test
# links at the same moment (two starts of the main job at once), in twenty rounds, some over
# links to another place: every one ends 0 and the links point where the last asked.
set -euo pipefail
links=$(realpath "$1")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/src" "$t/other" "$t/bin"
cat >"$t/make.cmake" <<CMAKE
include($links)
xs_make_link(\${ORIGINAL} $t/bin/xs-src)
xs_make_link(\${ORIGINAL} $t/bin/xs-bin)
CMAKE
for round in $(seq 20); do
  # Every other round starts from links that point elsewhere (an earlier clone's).
  if [ $((round % 2)) = 0 ]; then ln -sfn "$t/other" "$t/bin/xs-src"; ln -sfn "$t/other" "$t/bin/xs-bin"; fi
  pids=()
  for i in $(seq 8); do
    cmake -DORIGINAL="$t/src" -P "$t/make.cmake" >"$t/out.$i" 2>&1 & pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "FAIL: round $round, configuration $((i + 1)) failed:"; cat "$t/out.$((i + 1))"; exit 1
    fi
  done
  for l in xs-src xs-bin; do
    [ "$(readlink "$t/bin/$l")" = "$t/src" ] || { echo "FAIL: round $round: $l -> $(readlink "$t/bin/$l")"; exit 1; }
  done
  rm -f "$t/bin/xs-src" "$t/bin/xs-bin"
done
echo "PASS: 20 rounds of 8 configurations at once"
