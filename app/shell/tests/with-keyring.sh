#!/usr/bin/env bash
# Runs a command on a session bus of its own, with a Secret Service (gnome-keyring's secrets
# component) whose login keyring is made and unlocked with a test password. Home and runtime
# folders are temporary, so the keyring never touches the user's (or root's) own, and the
# socket paths work inside the test namespace and under a fresh clone run as root.
set -euo pipefail
. "$(dirname "$0")/../../testing/deadline.sh"
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "with-keyring: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
mkdir -p -m 0700 "$HOME" "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DISPLAY WAYLAND_DISPLAY
export TESK_TEST_KEYRING_HOME=$HOME
set +e
dbus-run-session -- bash -c '
  set -e
  # --start cannot take --unlock: a new daemon reads the password from standard input.
  printf %s "keyring-test-password" | gnome-keyring-daemon --daemonize --components=secrets --unlock >/dev/null
  # Wait for the name, so no call starts a second daemon by bus activation.
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
  }
  if ! xs_wait_until 10 "the Secret Service (org.freedesktop.secrets) on the bus" owned; then
    echo "with-keyring: names on the bus: $(dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>&1 | grep -o "string \"[^\"]*\"" | tr "\n" " ")" >&2
    exit 1
  fi
  export TESK_TEST_KEYRING=1
  exec "$@"' with-keyring "$@"
rc=$?
exit $rc
