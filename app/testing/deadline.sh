# Sourced by the application's test scripts. Their waits (a peer's first line, an X server's
# socket, a name on the bus) are deadlines of a quiet machine, raised by the same scale as the
# C++ tests' waits and the walk's steps (cmake/testing/XsDeadline.h): XS_DEADLINE_SCALE when it
# is a number from 1 to 1000, else 8 for a sanitizer build (XS_SANITIZE=asan or tsan, which the
# build gives these tests) or when CI is set, else 1.
xs_deadline_scale() {
  local v=${XS_DEADLINE_SCALE:-}
  if [[ $v =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v s="$v" 'BEGIN { exit !(s >= 1 && s <= 1000) }'; then
    echo "$v"
  elif [[ ${XS_SANITIZE:-none} == asan || ${XS_SANITIZE:-none} == tsan ]] ||
       [[ -n ${CI:-} && ${CI} != 0 && ${CI} != false ]]; then
    echo 8
  else
    echo 1
  fi
}
XS_SCALE=$(xs_deadline_scale)
export XS_SCALE

# xs_deadline_ms MS: MS raised by the scale (whole milliseconds).
xs_deadline_ms() { awk -v ms="$1" -v s="$XS_SCALE" 'BEGIN { printf "%d\n", ms * s }'; }

# xs_wait_until SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it succeeds
# or the raised SECONDS have passed; then says on standard error what it waited for, for how
# long, and fails.
xs_wait_until() {
  local seconds=$1 what=$2
  shift 2
  local limit_ms end
  limit_ms=$(xs_deadline_ms $((seconds * 1000)))
  end=$(($(date +%s%3N) + limit_ms))
  until "$@"; do
    if [ "$(date +%s%3N)" -ge "$end" ]; then
      echo "wait for $what: gave up after $((limit_ms / 1000)) s ($seconds s on a quiet machine, deadline scale $XS_SCALE)" >&2
      return 1
    fi
    sleep 0.1
  done
}
export -f xs_deadline_scale xs_deadline_ms xs_wait_until
