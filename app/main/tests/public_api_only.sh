#!/usr/bin/env bash
# Application code (tests aside) includes no SDK-internal header: only the C API's own
# (TeskSDK/, ZQAccountAPI/MCApi.h and CMApi.h) and the EGL view layer (media/gl/: the render
# view and display that stand in for the platform's GL views). An include that names a file of
# the application's own folders (app/config/device/...) is the application's.
cd "$1"
found=$(grep -rEn '#include "(base|device|netsdk|cloud|media|player|download|agent|wificonfig|fisheye|vr|jxnat|ZQAccountAPI)/' \
  --include='*.cpp' --include='*.h' app | grep -v '/tests/' | grep -vE '"ZQAccountAPI/(MCApi|CMApi)\.h"' |
  grep -vE '"media/gl/' |
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    area=$(cut -d/ -f1-2 <<<"$file")
    [ -e "$area/$inc" ] || echo "$line"
  done)
[ -z "$found" ] && exit 0
echo "$found"
exit 1
