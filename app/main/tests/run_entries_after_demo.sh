#!/usr/bin/env bash
# Every entry of the command line that opens one screen in place of the walk (--open-local with
# an MP4, --open-album, --remote-playback, --cloud-playback, --cloud-videos, --analysis-rules),
# off screen, in a home where an earlier demo run kept its cloud account: each start then logs
# in by itself, and that login's answer must leave the entry's screen standing. Each run ends by
# itself with status 0 and its report, after its automatic login was sent and answered.
#
# The demo runs once (ENTRY "demo": the home it leaves is kept in OUTDIR/demo-home); each entry
# then runs in a copy of that home against simulated peers of its own (ENTRY one of the names
# below), so the entries run side by side.
# usage: run_entries_after_demo.sh TESK_APP CLOUDSIM SIMDEVICE OUTDIR ENTRY
set -euo pipefail
APP=$1 CLOUDSIM=$2 SIMDEVICE=$3 DIR=$4 ENTRY=$5
DEMO_HOME=$DIR/demo-home
OUT=$DIR/$ENTRY
rm -rf "$OUT"; mkdir -p "$OUT"
# Recordings long enough for the playback checks' steps on a slow machine (remote_app.sh).
SIMDEVICE_ARGS="--channels 4 --analysis --wireless --recording-seconds 60"
CLOUDSIM_ARGS="--stored-seconds 120"
. "$(dirname "$0")/../../testing/sim_env.sh"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY

if [ "$ENTRY" = demo ]; then
  # The demo: it logs in to the cloud account with the filled-in login screen and keeps the
  # account for its next start. Once the account's list is shown and the login kept, it ends.
  rm -rf "$DEMO_HOME"
  TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password "$APP" --walk >"$OUT/demo.out" 2>"$OUT/demo.err" &
  demo=$!
  kept() { grep -q "screen device list, [1-9]" "$OUT/demo.out" && [ -s "$TESK_SHELL_HOME/Library/credentials.plist" ]; }
  kept_or_gone() { kept || ! kill -0 $demo 2>/dev/null; }
  xs_wait_until 120 "the demo's login" kept_or_gone || true
  kept || { echo "FAIL: the demo did not log in"; print_problems "$OUT/demo.out"; exit 1; }
  kill $demo 2>/dev/null || true
  wait $demo 2>/dev/null || true
  # Whole or not at all: an entry never copies a home half written.
  cp -a "$TESK_SHELL_HOME" "$DEMO_HOME.part"
  mv "$DEMO_HOME.part" "$DEMO_HOME"
  echo PASS
  exit 0
fi

[ -d "$DEMO_HOME" ] || { echo "FAIL: no home of the demo in $DEMO_HOME (its run comes first)"; exit 1; }
rm -rf "$TESK_SHELL_HOME"
cp -a "$DEMO_HOME" "$TESK_SHELL_HOME"

# name | arguments | the line of its report that says the screen did what it should
entries=(
  "open-local|--open-local $OUT/clip.mp4|^tesk_app: local movie player at [0-9:]* of 00:00:04$"
  "open-album|--open-album|^tesk_app: screen local album with [0-9]* snapshots$"
  "remote-playback|--remote-playback first|^remote playback: check done, 0 problem(s)$"
  "cloud-playback|--cloud-playback 0123456789abcdef|^remote playback: check done, 0 problem(s)$"
  "cloud-videos|--cloud-videos|^remote playback: check done, 0 problem(s)$"
  "analysis-rules|--analysis-rules first|^remote playback: analysis check done, 0 problem(s)$"
)
found=
for e in "${entries[@]}"; do
  IFS='|' read -r name args report <<<"$e"
  [ "$name" = "$ENTRY" ] && { found=1; break; }
done
[ -n "$found" ] || { echo "FAIL: no entry named $ENTRY"; exit 1; }
if [ "$name" = open-local ]; then
  ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x176:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p "$OUT/clip.mp4"
fi

bound=$(xs_deadline_ms 60000 | awk '{ printf "%d", $1 / 1000 }')
fail=0
status=0
# shellcheck disable=SC2086
timeout -s KILL "$bound" "$APP" $args >"$OUT/$name.out" 2>"$OUT/$name.err" || status=$?
echo "$name: status $status: $(grep -v '^tesk_app: sdk\|^$' "$OUT/$name.out" | tail -n1)"
grep '^remote playback:' "$OUT/$name.out" || true
if [ "$status" = 137 ]; then
  echo "FAIL: $name did not end within $bound s"; tail -n3 "$OUT/$name.out"; exit 1
fi
[ "$status" = 0 ] || { echo "FAIL: $name ended with status $status"; fail=1; }
grep -q "$report" "$OUT/$name.out" || { echo "FAIL: $name did not report \"$report\""; fail=1; }
# The kept account logged in by itself, and its answer came before the run ended.
grep -q "^tesk_app: sdk TESK_SysLoginGetDevList" "$OUT/$name.out" ||
  { echo "FAIL: $name did not log in with the kept account"; fail=1; }
grep -q "^tesk_app: result 5000 [1-9]" "$OUT/$name.out" || { echo "FAIL: $name ended before the login's answer"; fail=1; }
grep -qx "tesk_app: ended with status $status" "$OUT/$name.out" || { echo "FAIL: $name has no last line"; fail=1; }
if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/$name.err"; then
  echo "FAIL: sanitizer report in $name"; grep -A30 "Sanitizer\|runtime error:" "$OUT/$name.err" | head -40; fail=1
fi
[ "$fail" = 0 ] && echo PASS
exit $fail
