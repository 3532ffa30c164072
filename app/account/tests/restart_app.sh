#!/usr/bin/env bash
# The application twice on one data folder against the simulated cloud: the first run logs in
# on the login screen with the account the launcher fills in, the second logs in by itself
# with what the first stored (no login screen), and the password is nowhere in the settings.
# usage: restart_app.sh TESK_APP CLOUDSIM SIMDEVICE OUTDIR
set -euo pipefail
APP=$1 CLOUDSIM=$2 SIMDEVICE=$3 OUT=$4
rm -rf "$OUT"; mkdir -p "$OUT"
. "$(dirname "$0")/../../testing/sim_env.sh"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
fail=0
for run in 1 2; do
  if [ $run = 1 ]; then export TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
  else unset TESK_APP_FIRST_USER TESK_APP_FIRST_PASSWORD; fi
  status=0
  "$APP" --walk >"$OUT/app$run.out" 2>"$OUT/app$run.err" || status=$?
  [ "$status" -eq 0 ] || { echo "FAIL: run $run status $status"; print_problems "$OUT/app$run.out"; fail=1; }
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
