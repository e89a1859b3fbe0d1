#!/usr/bin/env bash
# The three jobs of a large table, by `qv-dev run` and by DuckDB on 8 threads, at 1M, 5M and 10M rows
# of 6 columns (bench/scale/make_scale_csv.py): each run's wall time, the median of 3 runs (the two
# tools' runs interleaved) and the ratio qv / DuckDB. Every result of ours is checked against DuckDB's.
#   sort:     sort on city ascending, then price descending (rows that tie keep their order)
#   group:    sum of price and count per key, a key of rows / 2 values
#   formulas: 30 added columns f1..f30 = price * i + qty
#
#   bash bench/scale.sh        SIZES="100000 1000000" RUNS=1 JOBS=sort bash bench/scale.sh
#
# Installs DuckDB's Node package into $DUCKDB_DIR (~/.cache/qv-compare by default) when it is missing.
# QVDEV names another qv-dev binary. Not run by the tests: the 10M input alone is about 450 MB.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-1000000 5000000 10000000}
jobs=${JOBS:-sort group formulas}
runs=${RUNS:-3}
threads=${DUCKDB_THREADS:-8}
python=/usr/bin/python3
qvdev=${QVDEV:-build/bin/qv-dev}
[ -x "$qvdev" ] || { echo "no $qvdev: build the qv-dev target first" >&2; exit 2; }

duckdb_dir=${DUCKDB_DIR:-$HOME/.cache/qv-compare}
if [ ! -d "$duckdb_dir/node_modules/@duckdb/node-api" ]; then
  echo "installing @duckdb/node-api into $duckdb_dir..." >&2
  mkdir -p "$duckdb_dir"
  npm install --prefix "$duckdb_dir" --no-audit --no-fund --silent @duckdb/node-api >/dev/null
fi

work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
if [ -z "${KEEP:-}" ] && [ -z "${WORK:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work folder: $work" >&2; fi
"$python" bench/scale/make_pipelines.py "$work"

# seconds COMMAND...: runs the command, prints its wall seconds; fails as it does.
seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > "$work/last.out" 2> "$work/last.err" || { cat "$work/last.err" >&2; return 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-9s %10s %24s %24s %10s\n' job rows "qv s (runs)" "duckdb s (runs)" "qv/duckdb"
for rows in $sizes; do
  input=$work/input_$rows.csv
  [ -f "$input" ] || "$python" bench/scale/make_scale_csv.py "$rows" > "$input"
  for job in $jobs; do
    qv_times=() dk_times=()
    for ((r = 1; r <= runs; r++)); do
      rm -rf "$work/qv_$job" "$work/duckdb_$job.csv"
      mkdir -p "$work/qv_$job"
      qv_times+=("$(seconds "$qvdev" run "$work/$job.json" "$input" "$work/qv_$job")")
      dk_times+=("$(seconds node bench/scale/duckdb_scale_job.mjs "$job" "$duckdb_dir" "$input" \
        "$work/duckdb_$job.csv" "$threads")")
      if [ "$r" -eq 1 ]; then
        node bench/scale/duckdb_scale_job.mjs check "$job" "$duckdb_dir" "$work/qv_$job/result.csv" \
          "$work/duckdb_$job.csv" || exit 1
      fi
    done
    qv=$(echo "${qv_times[*]}" | median)
    dk=$(echo "${dk_times[*]}" | median)
    printf '%-9s %10s %24s %24s %10s\n' "$job" "$rows" "$qv (${qv_times[*]})" "$dk (${dk_times[*]})" \
      "$(awk -v a="$qv" -v b="$dk" 'BEGIN { printf "%.2f", a / b }')"
  done
  [ -n "${KEEP:-}" ] || rm -f "$input"
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
