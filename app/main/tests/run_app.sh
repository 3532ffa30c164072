#!/usr/bin/env bash
# The application end to end: the simulated device and cloud on loopback, then tesk_app walks
# its screens (mode "walk": offscreen platform; mode "xvfb": under an X server of its own,
# without TCP). Passes when the walk reaches the device list with the simulated device, the day
# search finds its recordings, and the program ends with status 0 and its last line.
# Mode "host": the device given with --host (local mode, no cloud login): every step the device
# supports passes, including the new start after the language change and the local login
# again. Mode "host_after_demo": the same after the demo ran in the same home and kept its
# cloud login, with the cloud stopped: the given device is used, the kept login is not tried. Mode "unreachable": --host names a port nobody serves: the run says the device did
# not answer and ends at once (status 2), and the device is not kept in the local list. Mode
# "realtime_after_demo": a device that plays its recordings back no faster than real time; the
# demo walks all its screens against it, then, in the same home and with the cloud stopped, the
# walk of "host" runs against it: both end 0, having played the day's last recording to its end.
# Mode "second_host": an earlier --host run put another device first into the home's list and
# that device is gone; the walk of "host" against a second, live device uses the device it is
# given in every step (not the list's first) and ends 0. Mode "host_password": the device listed
# with a password it no longer takes: given that one, the run ends 2 at once with words about
# the password; given its new one, the list keeps it and the walk of "host" ends 0; the old one
# given again is refused again. Mode "refused_repeatedly": the refused run of "host_password"
# twelve times, three at a time: each ends with status 2 and its words, never on its way out.
# usage: run_app.sh MODE TESK_APP CLOUDSIM SIMDEVICE OUTDIR [PUSHSIM]
set -euo pipefail
MODE=$1 APP=$2 CLOUDSIM=$3 SIMDEVICE=$4 OUT=$5 PUSHSIM=${6:-}
rm -rf "$OUT"; mkdir -p "$OUT"
# SIMDEVICE_EXTRA_ARGS: more behaviour of the device for a run by hand (--close-sessions-after 5).
SIMDEVICE_ARGS="--channels 4 --analysis --wireless ${SIMDEVICE_EXTRA_ARGS:-}"
# In local mode the device's recordings stream for longer than the walk waits for a step: the
# walk reaches their end all the same.
case "$MODE" in host|host_after_demo|second_host|host_password|refused_repeatedly) SIMDEVICE_ARGS="$SIMDEVICE_ARGS --recording-seconds 120" ;; esac
# Real time: the last recorded minute alone takes a minute to play, whatever speed is chosen.
[ "$MODE" = realtime_after_demo ] && SIMDEVICE_ARGS="$SIMDEVICE_ARGS --recording-seconds 120 --real-time"
. "$(dirname "$0")/../../testing/sim_env.sh"
if [ -n "$PUSHSIM" ]; then
  # The push stand-in sends one alarm notification to the application once it registers.
  "$PUSHSIM" 0 --notify-on-register '{"aps":{"alert":"Walk alarm"}}' </dev/null >"$OUT/push.out" 2>&1 &
  PIDS+=($!)
  PUSH_PORT=$(first_line "$OUT/push.out" | sed -n 's/^port \([0-9]*\)$/\1/p')
  printf 'PushHost=127.0.0.1\nPushPort=%s\n' "$PUSH_PORT" >"$OUT/app.conf"
  export TESK_APP_CONF="$OUT/app.conf"
fi
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY

# The passwords handed over in the environment must not be readable in the running program's
# /proc/<pid>/environ (the kernel keeps showing its original environment block). Once the
# program has said its first line it has taken them; read its environ then.
# usage: check_environ PID OUTFILE SECRET...
ENVIRON_FAIL=0
said_or_gone() { [ -s "$2" ] || ! kill -0 "$1" 2>/dev/null; }
check_environ() {
  local pid=$1 out=$2; shift 2
  # (A program that says nothing within the raised deadline fails by its own checks.)
  xs_wait_until 30 "the program's first line" said_or_gone "$pid" "$out" || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  local env
  env=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) || return 0
  for s in "$@"; do
    if grep -qF -- "$s" <<<"$env"; then echo "FAIL: a password ($s) in /proc/$pid/environ"; ENVIRON_FAIL=1; fi
  done
}

