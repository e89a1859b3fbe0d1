#!/usr/bin/env bash
# The jobs of a large table, by `qv-dev run` and by DuckDB on 8 threads, at 1M, 5M and 10M rows of 6
# columns (bench/scale/make_scale_csv.py: id, qty 1-100, price 0.50-999.99, a city of 20, a key of
# rows / 2 values, a date): each run's wall time and peak resident memory, the medians of 3 runs (the
# two tools' runs interleaved) and the ratios qv / DuckDB. Every result of ours is checked against
# DuckDB's, order included (bench/scale/duckdb_scale_job.mjs).
#   copy           the table as it is
#   filter_num1    price < 10 (keeps about 1%)           filter_num80   qty > 20 (about 80%)
#   filter_text80  city not one of four cities (80%)     filter_text1   key ends with "00" (about 1%)
#   sort_num_text  qty descending, then key              sort           city, then price descending
#   sort_num       price alone
#   group20        per city: sum, count, avg, min, max, median, count unique, first and last
#   group20_join   per city: the keys joined in row order
#   group          per key (rows / 2 groups): sum of price and count
#   pipeline       qty >= 50, total = price * qty, sum of total and count per city
#   sort_codes     rows / 2 rows of a unique 32-letter text, sorted descending
#   sort_bodies    rows / 10 rows of a 1 KB text, sorted on it
#   formulas       30 added columns f1..f30 = price * i + qty
#
#   bash bench/scale.sh        SIZES="100000 1000000" RUNS=1 JOBS="sort group" bash bench/scale.sh
#
# Installs DuckDB's Node package into $DUCKDB_DIR (~/.cache/qv-compare by default) when it is missing.
# QVDEV names another qv-dev binary. Not run by the tests: the 10M input alone is about 450 MB.
set -euo pipefail
cd "$(dirname "$0")/.."

all_jobs="copy filter_num1 filter_num80 filter_text80 filter_text1 sort_num_text sort sort_num group20
  group20_join group pipeline sort_codes sort_bodies formulas"
sizes=${SIZES:-1000000 5000000 10000000}
jobs=${JOBS:-$all_jobs}
runs=${RUNS:-3}
threads=${DUCKDB_THREADS:-8}
python=/usr/bin/python3
qvdev=${QVDEV:-build/bin/qv-dev}
[ -x "$qvdev" ] || { echo "no $qvdev: build the qv-dev target first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: install the time package" >&2; exit 2; }
for job in $jobs; do
  case " $(echo $all_jobs) " in *" $job "*) ;; *) echo "unknown job $job ($(echo $all_jobs))" >&2; exit 2 ;; esac
done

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

# measure COMMAND...: runs the command, prints its wall seconds and peak resident megabytes; fails as
# it does.
measure() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/last.peak" "$@" > "$work/last.out" 2> "$work/last.err" \
    || { cat "$work/last.err" >&2; return 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v kb="$(tail -n 1 "$work/last.peak")" 'BEGIN { printf "%.3f %.0f\n", b - a, kb / 1024 }'
}

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# input ROWS JOB: the job's input file at ROWS rows, made when missing.
input() {
  local rows=$1 kind=table count=$1
  case "$2" in
    sort_codes) kind=codes count=$((rows / 2)) ;;
    sort_bodies) kind=bodies count=$((rows / 10)) ;;
  esac
  local file=$work/input_${kind}_$rows.csv
  [ -f "$file" ] || "$python" bench/scale/make_scale_csv.py "$count" "$kind" > "$file"
  echo "$file"
}

printf '%-13s %9s %26s %26s %7s %8s %8s %7s\n' job rows "qv s (runs)" "duckdb s (runs)" "qv/dk" "qv MB" "dk MB" \
  "qv/dk"
for rows in $sizes; do
  for job in $jobs; do
    file=$(input "$rows" "$job")
    qv_times=() dk_times=() qv_peaks=() dk_peaks=()
    for ((r = 1; r <= runs; r++)); do
      rm -rf "$work/qv_$job" "$work/duckdb_$job.csv"
      mkdir -p "$work/qv_$job"
      read -r t m < <(measure "$qvdev" run "$work/$job.json" "$file" "$work/qv_$job")
      [ -n "${m:-}" ] || exit 1
      qv_times+=("$t") qv_peaks+=("$m")
      read -r t m < <(measure node bench/scale/duckdb_scale_job.mjs "$job" "$duckdb_dir" "$file" \
        "$work/duckdb_$job.csv" "$threads")
      [ -n "${m:-}" ] || exit 1
      dk_times+=("$t") dk_peaks+=("$m")
      if [ "$r" -eq 1 ]; then
        node bench/scale/duckdb_scale_job.mjs check "$job" "$duckdb_dir" "$file" "$work/qv_$job/result.csv" \
          "$work/duckdb_$job.csv" || exit 1
      fi
    done
    qv=$(echo "${qv_times[*]}" | median) dk=$(echo "${dk_times[*]}" | median)
    qm=$(echo "${qv_peaks[*]}" | median) dm=$(echo "${dk_peaks[*]}" | median)
    printf '%-13s %9s %26s %26s %7s %8s %8s %7s\n' "$job" "$rows" "$qv (${qv_times[*]})" "$dk (${dk_times[*]})" \
      "$(awk -v a="$qv" -v b="$dk" 'BEGIN { printf "%.2f", a / b }')" "$qm" "$dm" \
      "$(awk -v a="$qm" -v b="$dm" 'BEGIN { printf "%.2f", a / b }')"
  done
  [ -n "${KEEP:-}" ] || rm -f "$work"/input_*_"$rows".csv
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
