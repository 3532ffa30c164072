# Sourced by the scripts: how each build folder is configured, in one place.
# The sanitizer builds use clang at -O1 with line tables only: a third of gcc's -O2 -g compile
# time, and readable stacks. The ASan+UBSan build also carries libFuzzer's coverage, so the
# fuzz targets are built there with the tests instead of in a third build. Both link the
# project's libraries as shared ones: each of the two hundred test programs then links only
# its own code (about a fifth of the link time of copying every library into each).

# Paths relative to the checkout, so a fresh clone anywhere reuses cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Precompiled headers under ccache.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Files built with a precompiled header hash the checksum that cmake/ccache-launch.sh writes
# beside it, not the header (which holds the clone's paths).
export CCACHE_PCH_EXTSUM=1

XS_SAN_FLAGS="-O1 -gline-tables-only -DNDEBUG"

# xs_configure_sanitizer DIR asan|tsan
xs_configure_sanitizer() {
  # The ASan build also compiles every header alone (cmake/XsHeaderCheck.cmake; XS_HEADERS=OFF
  # leaves it out): its other sources build with a precompiled header, which would hide a header
  # that leans on it. About 90 processor-seconds with a warm cache, about 14 processor-minutes cold.
  local dir=$1 san=$2 fuzz=OFF headers=OFF
  [ "$san" = asan ] && fuzz=ON headers=${XS_HEADERS:-ON}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$XS_SAN_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$XS_SAN_FLAGS" \
    -DXS_SANITIZE="$san" -DXS_FUZZ=$fuzz -DXS_HEADER_CHECK=$headers -DBUILD_SHARED_LIBS=ON >/dev/null
}

# The release build of the main job and the benchmarks (the compiler cmake finds, -O3).
# Configured once with these settings: its builds re-run CMake by themselves when a CMake file
# changes, so a later start goes straight to the build.
xs_configure_release() {
  local args=(-S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release)
  if [ -f build/release/build.ninja ] && [ "$(cat build/release/.xs-configured 2>/dev/null)" = "${args[*]}" ]; then
    return 0
  fi
  cmake "${args[@]}" >/dev/null
  echo "${args[*]}" >build/release/.xs-configured
}
