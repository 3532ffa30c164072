#!/usr/bin/env bash
# Every claim of success the programs print, made to fail in each way it can: the device
# refuses, the disk refuses, the input is wrong (a link that closes alone is the live and
# playback recovery's own suite). Each row runs one command off screen in a network namespace
# of its own and must end with the status it names (never 0) and words that name the failure,
# with no line claiming the success it was denied. The places: the walk (its pictures, its
# configuration screens, the device it is given), the debug entries (--remote-playback,
# --cloud-playback, --cloud-videos), the local players (--open-local, --open-album) and the
# live-video program (--live: its snapshot, its recording, its device). The walk on a full disk
# (its snapshot, recording and alarm picture refused) is app_run_fulldisk, which needs a mount
# namespace of its own.
# Rows run side by side (XS_CLAIMS_JOBS at once, 3 by default); XS_CLAIMS_ONLY=REGEX runs the
# rows whose name matches.
# usage: run_claims.sh TESK_APP TESK_DEMO SIMDEVICE OUTDIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../testing/deadline.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

# A storage answer whose free space (0x9000 MB) is above its size (0x4000 MB).
STORAGE='StorageInfo=[{"PartNumber":1,"PlysicalNo":0,"Partition":[{"DirverType":0,"IsCurrent":true,"RemainSpace":"0x00009000","TotalSpace":"0x00004000"}]}]'

