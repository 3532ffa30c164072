#!/usr/bin/env bash
# The application end to end: the simulated device and cloud on loopback, then tesk_app walks
# its screens (mode "walk": offscreen platform; mode "xvfb": under an X server of its own,
# without TCP). Passes when the walk reaches the device list with the simulated device, the day
# search finds its recordings, and the program ends with status 0 and its last line.
# usage: run_app.sh MODE TESK_APP CLOUDSIM SIMDEVICE OUTDIR [PUSHSIM]
set -euo pipefail
MODE=$1 APP=$2 CLOUDSIM=$3 SIMDEVICE=$4 OUT=$5 PUSHSIM=${6:-}
rm -rf "$OUT"; mkdir -p "$OUT"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
first_line() {
  for _ in $(seq 300); do
    if [ -s "$1" ]; then head -n1 "$1"; return 0; fi
    sleep 0.1
  done
  echo "no answer from $1" >&2; return 1
}
SIMDEVICE_PASSWORD=sim-pw "$SIMDEVICE" --port 0 --bind 127.0.0.1 >"$OUT/device.out" 2>&1 &
PIDS+=($!)
DEV_PORT=$(first_line "$OUT/device.out" | sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p')
CLOUDSIM_DEVICE_PASSWORD=sim-pw "$CLOUDSIM" --http-port 0 --https-port 0 --cert-dir "$OUT" \
  --device-port "$DEV_PORT" >"$OUT/cloud.out" 2>&1 &
PIDS+=($!)
LINE=$(first_line "$OUT/cloud.out")
HTTPS=$(echo "$LINE" | sed -n 's/.* https 127.0.0.1:\([0-9]*\) .*/\1/p')
CA=$(echo "$LINE" | sed -n 's/.* ca \(.*\)$/\1/p')
printf 'CaFile=%s\nScheme.MI_SERVER=https\nServer.MI_SERVER=127.0.0.1:%s\nScheme.VANTOR=https\nServer.VANTOR=127.0.0.1:%s\n' \
  "$CA" "$HTTPS" "$HTTPS" >"$OUT/cloud.conf"
export TESK_CLOUD_CONF="$OUT/cloud.conf" TESK_SHELL_HOME="$OUT/home"
if [ -n "$PUSHSIM" ]; then
  # The push stand-in sends one alarm notification to the application once it registers.
  "$PUSHSIM" 0 --notify-on-register '{"aps":{"alert":"Walk alarm"}}' </dev/null >"$OUT/push.out" 2>&1 &
  PIDS+=($!)
  PUSH_PORT=$(first_line "$OUT/push.out" | sed -n 's/^port \([0-9]*\)$/\1/p')
  printf 'PushHost=127.0.0.1\nPushPort=%s\n' "$PUSH_PORT" >"$OUT/app.conf"
  export TESK_APP_CONF="$OUT/app.conf"
fi
export TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY

if [ "$MODE" = xvfb ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb missing (scripts/setup.sh installs it)"; exit 1; }
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISP=$n; break; }
  done
  Xvfb ":$DISP" -nolisten tcp -screen 0 800x900x24 >"$OUT/xvfb.out" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISP" ] && break; sleep 0.1; done
  export DISPLAY=":$DISP"
fi

status=0
"$APP" --walk --log-screens --screenshot "$OUT/shots" >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
grep '^tesk_app:' "$OUT/app.out" || true
fail=0
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; fail=1; }
grep -q "device 127.0.0.1:$DEV_PORT \"Simulated device\"" "$OUT/app.out" || { echo "FAIL: device list without the simulated device"; fail=1; }
grep -q "live view window 1 playing" "$OUT/app.out" || { echo "FAIL: the live view did not play"; fail=1; }
# The program's own last line must be there (an SDK thread may still print after it).
grep -qx "tesk_app: ended with status 0" "$OUT/app.out" || { echo "FAIL: no last line; output ends: $(tail -n1 "$OUT/app.out")"; fail=1; }
if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app.err"; then
  echo "FAIL: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app.err" | head -60; fail=1
fi
grep -q "day search 127.0.0.1:$DEV_PORT channel 0: [1-9][0-9]* minute(s) recorded" "$OUT/app.out" || { echo "FAIL: no recordings found by the day search"; fail=1; }
grep -q "screen device list, .* row(s) with channels" "$OUT/app.out" || { echo "FAIL: no device unfolded"; fail=1; }
grep -q "screen device edit form" "$OUT/app.out" || { echo "FAIL: no device edit form"; fail=1; }
if [ -n "$PUSHSIM" ]; then
  grep -q 'push token \*\*\*, banner "Walk alarm"' "$OUT/app.out" || { echo "FAIL: no push token or banner"; fail=1; }
fi
[ -s "$OUT/shots/03-devicelist.png" ] || { echo "FAIL: no device-list picture"; fail=1; }
exit $fail
