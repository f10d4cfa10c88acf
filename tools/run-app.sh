#!/usr/bin/env bash
# Installs what is missing, builds Kestro in build-app/ (the app alone, without
# tests or benchmarks, so that it never reconfigures the test build) and
# starts it with the given arguments. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_BUILD_TESTS=OFF -DKESTRO_BUILD_BENCH=OFF >/dev/null
cmake --build build-app -j "$(nproc)" --target kestro
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build-app/src/kestro "$@"
fi
exec build-app/src/kestro "$@"