if [ "$MODE" = realtime_after_demo ]; then
  # The whole demo walk first, as ./scripts/run.sh runs it; then its peers but the device end.
  status=0
  TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password "$APP" --walk >"$OUT/demo.out" 2>"$OUT/demo.err" ||
    status=$?
  grep '^tesk_app: .*\(problem\|playback\)' "$OUT/demo.out" || true
  if [ "$status" -ne 0 ] || ! grep -qF 'playback window 1 ended, says "End of the recording"' "$OUT/demo.out"; then
    echo "FAIL: the demo walk against the real-time device ended with status $status"; exit 1
  fi
  kill "${PIDS[1]}"; wait "${PIDS[1]}" 2>/dev/null || true
  MODE=host
fi

if [ "$MODE" = host_after_demo ]; then
  # The demo first, in the same home: it logs in to the cloud account, which it keeps for its
  # next start. Once the account's list is shown and the login kept, the demo and the cloud
  # end, as run.sh ends them.
  TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password "$APP" --walk >"$OUT/demo.out" 2>"$OUT/demo.err" &
  demo=$!
  kept() { grep -q "screen device list, [1-9]" "$OUT/demo.out" && [ -s "$TESK_SHELL_HOME/Library/credentials.plist" ]; }
  kept_or_gone() { kept || ! kill -0 $demo 2>/dev/null; }
  xs_wait_until 120 "the demo's login" kept_or_gone || true
  grep -q "screen device list, [1-9]" "$OUT/demo.out" || { echo "FAIL: the demo did not log in"; cat "$OUT/demo.out"; exit 1; }
  sleep 1
  kill $demo 2>/dev/null || true
  wait $demo 2>/dev/null || true
  kill "${PIDS[1]}"; wait "${PIDS[1]}" 2>/dev/null || true
  MODE=host
fi

# A run with a password the device refuses: it ends soon with status 2 and says so, the
# refusal its only problem (no screen is tried with that password).
# usage: refused_run NAME
refused_run() {
  local name=$1 status=0
  TESK_DEVICE_PASSWORD=old-pw timeout -s KILL "$(xs_deadline_ms 60000 | awk '{ printf "%d", $1 / 1000 }')" \
    "$APP" --walk --host 127.0.0.1 --port "$DEV_PORT" --user admin >"$OUT/$name.out" 2>"$OUT/$name.err" || status=$?
  grep "problem:\|result 500[45]\|ended with" "$OUT/$name.out" | sed "s/^/$name: /"
  [ "$status" -eq 2 ] || { echo "FAIL: $name: status $status (2 expected)"; PW_FAIL=1; }
  grep -q "problem: the device 127.0.0.1:$DEV_PORT refused the login of user \"admin\" with the password given: \"Wrong password\"" \
    "$OUT/$name.out" || { echo "FAIL: $name: no words about the password"; PW_FAIL=1; }
  # Every problem is the refusal (the screen on top shows its words too).
  if grep "problem:" "$OUT/$name.out" | grep -qv "Wrong password"; then echo "FAIL: $name: other problems than the password"; PW_FAIL=1; fi
  grep -qx "tesk_app: ended with status 2" "$OUT/$name.out" || { echo "FAIL: $name: no last line"; PW_FAIL=1; }
  if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/$name.err"; then
    echo "FAIL: $name: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/$name.err" | head -40; PW_FAIL=1
  fi
  return 0
}
PW_FAIL=0
if [ "$MODE" = refused_repeatedly ]; then
  # The refused password many times over, three runs at a time, each in a home of its own:
  # every run ends with status 2, its words and its last line, never on its way out (an abort,
  # status 134, was seen once in thirteen runs).
  runs=${XS_REFUSED_RUNS:-12}
  for first in $(seq 1 3 "$runs"); do
    batch=()
    for i in $(seq "$first" $((first + 2))); do
      [ "$i" -le "$runs" ] || break
      ( TESK_SHELL_HOME="$OUT/home-$i" refused_run "refused_$i" ) >"$OUT/refused_$i.log" 2>&1 &
      batch+=($!)
    done
    wait "${batch[@]}" || true
  done
  cat "$OUT"/refused_*.log | grep -v "^refused_[0-9]*: " || true
  failed=$(cat "$OUT"/refused_*.log | grep -c "^FAIL:" || true)
  grep -h "ended with status" "$OUT"/refused_*.out | sort | uniq -c
  [ "$failed" -eq 0 ] || { echo "FAIL: $failed failure(s) in $runs runs"; exit 1; }
  echo "PASS: $runs runs"
  exit 0
