#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize). Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build
extra=()
for a in "$@"; do
  case "$a" in
    --sanitize) build_dir=build-sanitize; extra+=(-DQV_SANITIZE=ON) ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)
if [ ! -f "$build_dir/build.ninja" ]; then
  # The layering test reads CMake's code model, which CMake writes only when asked before it runs.
  mkdir -p "$build_dir/.cmake/api/v1/query"
  : > "$build_dir/.cmake/api/v1/query/codemodel-v2"
  cmake -S . -B "$build_dir" -G Ninja "${extra[@]}" >/dev/null
fi
cmake --build "$build_dir" -j "$jobs"
echo "$build_dir"
