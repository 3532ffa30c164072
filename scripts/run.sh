#!/usr/bin/env bash
# Sets up, builds and runs the main job: live video of one device through the C entry points
# (the simulated device on loopback unless --host is given). Extra arguments go to the program
# (--host, --port, --user, --snapshot, --record, --seconds, --headless, --tour, --verbose, --help).
# The runtime benchmark: ./build/release/bench/runtime/bench_runtime
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so a fresh clone anywhere reuses cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target tesk_demo bench_runtime
exec ./build/release/TeskSDK/demo/tesk_demo "$@"
