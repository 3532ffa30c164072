#!/usr/bin/env bash
# build_cache_test.sh CACHE_SCRIPT: the cache of moc outputs and precompiled headers gives back
# exactly what the program wrote, with this clone's paths, also to a clone at another path; it
# runs the program again when a file it read has changed, and when the compiler cache is off.
set -euo pipefail
script=$(realpath "$1")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
export XS_BUILD_CACHE=$t/cache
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
  "$py" -S "$script" moc "$1/src" "$1/src/build" "$t/moc" -I"$1/src" --output-dep-file \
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

# A build folder at another depth of the checkout: moc runs again (real moc names the header
# by a path relative to its output, which would name nothing from there).
mkdir -p "$t/two/src/out/deeper/gen"
"$py" -S "$script" moc "$t/two/src" "$t/two/src/out/deeper" "$t/moc" -I"$t/two/src" --output-dep-file \
  -o "$t/two/src/out/deeper/gen/moc_a.cpp" "$t/two/src/a.h"
[ "$(runs)" -eq 2 ] || fail "an output of a build folder at another depth was served"
echo run >"$t/runs"  # back to one run, as the cases below count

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

# Precompiled headers: a stand-in compiler that writes a binary output and a dependency file.
cat >"$t/cc" <<'CC'
#!/bin/sh
dir=$(dirname "$0")
echo run >>"$dir/cc_runs"
out=""; dep=""; prev=""; for a in "$@"; do [ "$prev" = -o ] && out=$a; [ "$prev" = -MF ] && dep=$a; [ "$prev" = -c ] && src=$a; prev=$a; done
printf 'PCH\000' >"$out"; cat "$src" >>"$out"
printf '%s: %s %s\n' "$out" "$src" "$(dirname "$src")/dep.h" >"$dep"
CC
chmod +x "$t/cc"
pch() { # pch CLONE
  (cd "$1/src/build" && "$py" -S "$script" pch "$1/src" "$1/src/build" "$t/cc" -x c++-header \
    -MF gen/h.pch.d -o gen/h.pch -c "$1/src/a.h")
}
cc_runs() { [ -f "$t/cc_runs" ] && wc -l <"$t/cc_runs" || echo 0; }
pch "$t/one"
[ "$(cc_runs)" -eq 1 ] || fail "first header build did not run the compiler"
[ -s "$t/one/src/build/gen/h.pch.sum" ] || fail "no checksum beside the header"
pch "$t/two"
[ "$(cc_runs)" -eq 2 ] || fail "a header whose files differ was taken from the cache"
echo "class A;" >"$t/two/src/a.h"
echo "#define X 1" >"$t/two/src/dep.h"
rm -f "$t/two/src/build/gen/h.pch"*
pch "$t/two"
[ "$(cc_runs)" -eq 2 ] || fail "a clone at another path built the same header again"
cmp -s "$t/one/src/build/gen/h.pch" "$t/two/src/build/gen/h.pch" || fail "header differs from the compiler's"
cmp -s "$t/one/src/build/gen/h.pch.sum" "$t/two/src/build/gen/h.pch.sum" || fail "checksums differ between clones"
grep -q "^gen/h.pch: $t/two/src/a.h" "$t/two/src/build/gen/h.pch.d" || fail "dependency file names another clone"
CCACHE_DISABLE=1 pch "$t/two"
[ "$(cc_runs)" -eq 3 ] || fail "CCACHE_DISABLE did not build the header"
[ -s "$t/two/src/build/gen/h.pch.sum" ] || fail "no checksum without the cache"

# The header's own source files, which CMake writes into the build folder, are compiled from a
# place every clone shares: the files built with the header then name no clone's folder.
for c in one two; do
  mkdir -p "$t/$c/src/build/CMakeFiles/xs_pch_lib.dir"
  echo "#include <vector>" >"$t/$c/src/build/CMakeFiles/xs_pch_lib.dir/cmake_pch.hxx"
  echo "/* generated */" >"$t/$c/src/build/CMakeFiles/xs_pch_lib.dir/cmake_pch.hxx.cxx"
  (cd "$t/$c/src/build" && "$py" -S "$script" pch "$t/$c/src" "$t/$c/src/build" "$t/cc" -x c++-header \
    -Xclang -include -Xclang "$t/$c/src/build/CMakeFiles/xs_pch_lib.dir/cmake_pch.hxx" \
    -MF gen/g.pch.d -o gen/g.pch -c "$t/$c/src/build/CMakeFiles/xs_pch_lib.dir/cmake_pch.hxx.cxx")
done
[ "$(cc_runs)" -eq 4 ] || fail "a header built from the build folder was not shared between clones"
grep -q "^gen/g.pch: $t/cache/.*/cmake_pch.hxx.cxx" "$t/two/src/build/gen/g.pch.d" ||
  fail "a header built from the build folder names a clone: $(cat "$t/two/src/build/gen/g.pch.d")"
fixed=$(cat "$t/two/src/build/gen/g.pch.src")
case $fixed in "$t/cache/"*/cmake_pch.hxx) ;; *) fail "no shared copy named beside the header: $fixed" ;; esac
# The files built with it include that copy in place of the clone's own.
printf '#!/bin/sh\necho "$@" >"$XS_T/args"\n' >"$t/echo-cc"
chmod +x "$t/echo-cc"
(cd "$t/two/src/build" && XS_T=$t "$(dirname "$script")/ccache-launch.sh" "$t/echo-cc" -Xclang -include-pch \
  -Xclang gen/g.pch -Xclang -include -Xclang "$t/two/src/build/CMakeFiles/xs_pch_lib.dir/cmake_pch.hxx" -c x.cpp)
grep -q -- "-include -Xclang $fixed -c" "$t/args" || fail "the launcher kept the clone's header source: $(cat "$t/args")"

# The compiler launcher: a file built with a precompiled header kept from another clone keeps
# its real dependencies but not that clone's copy of the header's source (ninja would build it
# again at every run).
launcher=$(dirname "$script")/ccache-launch.sh
cat >"$t/cc" <<'CC'
#!/bin/sh
dep=""; prev=""; for a in "$@"; do [ "$prev" = -MF ] && dep=$a; prev=$a; done
printf 'x.o: %s \\\n  %s \\\n  %s\n' "$XS_T/one/src/a.h" "/nowhere/build/asan/CMakeFiles/xs_pch_lib.dir/cmake_pch.hxx" \
  "$XS_T/one/src/dep.h" >"$dep"
CC
chmod +x "$t/cc"
(cd "$t" && XS_T=$t "$launcher" "$t/cc" -Xclang -include-pch -Xclang h.pch -MD -MF x.d -o x.o -c a.cpp)
grep -q "nowhere" "$t/x.d" && fail "a missing header source of another clone stayed in the dependency file"
grep -q "^x.o: $t/one/src/a.h" "$t/x.d" || fail "the dependency file lost its first line"
grep -q "$t/one/src/dep.h" "$t/x.d" || fail "the dependency file lost a real dependency"
(cd "$t" && XS_T=$t "$launcher" "$t/cc" -MD -MF y.d -o y.o -c a.cpp)
grep -q "nowhere" "$t/y.d" || fail "a file built without a precompiled header had its dependency file changed"
echo "build cache: PASS"
