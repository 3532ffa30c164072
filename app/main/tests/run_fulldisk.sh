#!/usr/bin/env bash
# The walk on a full disk: the data folder on a 12 MB tmpfs filled to the last byte, in a mount
# namespace of the test's own. Passes when the program says what it could not save and why
# ("no space left"), each as a problem named with its screen, ends with status 2 (what the
# user saw go wrong), and leaves no empty file under a final name (only the log files it opens
# for appending may stay empty).
# usage: run_fulldisk.sh TESK_APP CLOUDSIM SIMDEVICE OUTDIR PUSHSIM
set -euo pipefail
if [ -z "${XS_FULLDISK_NS:-}" ]; then
  # Needs root for the mount namespace: skipped without it, failed in CI.
  if XS_FULLDISK_NS=1 unshare --mount --propagation private true 2>/dev/null; then
    XS_FULLDISK_NS=1 exec unshare --mount --propagation private "$0" "$@"
  fi
  if [ -n "${CI:-}" ] && [ "$CI" != 0 ] && [ "$CI" != false ]; then echo "FAIL: no mount namespace (needs root)"; exit 1; fi
  echo "SKIP: no mount namespace (needs root)"; exit 77
fi
APP=$1 CLOUDSIM=$2 SIMDEVICE=$3 OUT=$4 PUSHSIM=$5
rm -rf "$OUT"; mkdir -p "$OUT/disk"
mount -t tmpfs -o size=12m,mode=0700 tmpfs "$OUT/disk"
trap 'umount -l "$OUT/disk" 2>/dev/null || true' EXIT
SIMDEVICE_ARGS="--channels 4 --analysis --wireless"
. "$(dirname "$0")/../../testing/sim_env.sh"
trap 'cleanup; umount -l "$OUT/disk" 2>/dev/null || true' EXIT
"$PUSHSIM" 0 --notify-on-register '{"aps":{"alert":"Walk alarm"}}' </dev/null >"$OUT/push.out" 2>&1 &
PIDS+=($!)
PUSH_PORT=$(first_line "$OUT/push.out" | sed -n 's/^port \([0-9]*\)$/\1/p')
printf 'PushHost=127.0.0.1\nPushPort=%s\n' "$PUSH_PORT" >"$OUT/app.conf"
export TESK_APP_CONF="$OUT/app.conf" TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
export TESK_SHELL_HOME="$OUT/disk/home"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
# Not a byte left.
dd if=/dev/zero of="$OUT/disk/filler" bs=64k status=none 2>/dev/null || true
status=0
"$APP" --walk >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
fail=0
[ "$status" -eq 2 ] || { echo "FAIL: status $status (2 expected: the screens showed what could not be saved)"; print_problems "$OUT/app.out"; fail=1; }
grep -q "tesk_app: walk done, [1-9][0-9]* problem(s)" "$OUT/app.out" || { echo "FAIL: the walk reported no problem"; fail=1; }
for words in "Recording not saved: no space left on the disk" "Snapshot not saved: no space left on the disk" \
    "Alarm picture not saved: no space left on the disk"; do
  grep -q "problem: .* shows \".*$words" "$OUT/app.out" || { echo "FAIL: no problem with the words \"$words\""; fail=1; }
done
grep -q "recording Recording not saved: no space left on the disk" "$OUT/app.out" || { echo "FAIL: the recording's refusal has no words"; fail=1; }
grep -q "snapshot Snapshot not saved: no space left on the disk" "$OUT/app.out" || { echo "FAIL: the snapshot's refusal has no words"; fail=1; }
if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app.err"; then
  echo "FAIL: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app.err" | head -60; fail=1
fi
empty=$(find "$OUT/disk/home" -type f -size 0 ! -name log.txt ! -name sdk-output.txt)
[ -z "$empty" ] || { echo "FAIL: empty files under final names:"; echo "$empty"; fail=1; }
exit $fail
