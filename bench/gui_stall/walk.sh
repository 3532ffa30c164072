#!/usr/bin/env bash
# One walk of the application for bench_walk_stall: the simulated device, cloud and push
# service on loopback (as the application's end-to-end run starts them), then tesk_app --walk
# without pictures (saving them is the walk's own work, not the application's). The stall
# probe's file is named by TESK_STALL_REPORT, which the application reads.
# usage: walk.sh TESK_APP CLOUDSIM SIMDEVICE PUSHSIM OUTDIR
set -euo pipefail
APP=$1 CLOUDSIM=$2 SIMDEVICE=$3 PUSHSIM=$4 OUT=$5
rm -rf "$OUT"; mkdir -p "$OUT"
SIMDEVICE_ARGS="--channels 4 --analysis --wireless"
. "$(dirname "$0")/../../app/testing/sim_env.sh"
"$PUSHSIM" 0 --notify-on-register '{"aps":{"alert":"Walk alarm"}}' </dev/null >"$OUT/push.out" 2>&1 &
PIDS+=($!)
PUSH_PORT=$(first_line "$OUT/push.out" | sed -n 's/^port \([0-9]*\)$/\1/p')
printf 'PushHost=127.0.0.1\nPushPort=%s\n' "$PUSH_PORT" >"$OUT/app.conf"
export TESK_APP_CONF="$OUT/app.conf" TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
status=0
"$APP" --walk --log-screens >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
exit $status
