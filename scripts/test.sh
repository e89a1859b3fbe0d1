#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on Qt's offscreen platform.
#   scripts/test.sh              all tests but the optional oracle checks
#   scripts/test.sh --sanitize   the same under the address and undefined-behaviour sanitizers
#   scripts/test.sh --oracle     also the oracle checks against outside programs
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_args=()
exclude=(-LE oracle)
for a in "$@"; do
  case "$a" in
    --sanitize) build_args+=(--sanitize) ;;
    --oracle) exclude=() ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done
build_dir=$(bash scripts/build.sh "${build_args[@]}" | tail -n 1)
# Lists file:line of every co_await full expression holding a temporary GCC 12 destroys twice.
bash scripts/check-coawait-temporaries.sh "$build_dir"
# Lists file:line of every coroutine that co_returns a member, which the task moves out.
bash scripts/check-coreturn-members.sh --self-test
bash scripts/check-coreturn-members.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
cd "$build_dir"
ctest --output-on-failure --timeout 300 -j "$(nproc)" "${exclude[@]}"
