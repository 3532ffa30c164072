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
emit_pch=0 out= dep= prev=
for a in "$@"; do
  if [ -n "$root" ] && [ "$prev" = -Xclang ]; then
    case $a in "$root"/*) a=$up${a#"$root"/} ;; esac
  fi
  case $prev in
    -o) out=$a ;;
    -MF) dep=$a ;;
  esac
  [ "$a" = -emit-pch ] && emit_pch=1
  args+=("$a")
  prev=$a
done

if [ $emit_pch = 0 ]; then
  exec "${args[@]}"
fi

# Building a precompiled header: args[0] is ccache, the compiler follows. ccache cannot keep it
# (it names this clone's files); cmake/build-cache.py keeps it, and writes its checksum.
# Outside the checkout (root empty) it is built as it stands, with no checksum.
[ -n "$root" ] || exec "${args[@]:1}"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" -S "${0%/*}/build-cache.py" pch "$root" "$cwd" "${args[@]:1}"
