#!/usr/bin/env bash
# --open-local with an ordinary recording, a plain H.264 MP4 as the live view records one, off
# screen: it plays in the movie player, which knows its length (the fisheye player showed no
# picture, "00:00 of 00:00" and no words).
# usage: run_open_local.sh TESK_APP OUTDIR
set -euo pipefail
APP=$1 OUT=$2
rm -rf "$OUT"; mkdir -p "$OUT/home" "$OUT/run"
chmod 700 "$OUT/run"
# Without a display (none of these set) it ends by itself after its report.
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$OUT/run XDG_CONFIG_HOME=$OUT/config TESK_SHELL_HOME=$OUT/home
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x176:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p "$OUT/clip.mp4"
status=0
"$APP" --open-local "$OUT/clip.mp4" --screenshot "$OUT" >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
fail=0
[ "$status" -eq 0 ] || { echo "FAIL: ended with $status: $(head -c 400 "$OUT/app.out")"; fail=1; }
grep -q "^tesk_app: local movie player at [0-9][0-9]:[0-9][0-9]:[0-9][0-9] of 00:00:04$" "$OUT/app.out" ||
  { echo "FAIL: the recording did not open in the movie player with its length: $(grep "local" "$OUT/app.out" | head -3)"; fail=1; }
[ -s "$OUT/movie-player.png" ] || { echo "FAIL: no picture of the movie player"; fail=1; }
if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app.err"; then
  echo "FAIL: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app.err" | head -40; fail=1
fi
[ "$fail" = 0 ] && echo PASS
exit $fail
