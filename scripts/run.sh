#!/usr/bin/env bash
# Sets up, builds and runs the main job: the simulated device starts on loopback and a
# network device logs in to it, showing the session id and the keep-alive exchange.
# Extra arguments go to the demo (--seconds N, --keepalive-ms N).
# The runtime benchmark: ./build/release/bench/runtime/bench_runtime
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target netsdk_demo bench_runtime
exec ./build/release/sdk/netsdk/demo/netsdk_demo "$@"
