#!/usr/bin/env bash
# The launcher (scripts/run.sh) with a device password in TESK_DEVICE_PASSWORD, against the
# simulated device. run.sh runs from a copy of the checkout whose set-up and build steps are
# stand-ins that note their environment, and whose release programs are this build's.
# Mode "app": while the application plays the device's video, no process of the run (the
# launcher, its children, the application) shows the password in /proc/<pid>/environ, and no
# set-up or build step got it in its environment or an open descriptor.
# Mode "live": the live-video program (--live --host) gets the password the same way; while it
# plays, its environment has none; killed with SIGKILL, it leaves no file that holds it.
# usage: run_launcher.sh MODE RUN_SH TESK_APP TESK_DEMO SIMDEVICE OUTDIR
set -euo pipefail
MODE=$1 RUN_SH=$2 APP=$3 DEMO=$4 SIMDEVICE=$5 OUT=$6
rm -rf "$OUT"; mkdir -p "$OUT"
. "$(dirname "$0")/../../testing/deadline.sh"
# At most 15 bytes: what the device record keeps of a password.
PW="lpw$RANDOM$RANDOM"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# The copy of the checkout: run.sh itself, stand-ins for the steps before the program.
TREE=$OUT/tree LOG=$OUT/steps
mkdir -p "$TREE/scripts" "$TREE/bin" "$LOG" "$TREE/build/release/app/main" "$TREE/build/release/TeskSDK/demo"
cp "$RUN_SH" "$TREE/scripts/run.sh"
note_step='{ tr "\0" "\n" </proc/$$/environ; ls -l /proc/$$/fd; } >"'$LOG'/$(basename "$0").$$"'
printf '#!/usr/bin/env bash\n%s\n' "$note_step" >"$TREE/scripts/setup.sh"
printf '#!/usr/bin/env bash\n%s\n' "$note_step" >"$TREE/bin/cmake"
printf 'xs_configure_release() { :; }\n' >"$TREE/scripts/build-config.sh"
chmod +x "$TREE/scripts/setup.sh" "$TREE/bin/cmake" "$TREE/scripts/run.sh"
ln -s "$APP" "$TREE/build/release/app/main/tesk_app"
ln -s "$DEMO" "$TREE/build/release/TeskSDK/demo/tesk_demo"

SIMDEVICE_PASSWORD=$PW "$SIMDEVICE" --port 0 --bind 127.0.0.1 >"$OUT/device.out" 2>&1 &
PIDS+=($!)
has_line() { [ "$(head -n1 "$1" 2>/dev/null | wc -l)" -ge 1 ]; }
xs_wait_until 30 "the simulated device's first line" has_line "$OUT/device.out" || { echo "FAIL: no simulated device"; exit 1; }
DEV_PORT=$(head -n1 "$OUT/device.out" | sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p')

export TESK_SHELL_HOME=$OUT/home TMPDIR=$OUT/tmp XDG_RUNTIME_DIR=$OUT/run
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
if [ "$MODE" = app ]; then
  ARGS=(--walk --host 127.0.0.1 --port "$DEV_PORT" --user admin)
  PLAYING="live view window 1 playing"
else
  ARGS=(--live --headless --host 127.0.0.1 --port "$DEV_PORT" --user admin --seconds 600)
  PLAYING="live video: first picture"
fi
PATH="$TREE/bin:$PATH" TESK_DEVICE_PASSWORD=$PW setsid "$TREE/scripts/run.sh" "${ARGS[@]}" \
  >"$OUT/run.out" 2>"$OUT/run.err" </dev/null &
launcher=$!
PIDS+=($launcher)
fail=0
# Every process of the run (the launcher's session) has its environment checked once the
# program itself runs: by then the launcher has started itself again without the password, so
# each environment is final. The checks go on at every poll of the wait below, so a run that
# ends soon after it plays (the walk ends by itself) is still checked while it runs.
PROGRAM=$(readlink -f "$([ "$MODE" = app ] && echo "$APP" || echo "$DEMO")")
declare -A checked=()
passes_with_program=0
check_run() {
  local pid env seen_program=0
  mapfile -t procs < <(ps -e -o pid=,sid= | awk -v s="$launcher" '$2 == s { print $1 }')
  for pid in "${procs[@]}"; do
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$PROGRAM" ] && seen_program=1
  done
  [ "$seen_program" = 1 ] || return 0
  passes_with_program=$((passes_with_program + 1))
  for pid in "${procs[@]}"; do
    [ -z "${checked[$pid]:-}" ] || continue
    env=$( { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null) || continue
    checked[$pid]=1
    if grep -qF -- "$PW" <<<"$env"; then
      echo "FAIL: the password in the environment of $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" | head -c 80))"; fail=1
    fi
  done
}
playing() { check_run; grep -qF "$PLAYING" "$OUT/run.out" || ! kill -0 "$launcher" 2>/dev/null; }
if ! xs_wait_until 300 "\"$PLAYING\"" playing || ! grep -qF "$PLAYING" "$OUT/run.out"; then
  echo "FAIL: the program did not play the device's video; it said:"; tail -n 20 "$OUT/run.out" "$OUT/run.err"; exit 1
fi
check_run
[ "$passes_with_program" -ge 1 ] && [ "${#checked[@]}" -ge 1 ] ||
  { echo "FAIL: no process of the run was seen while the program ran"; exit 1; }
echo "checked the environment of ${#checked[@]} process(es)"
# The steps before the program: no password in their environment, and no pipe among their
# descriptors (the one that carries the password is the launcher's alone; theirs go to files).
# Pipes this script itself was given (by the test runner) do not count.
outside=$(ls -l /proc/$$/fd | grep -o 'pipe:\[[0-9]*\]' | sort -u || true)
for f in "$LOG"/*; do
  [ -e "$f" ] || { echo "FAIL: the stand-in steps did not run"; fail=1; break; }
  if grep -qF -- "$PW" "$f"; then echo "FAIL: the password in the environment of $(basename "$f")"; fail=1; fi
  for p in $(grep -o 'pipe:\[[0-9]*\]' "$f" | sort -u); do
    grep -qxF -- "$p" <<<"$outside" || { echo "FAIL: $(basename "$f") inherited the launcher's $p"; fail=1; }
  done
done

if [ "$MODE" = live ]; then
  # Once the program has written its device list (a while after the device was added), kill
  # it as a user's kill -9 would: it replaced the launcher (exec).
  list_written() { compgen -G "$TMPDIR/*/LocalDB.db" >/dev/null; }
  xs_wait_until 60 "the device list's file" list_written || { echo "FAIL: no device list file under TMPDIR"; fail=1; }
  kill -9 "$launcher"
  wait "$launcher" 2>/dev/null || true
  [ -n "$(ls -A "$TMPDIR")" ] || { echo "FAIL: the program made no working folder under TMPDIR"; fail=1; }
  # (grep ends with 2 when one of the folders is missing, whatever it found: the list counts.)
  grep -rlaF -- "$PW" "$TMPDIR" "$TESK_SHELL_HOME" >"$OUT/secret.hits" 2>/dev/null || true
  if [ -s "$OUT/secret.hits" ]; then
    echo "FAIL: after SIGKILL the password is in: $(tr '\n' ' ' <"$OUT/secret.hits")"; fail=1
  fi
  echo "files left after SIGKILL: $(find "$TMPDIR" -type f | wc -l)"
else
  kill -9 -- -"$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
fi
if grep -qF -- "$PW" "$OUT/run.out" "$OUT/run.err"; then echo "FAIL: the password in the output"; fail=1; fi
[ "$fail" = 0 ] && echo "PASS"
exit $fail
