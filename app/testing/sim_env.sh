# Sourced by the application's end-to-end scripts: starts the simulated device and the
# simulated cloud on loopback (ports chosen by the system) and points the application at them.
# In: SIMDEVICE, CLOUDSIM (programs), OUT (an empty folder), SIMDEVICE_ARGS and CLOUDSIM_ARGS
# (optional). Out: DEV_PORT, TESK_CLOUD_CONF,
# TESK_SHELL_HOME, TESK_SIM_DEVICE_PID; both peers end with the script.
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/deadline.sh"
# What the application said went wrong in a failed run: every "problem:" line of each output
# file, or its last lines when it named none.
print_problems() {
  local f
  for f in "$@"; do
    if grep -q "problem:" "$f" 2>/dev/null; then
      echo "problems in $(basename "$f"):"; grep "problem:" "$f"
    else
      echo "no problem: line in $(basename "$f"); it ends:"; tail -n 5 "$f" 2>/dev/null
    fi
  done
}
# The first whole line a peer (the latest started) writes to the file $1.
has_line() { [ "$(head -n1 "$1" 2>/dev/null | wc -l)" -ge 1 ]; }
first_line() {
  if xs_wait_until 30 "the first line of $1" has_line "$1"; then head -n1 "$1"; return 0; fi
  local state="still running"
  kill -0 "${PIDS[-1]}" 2>/dev/null || state="ended"
  echo "no answer in $1: the program has $state, it wrote: \"$(head -c 300 "$1" 2>/dev/null)\"" >&2
  return 1
}
SIMDEVICE_PASSWORD=sim-pw "$SIMDEVICE" --port 0 --bind 127.0.0.1 ${SIMDEVICE_ARGS:-} >"$OUT/device.out" 2>&1 &
PIDS+=($!)
# The application's walk drops the device's links once (SIGUSR1) to show a lost device.
export TESK_SIM_DEVICE_PID=$!
DEV_PORT=$(first_line "$OUT/device.out" | sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p')
CLOUDSIM_DEVICE_PASSWORD=sim-pw "$CLOUDSIM" --http-port 0 --https-port 0 --cert-dir "$OUT" \
  --device-port "$DEV_PORT" ${CLOUDSIM_ARGS:-} >"$OUT/cloud.out" 2>&1 &
PIDS+=($!)
LINE=$(first_line "$OUT/cloud.out")
HTTPS=$(echo "$LINE" | sed -n 's/.* https 127.0.0.1:\([0-9]*\) .*/\1/p')
CA=$(echo "$LINE" | sed -n 's/.* ca \(.*\)$/\1/p')
printf 'CaFile=%s\nScheme.MI_SERVER=https\nServer.MI_SERVER=127.0.0.1:%s\nScheme.VANTOR=https\nServer.VANTOR=127.0.0.1:%s\n' \
  "$CA" "$HTTPS" "$HTTPS" >"$OUT/cloud.conf"
# Cloud storage, when the simulated cloud serves it (its second line).
CSS=$(sed -n 's/^cloudsim css 127.0.0.1:\([0-9]*\) .*/\1/p' "$OUT/cloud.out" | head -n1)
if [ -n "$CSS" ]; then printf 'Server.CSS_SERVER=127.0.0.1:%s\n' "$CSS" >>"$OUT/cloud.conf"; fi
# The alarm push service and its picture server (the cloud's third line).
PUSH_LINE=$(sed -n 's/^cloudsim push 127.0.0.1:\([0-9]*\) pic 127.0.0.1:\([0-9]*\)$/\1 \2/p' "$OUT/cloud.out" | head -n1)
if [ -n "$PUSH_LINE" ]; then
  printf 'Port.Push=%s\nPort.AlarmPicture=%s\nCloud.PushDomain=127.0.0.1\nCloud.AlarmPicDomain=127.0.0.1\n' \
    "${PUSH_LINE% *}" "${PUSH_LINE#* }" >>"$OUT/cloud.conf"
fi
export TESK_CLOUD_CONF="$OUT/cloud.conf" TESK_SHELL_HOME="$OUT/home"
# The user's own Secret Service stays out of the tests: the application keeps passwords in one
# only on the bus with-keyring.sh makes for the test; elsewhere it finds no session bus.
if [ "${TESK_TEST_KEYRING:-}" != 1 ]; then
  unset DBUS_SESSION_BUS_ADDRESS
  export XDG_RUNTIME_DIR="$OUT/run"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
