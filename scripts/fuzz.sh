#!/usr/bin/env bash
# fuzz.sh [seconds-per-target] [target ...]
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each target (all of them unless named)
# for the given time (default 60 s) on a copy of its seed corpus, one at a
# time on one core. Prints per target the inputs run and whether it found a
# fault; a fault's input is saved under the run folder, ready to be kept as
# fuzz/regressions/<target>/<name> once fixed. The repository's corpus is
# never grown by a run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true

# Only this script needs clang and libFuzzer, so CI never installs them.
scripts/apt_install.sh clang-15 libfuzzer-15-dev

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(sed -n 's/^fuzz_target(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt))
fi

export CCACHE_BASEDIR=$root
scripts/configure.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_FUZZ=ON \
  -DLEDGORA_BUILD_TESTS=OFF -DLEDGORA_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

run="$root/build-fuzz/runs/$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$run"
summary=()
found=0
for t in "${targets[@]}"; do
  work="$run/$t"
  mkdir -p "$work/crashes"
  cp -r "fuzz/corpus/$t" "$work/corpus"
  extra=()
  [ -d "fuzz/regressions/$t" ] && extra+=("fuzz/regressions/$t")
  echo "== $t for ${seconds}s"
  status=0
  (cd "$work" && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
    "$root/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$work/crashes/" corpus "${extra[@]/#/$root/}" \
      >"$work/log" 2>&1) || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  faults=$(ls "$work/crashes" | wc -l)
  if [ "$status" -ne 0 ] || [ "$faults" -ne 0 ]; then
    found=1
    line="$t: ${runs:-?} runs, FAULT (exit $status) — input in $work/crashes, log $work/log"
  else
    line="$t: ${runs:-?} runs, no fault"
  fi
  echo "$line"
  summary+=("$line")
done

echo
echo "== fuzzing: ${seconds}s per target (run folder $run)"
printf '%s\n' "${summary[@]}"
exit $found
