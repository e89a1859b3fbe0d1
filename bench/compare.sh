#!/usr/bin/env bash
# Runs two jobs with `qv-dev run`, Miller, pandas and DuckDB (on one thread and on all), checks that
# every tool's result agrees and prints each one's wall time, peak memory and the ratios to ours.
#   orders: 1,000,000 rows x 10 columns (numbers, texts, dates; 73 MB). bench/compare/pipeline.json:
#           keep the rows with qty >= 50, add total = price * qty, sum and count the totals per
#           category, write CSV.
#   events: 3,000,000 rows of a mostly unique timestamp text, two numbers and two three-letter codes
#           (about 106 MB). bench/compare/pipeline_events.json: keep the rows with amount >= 20, add
#           unit_price = amount / units, count, average unit_price and sum amount per origin, sort by
#           the count (largest first), write CSV.
#
#   bash bench/compare.sh       JOBS=events bash bench/compare.sh       KEEP=1 keeps the work folder
#   ROWS=100000 EVENT_ROWS=300000 bash bench/compare.sh                 (smaller inputs)
#
# Installs miller and python3-pandas with apt-get and DuckDB's Node package with npm (into
# $DUCKDB_DIR, ~/.cache/qv-compare by default) when they are missing; only this script needs them.
# QVDEV names another qv-dev binary (a Release build, say).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-orders events}
python=/usr/bin/python3

missing=()
command -v mlr >/dev/null 2>&1 || missing+=(miller)
"$python" -c 'import pandas' >/dev/null 2>&1 || missing+=(python3-pandas)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}..." >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi

duckdb_dir=${DUCKDB_DIR:-$HOME/.cache/qv-compare}
if [ ! -d "$duckdb_dir/node_modules/@duckdb/node-api" ]; then
  echo "installing @duckdb/node-api into $duckdb_dir..." >&2
  mkdir -p "$duckdb_dir"
  npm install --prefix "$duckdb_dir" --no-audit --no-fund --silent @duckdb/node-api >/dev/null
fi

qvdev=${QVDEV:-build/bin/qv-dev}
[ -x "$qvdev" ] || bash scripts/build.sh >/dev/null

work=$(mktemp -d)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work folder: $work" >&2; fi

# measure JOB NAME COMMAND...: runs the command under /usr/bin/time -v, keeps its wall seconds and
# peak resident megabytes in $work/JOB/NAME.wall and $work/JOB/NAME.peak.
measure() {
  local dir=$work/$1 name=$2
  shift 2
  if ! /usr/bin/time -v -o "$dir/$name.time" "$@" > "$dir/$name.stdout" 2> "$dir/$name.stderr"; then
    echo "$name failed:" >&2
    cat "$dir/$name.stderr" "$dir/$name.time" >&2
    exit 1
  fi
  awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' \
    "$dir/$name.time" > "$dir/$name.wall"
  awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$dir/$name.time" > "$dir/$name.peak"
}

# run_job JOB ROWS MAKER PIPELINE CHECK_ARGS -- MILLER_VERBS...: makes the job's input, runs every
# tool on it, checks their results and prints the table.
run_job() {
  local job=$1 rows=$2 maker=$3 pipeline=$4 check=$5
  shift 6
  local dir=$work/$job
  mkdir -p "$dir/qv"
  echo "== $job: making $rows rows..." >&2
  "$python" "$maker" "$rows" > "$dir/input.csv"
  local input_mb
  input_mb=$(du -m "$dir/input.csv" | cut -f1)
  echo "running qv-dev run..." >&2
  measure "$job" qv "$qvdev" run "$pipeline" "$dir/input.csv" "$dir/qv" --stats
  echo "running Miller..." >&2
  measure "$job" mlr mlr --icsv --ocsv --ofmt '%.4f' "$@" "$dir/input.csv"
  cp "$dir/mlr.stdout" "$dir/mlr.csv"
  echo "running pandas..." >&2
  measure "$job" pandas "$python" bench/compare/pandas_job.py "$job" "$dir/input.csv" "$dir/pandas.csv"
  echo "running DuckDB..." >&2
  measure "$job" duckdb1 node bench/compare/duckdb_job.mjs "$job" "$duckdb_dir" "$dir/input.csv" "$dir/duckdb1.csv" 1
  measure "$job" duckdb node bench/compare/duckdb_job.mjs "$job" "$duckdb_dir" "$dir/input.csv" "$dir/duckdb.csv" 0

  echo "== $job: $rows rows, $input_mb MB; load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "qv-dev run steps:"
  grep -v '^QStandardPaths' "$dir/qv.stderr" | sed 's/^/  /'
  # shellcheck disable=SC2086 # the check's options are words
  "$python" bench/compare/check_results.py $check "$dir/qv/result.csv" "$dir/mlr.csv" "$dir/pandas.csv" \
    "$dir/duckdb1.csv" "$dir/duckdb.csv"
  local qv_wall qv_peak
  qv_wall=$(cat "$dir/qv.wall")
  qv_peak=$(cat "$dir/qv.peak")
  printf '%-8s %10s %12s %12s %12s\n' tool "wall s" "peak MB" "time / qv" "memory / qv"
  for tool in qv mlr pandas duckdb1 duckdb; do
    local wall peak
    wall=$(cat "$dir/$tool.wall")
    peak=$(cat "$dir/$tool.peak")
    awk -v t="$tool" -v w="$wall" -v p="$peak" -v qw="$qv_wall" -v qp="$qv_peak" \
      'BEGIN { printf "%-8s %10.2f %12.1f %12.2f %12.2f\n", t, w, p, (qw > 0 ? w / qw : 0), (qp > 0 ? p / qp : 0) }'
  done
  echo
}

for job in $jobs; do
  case "$job" in
    orders)
      run_job orders "${ROWS:-1000000}" bench/compare/make_csv.py bench/compare/pipeline.json "" -- \
        filter '$qty >= 50' then put '$total = $price * $qty' then stats1 -a sum,count -f total -g category
      ;;
    events)
      run_job events "${EVENT_ROWS:-3000000}" bench/compare/make_events_csv.py bench/compare/pipeline_events.json \
        "--descending rows" -- \
        filter '$amount >= 20' then put '$unit_price = $amount / $units' \
        then stats1 -a count,mean,sum -f unit_price,amount -g origin \
        then cut -o -f origin,unit_price_count,unit_price_mean,amount_sum \
        then rename unit_price_count,rows,unit_price_mean,avg_unit_price \
        then sort -nr rows
      ;;
    *) echo "unknown job $job (orders, events)" >&2; exit 2 ;;
  esac
done