fi
if [ "$MODE" = host_password ]; then
  # The device is listed by an earlier run with the password it had (old-pw), then changed it
  # (to sim-pw): given the old one, the run says it is refused; given the new one, the list
  # keeps it in place of the old and the walk below ends 0; the old one given again is
  # refused again, though the list held the right one.
  refused_run refused_first
  grep -q "result 5004 0" "$OUT/refused_first.out" || { echo "FAIL: the device was not added"; PW_FAIL=1; }
  MODE=host
  REFUSED_AFTER=1
fi

# Devices the list holds in the walk of "host".
DEVICES=1
if [ "$MODE" = second_host ]; then
  # The earlier run: another device given with --host, walked in the same home; then that
  # device is gone.
  SIMDEVICE_PASSWORD=sim-pw "$SIMDEVICE" --port 0 --bind 127.0.0.1 --channels 4 --analysis --wireless \
    >"$OUT/gone.out" 2>&1 &
  gone=$!
  PIDS+=($gone)
  GONE_PORT=$(first_line "$OUT/gone.out" | sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p')
  status=0
  TESK_DEVICE_PASSWORD=sim-pw TESK_SIM_DEVICE_PID=$gone "$APP" --walk --host 127.0.0.1 --port "$GONE_PORT" \
    --user admin >"$OUT/first.out" 2>"$OUT/first.err" || status=$?
  grep -q "screen device list, 1 device" "$OUT/first.out" ||
    { echo "FAIL: the first run (status $status) did not list its device"; print_problems "$OUT/first.out"; exit 1; }
  kill $gone; wait $gone 2>/dev/null || true
  DEVICES=2
  MODE=host
fi

if [ "$MODE" = host ] || [ "$MODE" = unreachable ]; then
  port=$DEV_PORT
  [ "$MODE" = unreachable ] && port=1
  status=0
  TESK_DEVICE_PASSWORD=sim-pw "$APP" --walk --host 127.0.0.1 --port "$port" --user admin \
    >"$OUT/app.out" 2>"$OUT/app.err" &
  app_pid=$!
  check_environ "$app_pid" "$OUT/app.out" sim-pw
  wait "$app_pid" || status=$?
  cat "$OUT/app.out"
  fail=$ENVIRON_FAIL
  if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app.err"; then
    echo "FAIL: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app.err" | head -60; fail=1
  fi
  if [ "$MODE" = host ]; then
    [ "$status" -eq 0 ] || { echo "FAIL: status $status"; print_problems "$OUT/app.out"; fail=1; }
    if grep -q "sdk TESK_SysLoginGetDevList" "$OUT/app.out"; then echo "FAIL: a cloud login was tried"; fail=1; fi
    for line in "live view window 1 playing" "analysis rules of channel 0 read from the menu" \
        "peripherals Front,Kitchen" "started again, $DEVICES device(s)" "logged in again, $DEVICES device(s)" \
        'playback window 1 ended, says "End of the recording"' "walk done, 0 problem(s)"; do
      grep -qF "$line" "$OUT/app.out" || { echo "FAIL: no \"$line\""; fail=1; }
    done
    # Every device step went to the device given.
    grep -q "day search 127.0.0.1:$port channel 0: [1-9][0-9]* minute(s) recorded" "$OUT/app.out" ||
      { echo "FAIL: the day search did not find the given device's recordings"; fail=1; }
    # The day's recordings end at 10:08:00: the seek goes to their last seconds.
    grep -q "playback seek to 10:07:[0-5][0-9] at 4x" "$OUT/app.out" || { echo "FAIL: no seek to the last seconds"; fail=1; }
  else
    [ "$status" -eq 2 ] || { echo "FAIL: status $status (2 expected)"; fail=1; }
    # Said at once, and not kept in the list for a later run.
    grep -q "problem: the device 127.0.0.1:$port did not answer: .*; it is not kept in the device list" "$OUT/app.out" ||
      { echo "FAIL: the device is not reported"; fail=1; }
    # Every problem is the device's (the screen on top shows its words too).
    if grep "problem:" "$OUT/app.out" | grep -qv "Cannot connect to the device"; then
      echo "FAIL: other problems than the device"; print_problems "$OUT/app.out"; fail=1
    fi
    if grep -aq "127.0.0.1:$port" "$TESK_SHELL_HOME/Documents/LocalDB.db" 2>/dev/null; then
      echo "FAIL: the device that never answered is kept in the local list"; fail=1
    fi
  fi
  grep -qx "tesk_app: ended with status $status" "$OUT/app.out" || { echo "FAIL: no last line"; fail=1; }
  if [ -n "${REFUSED_AFTER:-}" ]; then
    grep -q "result 5004 -99992" "$OUT/app.out" && grep -q "result 5005 0" "$OUT/app.out" ||
      { echo "FAIL: the listed device did not take the password given"; fail=1; }
    refused_run refused_again
    grep -q "result 5005 0" "$OUT/refused_again.out" || { echo "FAIL: the password given was not used"; PW_FAIL=1; }
    [ "$PW_FAIL" = 0 ] || fail=1
  fi
  # The device passwords given with --host are in no file the application or its library
  # wrote (the local device list's file among them): they are kept with the other passwords.
  for pw in sim-pw old-pw; do
    if grep -rlaF -- "$pw" "$TESK_SHELL_HOME" >"$OUT/secret.hits" 2>/dev/null; then
      echo "FAIL: a device password in: $(tr '\n' ' ' <"$OUT/secret.hits")"; fail=1
    fi
  done
  exit $fail
fi
export TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password

if [ "$MODE" = xvfb ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb missing (scripts/setup.sh installs it)"; exit 1; }
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISP=$n; break; }
  done
  Xvfb ":$DISP" -nolisten tcp -screen 0 800x900x24 >"$OUT/xvfb.out" 2>&1 &
  PIDS+=($!)
  xs_wait_until 10 "the socket of Xvfb :$DISP" test -e "/tmp/.X11-unix/X$DISP" ||
    { echo "FAIL: Xvfb :$DISP made no socket; it said: $(head -c 300 "$OUT/xvfb.out")"; exit 1; }
  export DISPLAY=":$DISP"
fi

status=0
"$APP" --walk --log-screens --screenshot "$OUT/shots" >"$OUT/app.out" 2>"$OUT/app.err" &
app_pid=$!
check_environ "$app_pid" "$OUT/app.out" demo-password
wait "$app_pid" || status=$?
grep '^tesk_app:' "$OUT/app.out" || true
fail=$ENVIRON_FAIL
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; print_problems "$OUT/app.out"; fail=1; }
grep -q "device 127.0.0.1:$DEV_PORT \"Simulated device\"" "$OUT/app.out" || { echo "FAIL: device list without the simulated device"; fail=1; }
grep -q "live view window 1 playing" "$OUT/app.out" || { echo "FAIL: the live view did not play"; fail=1; }
grep -q "local album [1-9][0-9]* snapshot(s), browser showing the last one" "$OUT/app.out" || { echo "FAIL: the live view's snapshot is not in the local album"; fail=1; }
grep -q "from the list, 2 channel(s)" "$OUT/app.out" && grep -q "live view window 2 playing" "$OUT/app.out" || { echo "FAIL: channels 0 and 2 ticked on the list did not both play"; fail=1; }
grep -q "playback picker handed back [1-4] channel(s)" "$OUT/app.out" || { echo "FAIL: the playback picker handed nothing back"; fail=1; }
grep -q 'live view window 1 says "Stopped"' "$OUT/app.out" || { echo "FAIL: the stopped window did not say so"; fail=1; }
grep -q 'live view window 2 says "The device disconnected"' "$OUT/app.out" || { echo "FAIL: the window of the lost device did not say so"; fail=1; }
grep -q 'playback window 1 ended, says "End of the recording"' "$OUT/app.out" || { echo "FAIL: the ended recording was not said"; fail=1; }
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
grep -q "tesk_app: walk done, 0 problem(s)" "$OUT/app.out" || { echo "FAIL: the walk reported problems"; print_problems "$OUT/app.out"; fail=1; }
grep -q "analysis rules of channel 0 read from the menu" "$OUT/app.out" || { echo "FAIL: no rule list from the menu"; fail=1; }
grep -q "peripherals Front,Kitchen" "$OUT/app.out" || { echo "FAIL: the peripheral list does not list the device's"; fail=1; }
grep -q "screen login help, 2 row(s)" "$OUT/app.out" || { echo "FAIL: the login help does not list its two rows"; fail=1; }
if [ -n "$PUSHSIM" ]; then
  grep -q "screen push settings, 2 of 2 device(s) switched on" "$OUT/app.out" || { echo "FAIL: push boxes not ticked"; fail=1; }
  grep -q "screen alarm list of 0123456789abcdef, [1-9][0-9]* alarm(s)" "$OUT/app.out" || { echo "FAIL: no alarms listed"; fail=1; }
  grep -q "alarm picture [1-9][0-9]*x[1-9][0-9]*" "$OUT/app.out" || { echo "FAIL: no alarm picture"; fail=1; }
