#!/usr/bin/env bash
# scripts/fuzz.sh [TARGET] [SECONDS]
# Builds the fuzz targets (fuzz/*_fuzzer.cpp) with clang's libFuzzer and the address and
# undefined-behaviour sanitizers in build-fuzz/, then runs TARGET (every target when it is "all"
# or not given) for SECONDS each (60 by default). Each run first replays the kept findings
# (fuzz/findings/<target>/), then starts from the committed corpus (fuzz/corpus/<target>/) with
# that target's dictionary, when it has one, and grows a working corpus in build-fuzz/corpus/<target>/. Crashes, leaks, time-outs and out-of-memory inputs land in
# build-fuzz/findings/<target>/; to keep one as a regression input, copy it to fuzz/findings/<target>/,
# where the replay test of the normal test run picks it up. clang comes from scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
jobs=${FUZZ_BUILD_JOBS:-2}

if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing: run scripts/install-deps.sh" >&2
  exit 2
fi

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF \
    -DQV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >build-fuzz.configure.log
  mv build-fuzz.configure.log build-fuzz/configure.log
fi
# clang cannot instrument coroutine bodies; the configure step lists the sources built without coverage.
grep -o 'coroutine sources without coverage: .*' build-fuzz/configure.log | tr ';' ' ' || true

all_targets=()
for f in fuzz/*_fuzzer.cpp; do
  n=$(basename "$f" _fuzzer.cpp)
  all_targets+=("$n")
done
if [ "$target" = all ]; then
  targets=("${all_targets[@]}")
else
  targets=("$target")
fi

cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/qv_fuzz_}"

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
        -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "fuzz/dict/$t.dict" ] && args+=(-dict="fuzz/dict/$t.dict")
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  echo "== $t: ${seconds}s"
  log=build-fuzz/$t.log
  # Past findings are run once first, not used as seeds: some are large by design (a 50,000-digit
  # literal) and would slow every mutation made from them a hundredfold.
  if [ -d "fuzz/findings/$t" ] && ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
      "build-fuzz/bin/qv_fuzz_$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" \
      "fuzz/findings/$t" >"$log" 2>&1; then
    echo "   a past finding fails again: see $log"
    status=1
    continue
  fi
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
      "build-fuzz/bin/qv_fuzz_$t" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "   finding: see $log and $findings/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | sed 's/^/   /' || true
done
exit $status
