#!/usr/bin/env bash
# Sets up, builds and runs the application (tesk_app). By default the simulated cloud and a
# simulated device start on loopback first; the cloud account ("demo") lists the device, and
# the login screen is filled in for that account the first time (then it logs in by itself).
# Without a display the application runs off screen, walks its screens, prints what it did
# and ends; --screenshot DIR saves a picture of each screen.
#
#   ./scripts/run.sh [--screenshot DIR] [--verbose]
#   ./scripts/run.sh --host H [--port P] [--user U]   # a real device in the local device list;
#                                                      # password from TESK_DEVICE_PASSWORD or a prompt
#   ./scripts/run.sh --live [options]                  # the live-video program (see --live --help)
#   ./scripts/run.sh --remote-playback first|DEVICE    # debug entries: remote playback of a device,
#   ./scripts/run.sh --cloud-playback 0123456789abcdef # cloud playback (the demo device's stored day),
#   ./scripts/run.sh --cloud-videos                    # the cloud video list
# The runtime benchmark: ./build/release/bench/runtime/bench_runtime
set -euo pipefail
# A device password given in the environment leaves it before anything else runs: this shell
# starts itself again without it (the kernel shows a process's first environment for its whole
# life), carrying it in a pipe, so neither the launcher, the set-up and build steps nor the
# simulated peers ever have it in their environment.
if [ -n "${TESK_DEVICE_PASSWORD+x}" ]; then
  pw=$TESK_DEVICE_PASSWORD
  unset TESK_DEVICE_PASSWORD
  exec 3< <(printf '%s' "$pw")
  unset pw
  export TESK_RUN_PASSWORD_FD=3
  exec "$BASH" "$0" "$@"
fi
# The password, when one was given, stays in this shell's memory only (no variable of it is
# exported) until the program that logs in reads it from a pipe of its own (NAME_FD, see
# TeskSDK/include/TeskSDK/TeskEnvSecret.h).
DEVICE_PW=""
HAVE_PW=0
if [ "${TESK_RUN_PASSWORD_FD:-}" = 3 ]; then
  IFS= read -r -d '' DEVICE_PW <&3 || true
  exec 3<&-
  HAVE_PW=1
fi
unset TESK_RUN_PASSWORD_FD
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so a fresh clone anywhere reuses cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Set-up and build report on standard error: standard output is the program's own lines.
./scripts/setup.sh >&2
. scripts/build-config.sh
# Started twice at once (in one checkout), the second start waits here until the first one's
# configuration and build are done, then finds them done: no two configure one build folder
# at once, and none starts a program while another relinks it.
mkdir -p build/release
exec 9>build/release/.run-build.lock
flock 9
xs_configure_release

if [ "${1:-}" = "--live" ]; then
  shift
  cmake --build build/release -j "$(nproc)" --target tesk_demo bench_runtime >&2
  exec 9>&-
  if [ "$HAVE_PW" = 1 ]; then
    export TESK_DEVICE_PASSWORD_FD=3
    exec ./build/release/TeskSDK/demo/tesk_demo "$@" 3< <(printf '%s' "$DEVICE_PW")
  fi
  exec ./build/release/TeskSDK/demo/tesk_demo "$@"
fi

cmake --build build/release -j "$(nproc)" --target tesk_app cloudsim_run simdevice_run pushsim_run bench_runtime >&2
exec 9>&-
BIN=build/release
APP_ARGS=()
HOST=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) HOST="$2"; APP_ARGS+=("$1" "$2"); shift 2 ;;
    --port|--user|--screenshot|--quit-after) APP_ARGS+=("$1" "$2"); shift 2 ;;
    *) APP_ARGS+=("$1"); shift ;;
  esac
done