# name | failure | device (simdevice arguments, "-" none) | status | words (extended regex) | command
# In the command: APP or LIVE first; @PORT the device's port, @ROW the row's folder, @TEXT a
# text file, @NOTEMP4 a text file named as a recording, @NOISE a fisheye recording of noise.
ROWS=(
  "walk-pictures-proc|disk|-|2|--screenshot: no picture can be saved: the folder /proc cannot be written|APP --walk --screenshot /proc"
  "walk-pictures-file|disk|-|2|--screenshot: no picture can be saved: .*/plain is not a folder|APP --walk --screenshot @ROW/plain"
  "walk-pictures-under-file|disk|-|2|--screenshot: no picture can be saved: the folder .*/plain/shots cannot be made|APP --walk --screenshot @ROW/plain/shots"
  "walk-storage-values|device|--channels 4 --config $STORAGE|2|problem: \"Storage\" \(StorageSettingViewController\) shows \".*values that cannot be right|APP --walk --host 127.0.0.1 --port @PORT --user admin"
  "walk-record-refused|device|--channels 4 --fault read:ExtRecord=refused:607|2|problem: \"Recording\" \(RecordSettingViewController\) shows \"|APP --walk --host 127.0.0.1 --port @PORT --user admin"
  "walk-login-refused|device|--channels 4|2|problem: the device 127.0.0.1:[0-9]+ refused the login of user \"admin\"|APP --walk --host 127.0.0.1 --port @PORT --user admin --wrong-password"
  "walk-device-never-answered|device|-|2|problem: the device 127.0.0.1:1 did not answer: .*; it is not kept in the device list|APP --walk --host 127.0.0.1 --port 1 --user admin"
  "walk-port-word|input|-|2|problem: --port \"abc\" is not a port: give a number from 1 to 65535|APP --walk --host 127.0.0.1 --port abc"
  "walk-port-zero|input|-|2|problem: --port \"0\" is not a port|APP --walk --host 127.0.0.1 --port 0"
  "walk-port-too-big|input|-|2|problem: --port \"65536\" is not a port|APP --walk --host 127.0.0.1 --port 65536"
  "walk-host-unresolved|input|-|2|problem: --host \"no-such-device.invalid\" cannot be used: |APP --walk --host no-such-device.invalid --port 34567"
  "remote-playback-channel-word|input|-|2|problem: --playback-channel \"x\" is not a channel|APP --remote-playback first --playback-channel x"
  "remote-playback-login-refused|device|--channels 4|2|refused the login of user \"admin\"|APP --remote-playback first --host 127.0.0.1 --port @PORT --user admin --wrong-password"
  "remote-playback-pictures-file|disk|-|2|--screenshot: no picture can be saved: .*/plain is not a folder|APP --remote-playback first --screenshot @ROW/plain"
  "cloud-playback-pictures-proc|disk|-|2|--screenshot: no picture can be saved: the folder /proc cannot be written|APP --cloud-playback first --screenshot /proc"
  "cloud-videos-pictures-under-file|disk|-|2|--screenshot: no picture can be saved: .*cannot be made|APP --cloud-videos --screenshot @ROW/plain/shots"
  "open-local-text|input|-|2|problem: local movie player: .*/note.txt cannot be played: no picture could be read|APP --open-local @TEXT"
  "open-local-text-as-mp4|input|-|2|problem: local movie player: .*/note.mp4 cannot be played|APP --open-local @NOTEMP4"
  "open-local-missing-mp4|input|-|2|local movie player: no such file .*/none.mp4|APP --open-local @ROW/none.mp4"
  "open-local-missing-fvideo|input|-|2|local fisheye player: no such file .*/none.fvideo|APP --open-local @ROW/none.fvideo"
  "open-local-noise-fvideo|input|-|2|problem: local fisheye player: .*/noise.fvideo cannot be played|APP --open-local @NOISE"
  "open-album-pictures-proc|disk|-|2|--screenshot: no picture can be saved: the folder /proc cannot be written|APP --open-album --screenshot /proc"
  "live-snapshot-proc|disk|-|1|snapshot: |LIVE --snapshot /proc/shot.jpg"
  "live-record-proc|disk|-|1|recording: cannot start: the file cannot be written|LIVE --record /proc/clip.mp4 --seconds 2"
  "live-record-under-file|disk|-|1|recording: cannot start: the file cannot be written|LIVE --record @ROW/plain/clip.mp4 --seconds 2"
  "live-login-refused|device|--refuse-login 203|1|live video: wrong password|LIVE --host 127.0.0.1 --port @PORT --user admin --seconds 2"
  "live-device-never-answered|device|-|1|cannot connect to the device|LIVE --host 127.0.0.1 --port 1 --user admin --seconds 2"
  "live-port-word|input|-|2|--port \"abc\" is not a port: give a number from 1 to 65535|LIVE --port abc"
  "live-channel-word|input|-|2|--channel \"one\" is not a channel|LIVE --channel one"
  "live-host-unresolved|input|-|2|--host \"no-such-device.invalid\" cannot be used: |LIVE --host no-such-device.invalid --port 34567 --user admin"
)

