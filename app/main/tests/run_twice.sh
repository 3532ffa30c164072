#!/usr/bin/env bash
# Two starts of the launcher (scripts/run.sh) at once in one checkout, as a user who starts the
# application twice: both end 0, in each of three rounds. The checkout is a copy whose steps
# are stand-ins that behave as the real ones do when two run at once unguarded: the
# configuration replaces the test links by removing them first (two at once failed with
# "File exists"), and the build relinks the program when it is out of date, leaving it
# unfinished and not executable for a while (a start then ended 126, "Permission denied").
# usage: run_twice.sh RUN_SH OUTDIR
set -euo pipefail
RUN_SH=$1 OUT=$2
rm -rf "$OUT"; mkdir -p "$OUT"
fail=0
for round in 1 2 3; do
  TREE=$OUT/tree$round
  mkdir -p "$TREE/scripts" "$TREE/bin" "$TREE/build/release/app/main"
  cp "$RUN_SH" "$TREE/scripts/run.sh"
  printf '#!/usr/bin/env bash\n' >"$TREE/scripts/setup.sh"
  cat >"$TREE/scripts/build-config.sh" <<'CONF'
xs_configure_release() {
  if [ -L build/release/xs-src ]; then rm build/release/xs-src; sleep 0.2; fi
  ln -s .. build/release/xs-src
}
CONF
  # The build: out of date until one build has finished; the relink takes a second.
  cat >"$TREE/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
set -e
app=build/release/app/main/tesk_app
[ -e build/release/linked ] && exit 0
rm -f "$app"
printf '#!/bin/sh\necho "program started"\n' >"$app"
sleep 1
chmod +x "$app"
touch build/release/linked
CMAKE
  chmod +x "$TREE/scripts/setup.sh" "$TREE/bin/cmake" "$TREE/scripts/run.sh"
  pids=()
  for i in 1 2; do
    PATH="$TREE/bin:$PATH" TESK_DEVICE_PASSWORD=pw "$TREE/scripts/run.sh" --host 127.0.0.1 --port 1 --user admin \
      >"$OUT/run$round.$i.out" 2>&1 </dev/null & pids+=($!)
  done
  for i in 1 2; do
    status=0
    wait "${pids[$((i - 1))]}" || status=$?
    if [ "$status" != 0 ] || ! grep -q "program started" "$OUT/run$round.$i.out"; then
      echo "FAIL: round $round, start $i ended $status:"; cat "$OUT/run$round.$i.out"; fail=1
    fi
  done
done
[ "$fail" = 0 ] && echo "PASS: three rounds of two starts at once, each ended 0"
exit $fail