RUN_DIR=$(mktemp -d /tmp/tesk-run.XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT

# The first line a peer prints; fails when it does not come within 30 s.
first_line() {
  local file=$1 i
  for i in $(seq 300); do
    if [ -s "$file" ]; then head -n1 "$file"; return 0; fi
    sleep 0.1
  done
  echo "run.sh: no answer from a simulated peer ($file)" >&2
  return 1
}

if [ -n "$HOST" ]; then
  if [ "$HAVE_PW" = 0 ]; then
    if ! read -r -s -p "Password of the device at $HOST: " DEVICE_PW; then
      echo "run.sh: no password for the device at $HOST: set TESK_DEVICE_PASSWORD or type it at the prompt" >&2
      exit 2
    fi
    echo
    HAVE_PW=1
  fi
else
  # A fresh random device password for this run, handed over only through the environment.
  # 14 hex digits: the device record keeps at most 15 bytes of a password.
  SIM_PW=$(head -c 7 /dev/urandom | od -An -tx1 | tr -d ' \n')
  # TESK_SIM_FISHEYE=1 (a 360-degree lens) or 3 (180 degrees) makes the device a fisheye camera.
  # Four channels; it announces video analysis and wireless alarms (two peripherals paired)
  # and raises a motion alarm now and then.
  SIMDEVICE_PASSWORD=$SIM_PW "$BIN/tools/simdevice/simdevice" --port 0 --bind 127.0.0.1 \
    --channels 4 --analysis --wireless --alarm-every 30 \
    ${TESK_SIM_FISHEYE:+--fisheye "$TESK_SIM_FISHEYE"} >"$RUN_DIR/device.out" 2>&1 &
  PIDS+=($!)
  # The walk drops the device's links once (SIGUSR1) to show a lost device.
  export TESK_SIM_DEVICE_PID=$!
  DEV_LINE=$(first_line "$RUN_DIR/device.out")
  DEV_PORT=$(echo "$DEV_LINE" | sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p')
  # The cloud keeps alarm messages with pictures for the demo device and adds one a minute.
  CLOUDSIM_DEVICE_PASSWORD=$SIM_PW "$BIN/tools/cloudsim/cloudsim" --http-port 0 --https-port 0 \
    --cert-dir "$RUN_DIR" --device-port "$DEV_PORT" --alarm-every 60 >"$RUN_DIR/cloud.out" 2>&1 &
  PIDS+=($!)
  CLOUD_LINE=$(first_line "$RUN_DIR/cloud.out")
  HTTPS=$(echo "$CLOUD_LINE" | sed -n 's/.* https 127.0.0.1:\([0-9]*\) .*/\1/p')
  CA=$(echo "$CLOUD_LINE" | sed -n 's/.* ca \(.*\)$/\1/p')
  echo "run.sh: simulated device on 127.0.0.1:$DEV_PORT, simulated cloud on https 127.0.0.1:$HTTPS" >&2
  echo "run.sh: verification codes the simulated cloud sends (registration, reset, binding): $RUN_DIR/cloud.out" >&2
  cat >"$RUN_DIR/cloud.conf" <<CONF
CaFile=$CA
Scheme.MI_SERVER=https
Server.MI_SERVER=127.0.0.1:$HTTPS
Scheme.VANTOR=https
Server.VANTOR=127.0.0.1:$HTTPS
CONF
  # Cloud storage, when the simulated cloud serves it (its second line).
  CSS=$(sed -n 's/^cloudsim css 127.0.0.1:\([0-9]*\) .*/\1/p' "$RUN_DIR/cloud.out" | head -n1)
  if [ -n "$CSS" ]; then echo "Server.CSS_SERVER=127.0.0.1:$CSS" >>"$RUN_DIR/cloud.conf"; fi
  # The alarm push service and its picture server (the cloud's third line).
  PUSH_LINE=$(sed -n 's/^cloudsim push 127.0.0.1:\([0-9]*\) pic 127.0.0.1:\([0-9]*\)$/\1 \2/p' "$RUN_DIR/cloud.out" | head -n1)
  if [ -n "$PUSH_LINE" ]; then
    printf 'Port.Push=%s\nPort.AlarmPicture=%s\nCloud.PushDomain=127.0.0.1\nCloud.AlarmPicDomain=127.0.0.1\n' \
      ${PUSH_LINE% *} ${PUSH_LINE#* } >>"$RUN_DIR/cloud.conf"
  fi
  export TESK_CLOUD_CONF="$RUN_DIR/cloud.conf"
  # The phone's push service stand-in: it hands the application its token and delivers one
  # alarm notification (the in-app banner) once the application registers.
  "$BIN/tools/pushsim/pushsim_run" 0 --notify-on-register '{"aps":{"alert":"Motion detected: Simulated device"}}' \
    </dev/null >"$RUN_DIR/push.out" 2>&1 &
  PIDS+=($!)
  PUSHSIM_PORT=$(first_line "$RUN_DIR/push.out" | sed -n 's/^port \([0-9]*\)$/\1/p')
  printf 'PushHost=127.0.0.1\nPushPort=%s\n' "$PUSHSIM_PORT" >"$RUN_DIR/app.conf"
  export TESK_APP_CONF="$RUN_DIR/app.conf"
  export TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
fi

# Not exec: the peers are stopped when the application ends.
status=0
if [ "$HAVE_PW" = 1 ]; then
  TESK_DEVICE_PASSWORD_FD=3 "$BIN/app/main/tesk_app" ${APP_ARGS[@]+"${APP_ARGS[@]}"} \
    3< <(printf '%s' "$DEVICE_PW") || status=$?
else
  "$BIN/app/main/tesk_app" ${APP_ARGS[@]+"${APP_ARGS[@]}"} || status=$?
fi
exit $status
