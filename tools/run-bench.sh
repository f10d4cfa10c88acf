#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks optimised in build-bench/
# and runs each of them; arguments go to every benchmark
# (e.g. --benchmark_filter=gif). Figures are wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKESTRO_BUILD_TESTS=OFF -DKESTRO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
for bench in build-bench/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== ${bench##*/}"
  "$bench" "$@"
done
