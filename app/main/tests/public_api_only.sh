#!/usr/bin/env bash
# Application code (tests aside) includes no SDK-internal header: only the C API's own
# (TeskSDK/, ZQAccountAPI/MCApi.h and CMApi.h, the fisheye engine's fisheye/Fisheye.h and the
# VR library's vr/Panomira.h) and the EGL view layer (media/gl/: the render view and display
# that stand in for the platform's GL views).
cd "$1"
found=$(grep -rEn '#include "(base|device|netsdk|cloud|media|player|download|agent|wificonfig|fisheye|vr|jxnat|ZQAccountAPI)/' \
  --include='*.cpp' --include='*.h' app | grep -v '/tests/' | grep -vE '"ZQAccountAPI/(MCApi|CMApi)\.h"' |
  grep -vE '"media/gl/' | grep -vE '"(fisheye/Fisheye|vr/Panomira)\.h"')
[ -z "$found" ] && exit 0
echo "$found"
exit 1
