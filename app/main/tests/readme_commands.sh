#!/usr/bin/env bash
# Every command the top README shows for the main job (its "./scripts/run.sh ..." lines, in the
# command blocks and in the text), run as it stands on a machine without a display: each must
# end: with status 0 against the simulated peers, and with words saying why (not 0) where it
# names a stand-in for the reader's own device. The programs are the ones run.sh builds and
# runs, started as run.sh starts them: the application against the simulated cloud, device and
# push service (with --host alone: none of them), the live-video program with --live.
# The commands run side by side (XS_README_JOBS at once, 4 by default), each in a network
# namespace of its own with only loopback: the relay agent of each application listens on the
# same fixed loopback ports. XS_README_PART=i/n runs the i-th of n parts (every n-th command
# from the i-th): ctest runs the parts as entries of their own, side by side.
# usage: readme_commands.sh README TESK_APP TESK_DEMO CLOUDSIM SIMDEVICE PUSHSIM OUTDIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../testing/deadline.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# One command in its namespace: readme_commands.sh --one N COMMAND (the programs from the
# environment). Leaves N/status and N/report (its lines of the run's report).
if [ "${1:-}" = --one ]; then
  n=$2 cmd=$3
  ip link set lo up

  dir="$OUT/$n"
  mkdir -p "$dir/tmp"
  # The words as a shell would split them (no globbing: "[--channel N]" stays as written).
  set -f
  read -r -a words <<<"$cmd"
  set +f
  envs=() args=()
  for w in "${words[@]}"; do
    if [ ${#args[@]} -eq 0 ] && [[ $w =~ ^[A-Z_]+= ]]; then envs+=("$w"); continue; fi
    [ "$w" = ./scripts/run.sh ] && continue
    # Files the commands write go to the test's folder.
    args+=("${w/#\/tmp\//$dir/tmp/}")
  done
  live=0 host=0
  [ "${args[0]:-}" = --live ] && live=1
  for a in "${args[@]}"; do [ "$a" = --host ] && host=1; done
  # Each command in a home of its own, its peers started as run.sh starts them.
  (
    export TESK_SHELL_HOME="$dir/home"
    if [ $live = 1 ]; then
      prog=("$DEMO" "${args[@]:1}")
    else
      prog=("$APP" ${args[@]+"${args[@]}"})
      if [ $host = 0 ]; then
        SIMDEVICE_ARGS="--channels 4 --analysis --wireless"
        [ -n "$(printf '%s\n' "${envs[@]}" | sed -n 's/^TESK_SIM_FISHEYE=\(.*\)/\1/p')" ] &&
          SIMDEVICE_ARGS="$SIMDEVICE_ARGS --fisheye $(printf '%s\n' "${envs[@]}" | sed -n 's/^TESK_SIM_FISHEYE=\(.*\)/\1/p')"
        OUT=$dir . "$(dirname "$0")/../../testing/sim_env.sh"
        export TESK_SHELL_HOME="$dir/home"
        "$PUSHSIM" 0 --notify-on-register '{"aps":{"alert":"Motion detected: Simulated device"}}' \
          </dev/null >"$dir/push.out" 2>&1 &
        PIDS+=($!)
        printf 'PushHost=127.0.0.1\nPushPort=%s\n' "$(first_line "$dir/push.out" | sed -n 's/^port \([0-9]*\)$/\1/p')" >"$dir/app.conf"
        export TESK_APP_CONF="$dir/app.conf" TESK_APP_FIRST_USER=demo TESK_APP_FIRST_PASSWORD=demo-password
      fi
    fi
    # The bound only ends a command that does not end by itself: that is the failure.
    status=0
    env ${envs[@]+"${envs[@]}"} timeout -s KILL "$(xs_deadline_ms 60000 | awk '{ printf "%d", $1 / 1000 }')" \
      "${prog[@]}" </dev/null >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    echo "$status" >"$dir/status"
  )
  status=$(cat "$dir/status")
  # A command written with a stand-in for what only the reader has (ADDR, NAME, N, "...",
  # "[--channel N]") cannot reach anything here and must say so; every other command runs
  # against the simulated peers and must do what it says: status 0.
  template=0
  for w in "${words[@]}"; do
    [[ $w =~ ^[A-Z]+$ || $w == *'['* || $w == *=... ]] && template=1
  done
  if [ "$status" = 137 ]; then
    echo "FAIL: \"$cmd\" did not end"; tail -n3 "$dir/out.txt"; echo 1 >"$dir/failed"
  elif [ $template = 0 ] && [ "$status" != 0 ]; then
    echo "FAIL: \"$cmd\" ended with status $status against the simulated peers"
    grep -h "problem" "$dir/out.txt" "$dir/err.txt" | head -n 10; tail -n3 "$dir/out.txt"; echo 1 >"$dir/failed"
  elif [ $template = 1 ] && [ "$status" = 0 ]; then
    echo "FAIL: \"$cmd\" ended with status 0 though it names no device that can be reached"; echo 1 >"$dir/failed"
  elif [ "$status" != 0 ] && ! grep -qiE "problem|not |no |cannot|could not|refused|usage|unknown|invalid" "$dir/out.txt" "$dir/err.txt"; then
    echo "FAIL: \"$cmd\" ended with status $status and no words why"; tail -n3 "$dir/out.txt"; echo 1 >"$dir/failed"
  else
    echo "ok: \"$cmd\" ended with status $status: $(grep -v '^tesk_app: sdk\|^$' "$dir/out.txt" | tail -n1)"
  fi
  if grep -q "ERROR: .*Sanitizer\|runtime error:" "$dir/err.txt"; then
    echo "FAIL: sanitizer report for \"$cmd\""; grep -A30 "Sanitizer\|runtime error:" "$dir/err.txt" | head -40; echo 1 >"$dir/failed"
  fi
  exit 0
fi

README=$1
export APP=$2 DEMO=$3 CLOUDSIM=$4 SIMDEVICE=$5 PUSHSIM=$6 OUT=$7
rm -rf "$OUT"; mkdir -p "$OUT"

# The commands: indented lines of the command blocks, and `...` spans of the text.
{
  sed -n 's/^    \(\([A-Z_]*=[^ ]* \)*\.\/scripts\/run\.sh.*\)$/\1/p' "$README" | sed 's/[[:space:]]*#.*$//'
  grep -o '`\([A-Z_]*=[^ `]* \)*\./scripts/run\.sh[^`]*`' "$README" | tr -d '`'
} | sed 's/[[:space:]]*$//' | sort -u >"$OUT/commands.txt"
[ -s "$OUT/commands.txt" ] || { echo "FAIL: no command found in $README"; exit 1; }
if [ -n "${XS_README_PART:-}" ]; then
  part=${XS_README_PART%/*} parts=${XS_README_PART#*/}
  awk -v i="$part" -v n="$parts" '(NR - 1) % n == i - 1' "$OUT/commands.txt" >"$OUT/part.txt"
  mv "$OUT/part.txt" "$OUT/commands.txt"
fi

n=0 jobs_max=${XS_README_JOBS:-4}
while IFS= read -r cmd; do
  n=$((n + 1))
  mkdir -p "$OUT/$n"
  while [ "$(jobs -pr | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  unshare --net bash "$HERE/readme_commands.sh" --one "$n" "$cmd" >"$OUT/$n/report" 2>&1 </dev/null &
done <"$OUT/commands.txt"
wait
fail=0
for i in $(seq "$n"); do
  cat "$OUT/$i/report"
  [ -e "$OUT/$i/failed" ] && fail=1
  if [ ! -e "$OUT/$i/status" ]; then
    echo "FAIL: \"$(sed -n "${i}p" "$OUT/commands.txt")\" was not run to its end"; fail=1
  fi
done
echo "$n command(s)"
exit $fail
