#!/usr/bin/env bash
# Installs what is missing, builds Kestro in build-app/ (the app alone, without
# tests or benchmarks, so that it never reconfigures the test build) and
# starts it with the given arguments. Without a display it runs under Xvfb.
#   KESTRO_BUILD_JOBS limits the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KESTRO_BUILD_JOBS:-$(nproc)}"
bash tools/setup.sh
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_BUILD_TESTS=OFF -DKESTRO_BUILD_BENCH=OFF >/dev/null
cmake --build build-app -j "$jobs" --target kestro

# The server this script starts, if any: stopped when the app ends (or the
# script is stopped). A server that was already running is left alone.
server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$server_pid" 2>/dev/null && kill -KILL "$server_pid" 2>/dev/null
  fi
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
# A signal to this script goes on to the app (and, under Xvfb, to what
# xvfb-run started); the server is stopped once the app has ended.
app_pid=""
forward() {
  [ -n "$app_pid" ] || return 0
  local child
  for child in $(pgrep -P "$app_pid" 2>/dev/null); do kill -"$1" "$child" 2>/dev/null || true; done
  kill -"$1" "$app_pid" 2>/dev/null || true
}
trap stop_server EXIT
# Background jobs of a script ignore SIGINT: the app is asked to end with TERM.
trap 'forward TERM' INT
trap 'forward TERM' TERM
trap 'forward HUP' HUP

# Local server: unless something answers on the development address, start
# kestro-server there with its data under the user's data folder, and run the
# app in development mode against it. KESTRO_LOCAL_SERVER=0 skips this.
if [ "${KESTRO_LOCAL_SERVER:-1}" != "0" ]; then
  cmake --build build-app -j "$jobs" --target kestro-server
  if ! (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; then
    server_data="${XDG_DATA_HOME:-$HOME/.local/share}/kestro/server"
    mkdir -p "$server_data"
    build-app/server/kestro-server --port 3000 --data "$server_data" >>"$server_data/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null && break; sleep 0.1; done
  fi
  export KESTRO_APP_MODE=Development
fi

# The app runs as a child (not in this shell's place), so that the server can
# be stopped after it; wait returns early for a signal, so it waits again.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" build-app/src/kestro "$@" &
else
  build-app/src/kestro "$@" &
fi
app_pid=$!
status=0
while :; do
  wait "$app_pid" && status=0 || status=$?
  kill -0 "$app_pid" 2>/dev/null || break
done
exit "$status"