# One row in its namespace: run_claims.sh --one ROW (the programs from the environment).
if [ "${1:-}" = --one ]; then
  IFS='|' read -r name failure device want words cmd <<<"$2"
  ip link set lo up
  row="$OUT/$name"
  rm -rf "$row"; mkdir -p "$row/home" "$row/run"; chmod 700 "$row/run"
  export TESK_SHELL_HOME="$row/home" XDG_RUNTIME_DIR="$row/run" XDG_CONFIG_HOME="$row/config"
  : >"$row/plain"
  printf 'a note, not a recording\n' >"$row/note.txt"
  cp "$row/note.txt" "$row/note.mp4"
  head -c 4096 /dev/urandom >"$row/noise.fvideo"
  PIDS=()
  trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
  port=""
  if [ "$device" != - ]; then
    # The device's arguments split at their spaces (its JSON holds none), never globbed.
    set -f
    read -r -a args <<<"$device"
    set +f
    SIMDEVICE_PASSWORD=sim-pw "$SIMDEVICE" --port 0 --bind 127.0.0.1 "${args[@]}" >"$row/device.out" 2>&1 &
    PIDS+=($!)
    xs_wait_until 30 "the simulated device's first line" grep -q "listening on" "$row/device.out" ||
      { echo "FAIL: $name: the simulated device did not start: $(head -c 300 "$row/device.out")"; echo 1 >"$row/failed"; exit 0; }
    port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$row/device.out" | head -n1)
  fi
  password=sim-pw
  set -f
  read -r -a words_of_cmd <<<"$cmd"
  set +f
  prog=() args=()
  for w in "${words_of_cmd[@]}"; do
    case "$w" in
      APP) prog=("$APP") ;;
      LIVE) prog=("$DEMO") ;;
      --wrong-password) password=wrong-pw ;;
      *)
        w=${w//@PORT/$port}
        w=${w//@ROW/$row}
        w=${w//@TEXT/$row/note.txt}
        w=${w//@NOTEMP4/$row/note.mp4}
        w=${w//@NOISE/$row/noise.fvideo}
        args+=("$w")
        ;;
    esac
  done
  status=0
  start=$(date +%s%3N)
  TESK_DEVICE_PASSWORD=$password timeout -s KILL "$(xs_deadline_ms 300000 | awk '{ printf "%d", $1 / 1000 }')" \
    "${prog[@]}" "${args[@]}" </dev/null >"$row/out.txt" 2>"$row/err.txt" || status=$?
  took=$(( ($(date +%s%3N) - start) / 100 ))
  fail=0
  said() { grep -qE -- "$1" "$row/out.txt" "$row/err.txt"; }
  if [ "$status" = 137 ]; then
    echo "FAIL: $name: did not end"; tail -n3 "$row/out.txt"; fail=1
  elif [ "$status" != "$want" ]; then
    echo "FAIL: $name: ended with status $status ($want expected)"; grep -h "problem\|ended\|saved\|cannot" "$row/out.txt" "$row/err.txt" | head -5; fail=1
  fi
  if ! said "$words"; then
    echo "FAIL: $name: no words that name the failure (/$words/); it said:"; grep -hv "^tesk_app: sdk\|^$" "$row/out.txt" "$row/err.txt" | tail -n4; fail=1
  fi
  # No line claims the success that was denied.
  if said "walk done, 0 problem|check done, 0 problem|snapshot saved: |recording saved: |ended with status 0"; then
    echo "FAIL: $name: a line claims success:"; grep -hE "walk done|check done|saved: |status 0" "$row/out.txt" "$row/err.txt" | head -3; fail=1
  fi
  if grep -q "ERROR: .*Sanitizer\|runtime error:" "$row/err.txt"; then
    echo "FAIL: $name: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$row/err.txt" | head -40; fail=1
  fi
  # A device that never answered is not kept in the local list for a later run.
  if [ "$name" = walk-device-never-answered ] && grep -aq "127.0.0.1:1" "$row/home/Documents/LocalDB.db" 2>/dev/null; then
    echo "FAIL: $name: the device is still in the local list"; fail=1
  fi
  [ "$fail" = 0 ] && echo "ok: $name ($failure): status $status after $((took / 10)).$((took % 10)) s: $(grep -hE -- "$words" "$row/out.txt" "$row/err.txt" | head -n1 | cut -c1-160)"
  [ "$fail" = 0 ] || echo 1 >"$row/failed"
  exit 0
fi

export APP=$1 DEMO=$2 SIMDEVICE=$3 OUT=$4
rm -rf "$OUT"; mkdir -p "$OUT"
jobs=${XS_CLAIMS_JOBS:-3}
for r in "${ROWS[@]}"; do
  name=${r%%|*}
  [ -n "${XS_CLAIMS_ONLY:-}" ] && ! [[ $name =~ $XS_CLAIMS_ONLY ]] && continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  unshare --net "$0" --one "$r" &
done
wait
failed=$(find "$OUT" -maxdepth 2 -name failed | wc -l)
rows=$(find "$OUT" -mindepth 1 -maxdepth 1 -type d | wc -l)
echo "$rows row(s), $failed failed"
[ "$failed" = 0 ]
