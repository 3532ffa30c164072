#!/usr/bin/env bash
# The remote and cloud playback screens in the running application: the simulated device and
# cloud on loopback, tesk_app opened on the debug entry of one mode with --playback-check
# (the day plays, pauses, resumes with pictures after it, seeks to another recorded second and
# its pictures come, a snapshot is listed in picture.plist, then it ends).
# (mode cloudlist: the cloud video list's device header, its channel row, then as cloud;
# mode analysis: the rule list reads the channel, the editor shows the live picture, an area
# rule is saved; mode device_media_gone: the device closes the playback's media link 2 s into it
# (while the check holds the screen paused) and serves no stream again, keeping its command
# link: the check ends 2 and says which step had no picture after it).
# usage: remote_app.sh MODE(device|cloud|cloudlist|analysis|device_media_gone) TESK_APP CLOUDSIM SIMDEVICE OUTDIR
set -euo pipefail
MODE=$1 APP=$2 CLOUDSIM=$3 SIMDEVICE=$4 OUT=$5
rm -rf "$OUT"; mkdir -p "$OUT/shots"
# Recordings long enough for the check's steps however slowly the machine runs them: it pauses,
# resumes and seeks where the play stands, and a day of a few seconds could play to its end
# between two steps (its resume then has nothing to show).
SIMDEVICE_ARGS="--channels 4 --recording-seconds 60"
CLOUDSIM_ARGS="--stored-seconds 120"
# The media link goes while the check has the screen paused (or before its first picture).
[ "$MODE" = device_media_gone ] && SIMDEVICE_ARGS="--channels 4 --recording-seconds 60 --real-time --close-media-after 2 --media-down 600"
. "$(dirname "$0")/../../../testing/sim_env.sh"
export TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
if [ "$MODE" = cloud ]; then
  grep -q "^Server.CSS_SERVER=" "$OUT/cloud.conf" || { echo "FAIL: the simulated cloud serves no storage"; exit 1; }
  ENTRY=(--cloud-playback 0123456789abcdef)
elif [ "$MODE" = cloudlist ]; then
  ENTRY=(--cloud-videos)
elif [ "$MODE" = analysis ]; then
  ENTRY=(--analysis-rules "127.0.0.1:$DEV_PORT")
else
  ENTRY=(--remote-playback "127.0.0.1:$DEV_PORT")
fi
status=0
# The check ends itself; the bound only ends a run that hangs (raised like every deadline).
"$APP" "${ENTRY[@]}" --playback-check --screenshot "$OUT/shots" --quit-after "$(xs_deadline_ms 60000)" >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
grep '^remote playback:' "$OUT/app.out" || true
fail=0
if [ "$MODE" = device_media_gone ]; then
  # A check that proves nothing by what the screen stops showing: no picture, no success.
  [ "$status" -eq 2 ] || { echo "FAIL: status $status, not 2, though no picture came after the media link went"; fail=1; }
  grep -q "remote playback: .*no picture came" "$OUT/app.out" || { echo "FAIL: no words of the step without pictures"; fail=1; }
  grep -q "remote playback: check done, [1-9][0-9]* problem(s)" "$OUT/app.out" || { echo "FAIL: no problem counted"; fail=1; }
elif [ "$status" -ne 0 ]; then
  echo "FAIL: status $status"; print_problems "$OUT/app.out"; fail=1
fi
if [ "$MODE" = device_media_gone ]; then
  :
elif [ "$MODE" = analysis ]; then
  for step in "analysis rules read" "rule editor shows the live picture" "area rule saved"; do
    grep -q "remote playback: $step" "$OUT/app.out" || { echo "FAIL: missing \"$step\""; fail=1; }
  done
else
  if [ "$MODE" = cloudlist ]; then
    grep -q "remote playback: cloud video list: [1-9][0-9]* channel row(s)" "$OUT/app.out" || { echo "FAIL: no channel rows"; fail=1; }
  fi
  grep -q "remote playback: [1-9][0-9]* s recorded that day, playing" "$OUT/app.out" || { echo "FAIL: the day did not play"; fail=1; }
  grep -q "remote playback: paused" "$OUT/app.out" || { echo "FAIL: no pause"; fail=1; }
  grep -q "remote playback: resumed: pictures again" "$OUT/app.out" || { echo "FAIL: no picture after the resume"; fail=1; }
  grep -q "remote playback: sought to .*: pictures from" "$OUT/app.out" || { echo "FAIL: the second sought never came"; fail=1; }
  grep -q "remote playback: snapshot listed in picture.plist" "$OUT/app.out" || { echo "FAIL: no snapshot"; fail=1; }
fi
if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app.err"; then
  echo "FAIL: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app.err" | head -60; fail=1
fi
exit $fail
