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
# same bytes and every file built with it would miss again. The header is therefore built
# without ccache (an old clone's header names files that may be gone), and beside it goes a
# checksum of what it is made of (its flags and the content of every header it read);
# ccache hashes that instead of the header when CCACHE_SLOPPINESS has pch_external_checksum.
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

# Building a precompiled header: args[0] is ccache, the compiler follows.
[ -n "$out" ] && rm -f "$out.sum"
"${args[@]:1}" || exit
if [ -n "$out" ] && [ -n "$dep" ] && [ -f "$dep" ] && [ -n "$root" ]; then
  {
    # The flags, with the checkout's and build folder's paths left out.
    printf '%s\n' "${args[@]:1}" | sed -e "s|$root/|@/|g" -e "s|^$up|@/|"
    # Every header it read (system headers too: a library update changes the header).
    sed -e 's/\\$//' -e 's/^[^:]*:[[:space:]]*//' "$dep" | tr ' ' '\n' | sed '/^$/d' | sort -u |
      while read -r f; do
        g=${f#"$root"/}
        printf '%s ' "${g#"$up"}"
        sha256sum <"$f" 2>/dev/null || echo missing
      done
  } | sha256sum | cut -d' ' -f1 >"$out.sum"
fi
