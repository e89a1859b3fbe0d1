#!/usr/bin/env bash
# Lists every temporary that GCC 12 would destroy twice because its full expression holds a co_await
# (see coawait-temporaries.query), as file:line: what, and fails when there is one.
#   scripts/check-coawait-temporaries.sh BUILD_DIR [FILE...]
#   scripts/check-coawait-temporaries.sh --self-test
# Without files it checks every source of BUILD_DIR/compile_commands.json that holds a co_await.
# The self-test checks the cases file of tests/build/fixtures: exactly its lines marked
# "destroyed twice" must be found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
query="$here/coawait-temporaries.query"
tool=$(command -v clang-query-14 || command -v clang-query || true)
if [ -z "$tool" ]; then
  echo "clang-query is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ "${1:-}" = "--self-test" ]; then
  cases="$here/../tests/build/fixtures/coawait_temporaries_cases.cpp"
  expected=$(grep -n "// destroyed twice" "$cases" | cut -d: -f1 | sort -n)
  found=$("$tool" -f "$query" "$cases" -- -std=c++20 2>&1 \
    | sed -nE 's/^[^:]+:([0-9]+):[0-9]+: note: "[^"]+full expression" binds here$/\1/p' | sort -nu)
  if [ "$found" != "$expected" ]; then
    echo "expected lines:" $expected >&2
    echo "found lines:   " $found >&2
    exit 1
  fi
  echo "the check finds exactly the $(wc -l <<<"$expected") cases marked in $(basename "$cases")"
  exit 0
fi
build_dir=${1:?usage: check-coawait-temporaries.sh BUILD_DIR [FILE...]}
shift
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 - "$build_dir/compile_commands.json" <<'PY'
import json, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = entry["file"]
    if path in seen or "/_deps/" in path or "_autogen/" in path:
        continue
    seen.add(path)
    try:
        if "co_await" in open(path, encoding="utf-8", errors="replace").read():
            print(path)
    except OSError:
        pass
PY
)
fi
jobs=${QV_CHECK_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
# GCC's warning options mean nothing to clang; its parse errors would hide matches, so they fail too.
out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P "$jobs" "$tool" -p "$build_dir" -f "$query" \
  --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-everything 2>&1 || true)
errors=$(grep -iE '(^|: )(fatal )?error: ' <<<"$out" || true)
found=$(sed -nE 's/^([^:]+:[0-9]+):[0-9]+: note: "([^"]+full expression)" binds here$/\1: \2/p' <<<"$out" | sort -u)
status=0
if [ -n "$found" ]; then
  echo "$found"
  echo "Name these values in a local before the co_await: GCC 12 destroys such temporaries twice." >&2
  status=1
fi
if [ -n "$errors" ]; then
  echo "clang could not read every file, so not all of them were checked:" >&2
  echo "$errors" >&2
  status=2
fi
if [ "$status" -eq 0 ]; then
  echo "checked ${#files[@]} files: no co_await full expression makes a temporary GCC 12 destroys twice"
fi
exit "$status"
