#!/usr/bin/env bash
# Installs what is missing, builds Kestro and runs every test headless.
#   tools/run-tests.sh              plain build in build/
#   tools/run-tests.sh --sanitize   AddressSanitizer + UBSan build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
build_dir=build
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=ON; build_dir=build-sanitize ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

bash tools/setup.sh
jobs=$(nproc)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_SANITIZE="$sanitize" -DKESTRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
