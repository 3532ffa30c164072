#!/usr/bin/env bash
# moc_cache_test.sh CACHE_SCRIPT: the moc cache gives back exactly what moc wrote, with this
# clone's paths, and runs moc again when a file moc read has changed, for a clone at another
# path, and when the compiler cache is turned off.
set -euo pipefail
script=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
export XS_MOC_CACHE=$t/cache
unset CCACHE_DISABLE
py=/usr/bin/python3; [ -x "$py" ] || py=python3

# A stand-in for moc: writes an output naming its input and a dependency file, counts its runs.
cat >"$t/moc" <<'MOC'
#!/bin/sh
dir=$(dirname "$0")
echo run >>"$dir/runs"
out=""; prev=""; for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; input=$a; done
{ echo "// from $input"; cat "$input"; } >"$out"
printf '%s: %s \\\n  %s\n' "$out" "$input" "$(dirname "$input")/dep.h" >"$out.d"
MOC
chmod +x "$t/moc"

make_clone() { # make_clone DIR: a checkout with its build folder inside
  mkdir -p "$1/src/build/gen"
  echo "class A;" >"$1/src/a.h"
  echo "#define X 1" >"$1/src/dep.h"
}
moc() { # moc CLONE: one AUTOMOC-like call
  "$py" -S "$script" "$1/src" "$1/src/build" "$t/moc" -I"$1/src" --output-dep-file \
    -o "$1/src/build/gen/moc_a.cpp" "$1/src/a.h"
}
runs() { [ -f "$t/runs" ] && wc -l <"$t/runs" || echo 0; }
fail() { echo "FAIL: $*"; exit 1; }

make_clone "$t/one"
moc "$t/one"
[ "$(runs)" -eq 1 ] || fail "first call did not run moc"
cp "$t/one/src/build/gen/moc_a.cpp" "$t/want.cpp"
cp "$t/one/src/build/gen/moc_a.cpp.d" "$t/want.d"
rm "$t/one/src/build/gen/moc_a.cpp"*
moc "$t/one"
[ "$(runs)" -eq 1 ] || fail "unchanged input ran moc again"
cmp -s "$t/want.cpp" "$t/one/src/build/gen/moc_a.cpp" || fail "output differs from moc's"
cmp -s "$t/want.d" "$t/one/src/build/gen/moc_a.cpp.d" || fail "dependency file differs from moc's"

# Another clone at another path: served, with its own paths.
make_clone "$t/two"
moc "$t/two"
[ "$(runs)" -eq 1 ] || fail "a clone at another path ran moc"
grep -q "from $t/two/src/a.h" "$t/two/src/build/gen/moc_a.cpp" || fail "output names another clone"
grep -q "^$t/two/src/build/gen/moc_a.cpp: $t/two/src/a.h" "$t/two/src/build/gen/moc_a.cpp.d" ||
  fail "dependency file names another clone"

# A header moc read changed: moc runs again, and the new output is served next time.
echo "#define X 2" >"$t/two/src/dep.h"
moc "$t/two"
[ "$(runs)" -eq 2 ] || fail "a changed dependency did not run moc"
moc "$t/two"
[ "$(runs)" -eq 2 ] || fail "the new output was not kept"

# The input itself changed.
echo "class B;" >"$t/two/src/a.h"
moc "$t/two"
[ "$(runs)" -eq 3 ] || fail "a changed input did not run moc"
grep -q "class B;" "$t/two/src/build/gen/moc_a.cpp" || fail "stale output after a changed input"

# Turned off with the compiler cache.
CCACHE_DISABLE=1 moc "$t/two"
[ "$(runs)" -eq 4 ] || fail "CCACHE_DISABLE did not run moc"
echo "moc cache: PASS"
