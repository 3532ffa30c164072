#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: apt-get update
# runs only when something is missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl zlib1g-dev libcjson-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libx264-dev ffmpeg
  iproute2 iptables nftables nginx curl ccache python3
  clang libclang-rt-14-dev lld
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev
  libopenal-dev libopenal1 libx11-dev xvfb openbox libxtst-dev
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libplist-dev libjsoncpp-dev libpng-dev fonts-wqy-microhei
  libzbar-dev libqrencode-dev
  libsecret-1-dev gnome-keyring dbus dbus-bin dbus-daemon
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
