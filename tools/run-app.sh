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

# Local server: unless something answers on the development address, start
# kestro-server there with its data under the user's data folder, and run the
# app in development mode against it. KESTRO_LOCAL_SERVER=0 skips this.
if [ "${KESTRO_LOCAL_SERVER:-1}" != "0" ]; then
  cmake --build build-app -j "$(nproc)" --target kestro-server
  if ! (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; then
    server_data="${XDG_DATA_HOME:-$HOME/.local/share}/kestro/server"
    mkdir -p "$server_data"
    build-app/server/kestro-server --port 3000 --data "$server_data" >>"$server_data/server.log" 2>&1 &
    for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null && break; sleep 0.1; done
  fi
  export KESTRO_APP_MODE=Development
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build-app/src/kestro "$@"
fi
exec build-app/src/kestro "$@"