fi
# The application's debug lines go to the log, not to standard error.
if grep -q "四画面播放\|channel\[[0-9]*\] record time\[" "$OUT/app.err"; then
  echo "FAIL: debug lines on standard error:"; grep "四画面播放\|record time\[" "$OUT/app.err" | head -3; fail=1
fi
# Standard error carries the program's own lines only (its warnings, "tesk_app: ..."): what the
# libraries say (ALSA's device probing, the toolkit's platform notes) goes to the log files under
# Documents. The leak checker's list of suppressions it used is the sanitizer build's, not the
# program's.
sed '/^-\{20,\}$/,/^-\{20,\}$/d' "$OUT/app.err" | grep -v "^tesk_app: \|^$" >"$OUT/app.err.other" || true
if [ -s "$OUT/app.err.other" ]; then
  echo "FAIL: other output on standard error:"; head -5 "$OUT/app.err.other"; fail=1
fi
# Standard output carries the program's own lines only.
if grep -qv "^tesk_app: \|^remote playback: " "$OUT/app.out"; then
  echo "FAIL: other output on standard output:"; grep -v "^tesk_app: \|^remote playback: " "$OUT/app.out" | head -5; fail=1
fi
[ -s "$OUT/shots/03-devicelist.png" ] || { echo "FAIL: no device-list picture"; fail=1; }
# The live view's recording is kept and plays: listed, and its pictures decode with FFmpeg.
rec=$(sed -n 's/^tesk_app: live view recording kept: \(.*\.mp4\), [0-9]* bytes, plays$/\1/p' "$OUT/app.out" | head -n1)
if [ -z "$rec" ]; then
  echo "FAIL: the live view's recording was not kept"; grep "live view recording\|live view snapshot" "$OUT/app.out"; fail=1
