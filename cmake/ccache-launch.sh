#!/usr/bin/env bash
# Compiler launcher: ccache, so that a fresh clone at another path reuses what an earlier clone
# compiled.
#
# ccache makes the absolute paths under the checkout relative itself, except those passed to
# the compiler behind -Xclang: the shared precompiled header is named that way, so every file
# built with it would miss. Those are made relative here (ninja runs compiles from the build
# folder).
#
# A precompiled header holds the absolute paths of its headers, so two clones never build the
# same bytes and every file built with it would miss again. cmake/build-cache.py therefore
# builds it (with the headers inside it, so one from another clone works here too) and keeps
# it, and writes beside it a checksum of what it is made of (its flags and every header it
# read); ccache hashes that instead of the header (CCACHE_PCH_EXTSUM).
set -u
root=${0%/cmake/*}
cwd=$PWD
up=
case $cwd/ in
  "$root"/*)
    rest=${cwd#"$root"}
    while [ -n "$rest" ] && [ "$rest" != / ]; do
      up=../$up
      rest=${rest%/*}
    done
    ;;
  *) root= ;;
esac

args=()
emit_pch=0 use_pch=0 out= dep= prev=
for a in "$@"; do
  if [ -n "$root" ] && [ "$prev" = -Xclang ]; then
    case $a in "$root"/*) a=$up${a#"$root"/} ;; esac
  fi
  case $prev in
    -o) out=$a ;;
    -MF) dep=$a ;;
  esac
  [ "$a" = -emit-pch ] && emit_pch=1
  [ "$a" = -include-pch ] && use_pch=1
  args+=("$a")
  prev=$a
done

# A file built with a precompiled header lists that header's files in its dependency file as
# the header recorded them: one kept from another clone names that clone's own copy of the
# precompiled header's source, which is not here, and ninja would build the file again at every
# run. Those names are dropped (what the header is made of is tracked through the header itself).
drop_foreign_pch_sources() {
  local d=$1 line p kept=() dropped=0 first=1
  [ -f "$d" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    if [ $first = 1 ]; then first=0; kept+=("$line"); continue; fi
    p=${line#"${line%%[! ]*}"}
    p=${p%" \\"}
    case $p in
      */CMakeFiles/xs_pch_* | */CMakeFiles/xs_hc_*.dir/cmake_pch.hxx*)
        if [ ! -e "$p" ]; then dropped=1; continue; fi ;;
    esac
    kept+=("$line")
  done <"$d"
  [ $dropped = 1 ] || return 0
  printf '%s\n' "${kept[@]}" "" >"$d.tmp" && mv "$d.tmp" "$d"
}

# A precompiled header kept by cmake/build-cache.py (the shared ones, xs_pch_*, and the header
# check's, xs_hc_*) was built from a copy of its source in a
# place all clones share (its .src file names it): the file built with it includes that copy,
# which the compiler knows as the one inside the header, instead of this clone's.
if [ $use_pch = 1 ]; then
  pch= src=
  for ((i = 0; i + 2 < ${#args[@]}; i++)); do
    if [ "${args[i]}" = -include-pch ]; then pch=${args[i + 2]}; break; fi
  done
  if [ -n "$pch" ] && [ -f "$pch.src" ]; then
    IFS= read -r src <"$pch.src" || true
    if [ -n "$src" ] && [ -f "$src" ]; then
      for ((i = 0; i < ${#args[@]}; i++)); do
        case ${args[i]} in
          */CMakeFiles/xs_pch_*.dir/cmake_pch.hxx | */CMakeFiles/xs_hc_*.dir/cmake_pch.hxx) args[i]=$src ;;
        esac
      done
    fi
  fi
fi

if [ $emit_pch = 0 ]; then
  if [ $use_pch = 0 ] || [ -z "$dep" ]; then exec "${args[@]}"; fi
  "${args[@]}"
  rc=$?
  [ $rc = 0 ] && drop_foreign_pch_sources "$dep"
  exit $rc
fi

# Building a precompiled header: args[0] is ccache, the compiler follows. ccache cannot keep it
# (it names this clone's files); cmake/build-cache.py keeps it, and writes its checksum.
# Outside the checkout (root empty) it is built as it stands, with no checksum.
[ -n "$root" ] || exec "${args[@]:1}"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" -S "${0%/*}/build-cache.py" pch "$root" "$cwd" "${args[@]:1}"
