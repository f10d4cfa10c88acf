#!/usr/bin/env bash
# Installs what is missing, builds Kestro and runs the tests headless.
#   tools/run-tests.sh                      every test, plain build in build/
#   tools/run-tests.sh --sanitize           AddressSanitizer + UBSan build in build-sanitize/
#   tools/run-tests.sh -R tst_loggerwindow  anything after the options goes to ctest
#   KESTRO_WERROR=ON makes every warning an error (CI sets it)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
build_dir=build
ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=ON; build_dir=build-sanitize ;;
    *) ctest_args+=("$arg") ;;
  esac
done

bash tools/setup.sh
jobs=$(nproc)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_SANITIZE="$sanitize" -DKESTRO_WERROR="${KESTRO_WERROR:-OFF}" -DKESTRO_BUILD_TESTS=ON \
  -DKESTRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" ${ctest_args[@]+"${ctest_args[@]}"}
