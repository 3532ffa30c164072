#!/usr/bin/env bash
# The application twice on one data folder against the simulated cloud: the first run logs in
# on the login screen with the account the launcher fills in, the second logs in by itself
# with what the first stored (no login screen), and the password is nowhere in the settings.
# usage: restart_app.sh TESK_APP CLOUDSIM SIMDEVICE OUTDIR
set -euo pipefail
APP=$1 CLOUDSIM=$2 SIMDEVICE=$3 OUT=$4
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
export TESK_CLOUD_CONF="$OUT/cloud.conf" TESK_SHELL_HOME="$OUT/home" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
fail=0
for run in 1 2; do
  if [ $run = 1 ]; then export TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
  else unset TESK_APP_FIRST_USER TESK_APP_FIRST_PASSWORD; fi
  status=0
  "$APP" --walk >"$OUT/app$run.out" 2>"$OUT/app$run.err" || status=$?
  [ "$status" -eq 0 ] || { echo "FAIL: run $run status $status"; tail -5 "$OUT/app$run.out"; fail=1; }
  grep -q "device 127.0.0.1:$DEV_PORT \"Simulated device\"" "$OUT/app$run.out" || { echo "FAIL: run $run without the device"; fail=1; }
  if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app$run.err"; then
    echo "FAIL: run $run sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app$run.err" | head -40; fail=1
  fi
done
grep -q "^tesk_app: press login" "$OUT/app1.out" || { echo "FAIL: the first run did not log in on the login screen"; fail=1; }
grep -q "UserLoginViewController presented" "$OUT/app2.out" && { echo "FAIL: the second run showed the login screen"; fail=1; }
grep -q "^tesk_app: sdk TESK_SysLoginGetDevList .* demo \*\*\* 0" "$OUT/app2.out" || { echo "FAIL: no automatic login in the second run"; fail=1; }
if grep -rq "demo-password" "$OUT/home" "$OUT/app1.out" "$OUT/app2.out"; then
  echo "FAIL: the password in the clear:"; grep -rl "demo-password" "$OUT/home" "$OUT"/app*.out; fail=1
fi
[ $fail = 0 ] && echo "restart: automatic login with the stored account"
exit $fail
