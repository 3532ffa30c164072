#!/usr/bin/env bash
# The application with a data folder that cannot hold anything: TESK_SHELL_HOME names a regular
# file, or a folder under one. Off screen it ends at once with a status other than 0 and says
# why, in the words of the text table of the language it runs in (every language offered).
# usage: run_unusable_home.sh TESK_APP LANG_DIR OUTDIR
set -euo pipefail
APP=$1 LANGS=$2 OUT=$3
rm -rf "$OUT"; mkdir -p "$OUT"
echo "not a folder" >"$OUT/file"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS LC_ALL LC_MESSAGES LANGUAGE
export XDG_RUNTIME_DIR=$OUT/run XDG_CONFIG_HOME=$OUT/config
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
# The text of KEY in the table of language L.
text() { sed -n "s/^$2=//p" "$LANGS/$1.txt" | head -n1; }
fail=0
for case in "$OUT/file" "$OUT/file/home"; do
  # The application takes Chinese by its script (as the phone names its languages).
  for l in en:en_US zh_CN:zh_Hans_CN zh_TW:zh_Hant_TW ko_KR:ko_KR; do
    table=${l%%:*} locale=${l#*:}
    status=0
    LANG=$locale.UTF-8 TESK_SHELL_HOME=$case "$APP" --walk >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
    words=$(text "$table" Data_Folder_Not_A_Folder)
    [ -n "$words" ] || { echo "FAIL: no Data_Folder_Not_A_Folder in $table.txt"; fail=1; continue; }
    if [ "$status" -eq 0 ]; then echo "FAIL: $case ($table): ended with 0"; fail=1; fi
    grep -qF -- "$words" "$OUT/app.out" || { echo "FAIL: $case ($table): no \"$words\" in: $(head -c 400 "$OUT/app.out")"; fail=1; }
    grep -qF -- "$case" "$OUT/app.out" || { echo "FAIL: $case ($table): the folder is not named"; fail=1; }
    if grep -q "walk done\|screen " "$OUT/app.out"; then echo "FAIL: $case ($table): it walked on"; fail=1; fi
    if grep -qv "^tesk_app: " "$OUT/app.out"; then echo "FAIL: other output on standard output: $(grep -v "^tesk_app: " "$OUT/app.out" | head -3)"; fail=1; fi
    if grep -q "ERROR: .*Sanitizer\|runtime error:" "$OUT/app.err"; then
      echo "FAIL: sanitizer report"; grep -A30 "Sanitizer\|runtime error:" "$OUT/app.err" | head -40; fail=1
    fi
  done
done
[ "$(cat "$OUT/file")" = "not a folder" ] || { echo "FAIL: the file in the folder's place was changed"; fail=1; }
[ "$fail" = 0 ] && echo PASS
exit $fail