else
  file=$(find "$TESK_SHELL_HOME" -name "$rec" -path "*/Video/*" | head -n1)
  frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$file" 2>/dev/null || true)
  if [ -z "$file" ] || ! [ "${frames:-0}" -ge 1 ] 2>/dev/null || ! ffmpeg -nostdin -v error -i "$file" -f null - >"$OUT/decode.err" 2>&1 ||
     [ -s "$OUT/decode.err" ]; then
    echo "FAIL: the live view's recording $rec does not play (${frames:-no} pictures): $(head -c 300 "$OUT/decode.err" 2>/dev/null)"; fail=1
  fi
  grep -qF "$rec" "$TESK_SHELL_HOME/Library/Caches/Video/moive.plist" || { echo "FAIL: the recording is not listed"; fail=1; }
fi
# No secret in the output or in any file the application wrote (its log among them): the
# account and device passwords, and the authorisation codes the simulated cloud hands out (its
# first twenty, made as it makes them). The library's output with --verbose is checked by the
# alarm end-to-end test.
secrets=(demo-password sim-pw)
for n in $(seq 1 20); do
  x=$(( ((0x9e3779b9 * n) ^ 0x5bd1e995) & 0xffffffff ))
  secrets+=("$(printf '%08x%08x%08x%08x' $x $(( (x * 7 + 1) & 0xffffffff )) $(( (x * 13 + 3) & 0xffffffff )) $(( (x * 31 + 5) & 0xffffffff )))")
done
for s in "${secrets[@]}"; do
  if grep -rlaF -- "$s" "$OUT/app.out" "$OUT/app.err" "$TESK_SHELL_HOME" >"$OUT/secret.hits" 2>/dev/null; then
    echo "FAIL: a secret ($s) in: $(tr '\n' ' ' <"$OUT/secret.hits")"; fail=1
  fi
done
# Under with-keyring.sh a Secret Service runs: the passwords go there, and no file holds even
# their sealed form.
if [ "${TESK_TEST_KEYRING:-}" = 1 ]; then
  grep -q "^tesk_app: passwords kept by secret-service" "$OUT/app.out" || { echo "FAIL: the Secret Service was not used"; fail=1; }
  if grep -rlaF -- "enc2:" "$TESK_SHELL_HOME" >"$OUT/sealed.hits" 2>/dev/null; then
    echo "FAIL: a sealed password beside the Secret Service in: $(tr '\n' ' ' <"$OUT/sealed.hits")"; fail=1
  fi
  grep -rlaF -- "secret-service:" "$TESK_SHELL_HOME" >/dev/null || { echo "FAIL: no password kept by reference"; fail=1; }
fi
exit $fail
