#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, ASan + UBSan) and runs
# each one for a short, bounded time; fails when any target crashes, leaks,
# hangs or trips a check.
#   tools/run-fuzz.sh [seconds] [--skip-regressions] [--jobs N] [area...]
#     seconds             fuzzing time per target, at most 60 (default 60)
#     --skip-regressions  do not replay fuzz/<area>/regressions first
#     --jobs N            targets run at once (default: all of them)
#     area                only these targets (json, frame, ...; default: all)
#   KESTRO_BUILD_JOBS limits the build's parallel jobs (default: every core).
#   KESTRO_WERROR=ON makes every warning an error (CI sets it).
# Each target starts from its committed seeds (fuzz/<area>/corpus) with a
# fixed seed, its dictionary and its options (fuzz/<area>/options); what it
# finds stays in build-fuzz/fuzz-runs/<area>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
replay=1
jobs=0
areas=()
while [ $# -gt 0 ]; do
  case "$1" in
    --skip-regressions) replay=0 ;;
    --jobs) jobs="$2"; shift ;;
    [0-9]*) seconds="$1" ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) areas+=("$1") ;;
  esac
  shift
done
if [ "$seconds" -gt 60 ]; then
  echo "run-fuzz: at most 60 s per target here; run a target by hand for longer (README)" >&2
  seconds=60
fi
if [ ${#areas[@]} -eq 0 ]; then
  for src in fuzz/*/fuzz_*.cpp; do areas+=("$(basename "$(dirname "$src")")"); done
fi
[ "$jobs" -gt 0 ] || jobs=${#areas[@]}

bash tools/setup.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  "${launcher[@]}" -DKESTRO_FUZZ=ON -DKESTRO_WERROR="${KESTRO_WERROR:-OFF}" -DKESTRO_BUILD_TESTS=OFF \
  -DKESTRO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${KESTRO_BUILD_JOBS:-$(nproc)}" --target kestro_fuzz

export QT_QPA_PLATFORM=offscreen
runs=build-fuzz/fuzz-runs

# One target: the regressions replayed, then fuzzing from a fresh copy of the seeds.
run_area() {
  local area="$1" dir="fuzz/$1" out="$runs/$1"
  local binary="build-fuzz/fuzz/fuzz_$1"
  local options=()
  [ -f "$dir/options" ] && read -r -a options < "$dir/options"
  rm -rf "$out" && mkdir -p "$out/corpus"
  if [ "$replay" = 1 ] && [ -d "$dir/regressions" ]; then
    if ! "$binary" "${options[@]}" -artifact_prefix="$out/" "$dir"/regressions/* >"$out/regressions.log" 2>&1; then
      echo "$area: a regression input fails again (log: $out/regressions.log)"
      return 1
    fi
  fi
  local dict=()
  [ -f "$dir/$area.dict" ] && dict=(-dict="$dir/$area.dict")
  if ! "$binary" "${options[@]}" "${dict[@]}" -seed=1 -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$out/" "$out/corpus" "$dir/corpus" >"$out/fuzz.log" 2>&1; then
    echo "$area: the fuzzer found a fault (log: $out/fuzz.log)"
    return 1
  fi
  echo "$area: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz.log" | grep -o '[0-9]*$') inputs in ${seconds} s, no fault"
}

mkdir -p "$runs"
rm -f "$runs"/*.verdict
for area in "${areas[@]}"; do
  if [ ! -x "build-fuzz/fuzz/fuzz_$area" ]; then
    echo "run-fuzz: no target $area" >&2
    exit 2
  fi
done
# Each run leaves its verdict in a file: the job table cannot be trusted to
# keep the status of a job that `wait -n` has already collected.
for area in "${areas[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  ( if run_area "$area"; then echo ok >"$runs/$area.verdict"; else echo failed >"$runs/$area.verdict"; fi ) &
done
wait
failed=()
for area in "${areas[@]}"; do
  [ "$(cat "$runs/$area.verdict" 2>/dev/null)" = ok ] || failed+=("$area")
done

if [ ${#failed[@]} -gt 0 ]; then
  for area in "${failed[@]}"; do
    echo "---- $area"
    log="$runs/$area/fuzz.log"
    [ -s "$runs/$area/regressions.log" ] && grep -q -E "ERROR|runtime error|check failed|timeout" "$runs/$area/regressions.log" && log="$runs/$area/regressions.log"
    grep -E -A14 "ERROR|runtime error|check failed|timeout after" "$log" | head -24 || tail -20 "$log"
    ls "$runs/$area"/crash-* "$runs/$area"/leak-* "$runs/$area"/timeout-* "$runs/$area"/oom-* 2>/dev/null || true
  done
  echo "run-fuzz: faults in: ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzz: every target ran ${seconds} s without a fault"
