#!/usr/bin/env bash
# Runs three jobs with `qv-dev run`, Miller, pandas and DuckDB (on one thread and on all), checks that
# every tool's result agrees and prints each one's wall time, peak memory and the ratios to ours.
#   orders: 1,000,000 rows x 10 columns (numbers, texts, dates; 73 MB). bench/compare/pipeline.json:
#           keep the rows with qty >= 50, add total = price * qty, sum and count the totals per
#           category, write CSV.
#   events: 3,000,000 rows of a mostly unique timestamp text, two numbers and two three-letter codes
#           (about 106 MB). bench/compare/pipeline_events.json: keep the rows with amount >= 20, add
#           unit_price = amount / units, count, average unit_price and sum amount per origin, sort by
#           the count (largest first), write CSV.
#   xlsx:   1,000,000 rows x 6 columns (two whole numbers, a price, two texts, a date; 43 MB). The
#           copy of the table from CSV to CSV (bench/compare/pipeline_copy.json), from CSV to XLSX
#           (pipeline_copy_xlsx.json) and from that workbook back to CSV, by qv-dev run, DuckDB (its
#           excel extension, where it loads), openpyxl and, where they are installed in $DUCKDB_DIR,
#           ExcelJS and SheetJS. Every tool's CSV, and every workbook read back by qv-dev run, must
#           hold the input's cells.
#
#   bash bench/compare.sh       JOBS=events bash bench/compare.sh       KEEP=1 keeps the work folder
#   ROWS=100000 EVENT_ROWS=300000 XLSX_ROWS=100000 bash bench/compare.sh (smaller inputs)
#
# Installs miller and python3-pandas with apt-get and DuckDB's Node package with npm (into
# $DUCKDB_DIR, ~/.cache/qv-compare by default) when they are missing; only this script needs them.
# QVDEV names another qv-dev binary (a Release build, say).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-orders events xlsx}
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

# record JOB NAME COMMAND...: runs the command under /usr/bin/time -v, keeps its wall seconds and
# peak resident megabytes in $work/JOB/NAME.wall and $work/JOB/NAME.peak; fails as the command does.
record() {
  local dir=$work/$1 name=$2
  shift 2
  /usr/bin/time -v -o "$dir/$name.time" "$@" > "$dir/$name.stdout" 2> "$dir/$name.stderr" || return 1
  awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' \
    "$dir/$name.time" > "$dir/$name.wall"
  awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$dir/$name.time" > "$dir/$name.peak"
}

# measure JOB NAME COMMAND...: record, stopping the script when the command fails.
measure() {
  if ! record "$@"; then
    echo "$2 failed:" >&2
    cat "$work/$1/$2.stderr" "$work/$1/$2.time" >&2
    exit 1
  fi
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
  print_table "$job" qv qv mlr pandas duckdb1 duckdb
  echo
}

# print_table JOB REFERENCE TOOL...: each tool's wall time and peak memory and their ratios to the
# reference tool's; a tool without a result is left out.
print_table() {
  local dir=$work/$1 ref=$2
  shift 2
  local ref_wall ref_peak
  ref_wall=$(cat "$dir/$ref.wall")
  ref_peak=$(cat "$dir/$ref.peak")
  printf '%-16s %10s %12s %12s %12s\n' tool "wall s" "peak MB" "time / $ref" "memory / $ref"
  for tool in "$@"; do
    [ -f "$dir/$tool.wall" ] || continue
    awk -v t="$tool" -v w="$(cat "$dir/$tool.wall")" -v p="$(cat "$dir/$tool.peak")" -v qw="$ref_wall" \
      -v qp="$ref_peak" \
      'BEGIN { printf "%-16s %10.2f %12.1f %12.2f %12.2f\n", t, w, p, (qw > 0 ? w / qw : 0), (qp > 0 ? p / qp : 0) }'
  done
}

# The xlsx job: copies between CSV and XLSX.
run_xlsx_job() {
  local rows=$1 dir=$work/xlsx
  mkdir -p "$dir/qv_copy" "$dir/qv_to_xlsx" "$dir/qv_from_xlsx"
  echo "== xlsx: making $rows rows..." >&2
  "$python" bench/compare/make_table_csv.py "$rows" > "$dir/input.csv"
  local input_mb node_tools=()
  input_mb=$(du -m "$dir/input.csv" | cut -f1)
  [ -d "$duckdb_dir/node_modules/exceljs" ] && node_tools+=(exceljs)
  [ -d "$duckdb_dir/node_modules/xlsx" ] && node_tools+=(sheetjs)

  echo "running qv-dev run (CSV -> CSV, CSV -> XLSX, XLSX -> CSV)..." >&2
  measure xlsx qv_copy "$qvdev" run bench/compare/pipeline_copy.json "$dir/input.csv" "$dir/qv_copy" --stats
  measure xlsx qv_to_xlsx "$qvdev" run bench/compare/pipeline_copy_xlsx.json "$dir/input.csv" "$dir/qv_to_xlsx" \
    --stats
  cp "$dir/qv_to_xlsx/result.xlsx" "$dir/book.xlsx"
  measure xlsx qv_from_xlsx "$qvdev" run bench/compare/pipeline_copy.json "$dir/book.xlsx" "$dir/qv_from_xlsx" \
    --stats
  echo "running DuckDB..." >&2
  measure xlsx duckdb_copy node bench/compare/duckdb_job.mjs copy "$duckdb_dir" "$dir/input.csv" "$dir/duckdb_copy.csv" 0
  local written=("$dir/qv_to_xlsx/result.xlsx") readbacks=("$dir/qv_from_xlsx/result.csv" "$dir/duckdb_copy.csv")
  local writers=(qv_to_xlsx) readers=(qv_from_xlsx)
  # optional NAME WRITE_COMMAND... -- READ_COMMAND...: a peer's two copies; one it cannot do (DuckDB
  # without its excel extension, say) is left out.
  optional() {
    local name=$1 write=() readc=()
    shift
    while [ "$1" != -- ]; do write+=("$1"); shift; done
    shift
    readc=("$@")
    if record xlsx "${name}_to_xlsx" "${write[@]}" "$dir/input.csv" "$dir/${name}_to_xlsx.xlsx"; then
      written+=("$dir/${name}_to_xlsx.xlsx")
      writers+=("${name}_to_xlsx")
    else
      echo "  $name to_xlsx left out: $(tail -n 1 "$dir/${name}_to_xlsx.stderr")" >&2
    fi
    if record xlsx "${name}_from_xlsx" "${readc[@]}" "$dir/book.xlsx" "$dir/${name}_from_xlsx.csv"; then
      readbacks+=("$dir/${name}_from_xlsx.csv")
      readers+=("${name}_from_xlsx")
    else
      echo "  $name from_xlsx left out: $(tail -n 1 "$dir/${name}_from_xlsx.stderr")" >&2
    fi
  }
  optional duckdb node bench/compare/duckdb_job.mjs to_xlsx "$duckdb_dir" -- \
    node bench/compare/duckdb_job.mjs from_xlsx "$duckdb_dir"
  echo "running openpyxl..." >&2
  optional openpyxl "$python" bench/compare/openpyxl_job.py to_xlsx -- "$python" bench/compare/openpyxl_job.py from_xlsx
  for t in "${node_tools[@]}"; do
    echo "running $t..." >&2
    optional "$t" node bench/compare/node_xlsx_job.mjs "$t" to_xlsx "$duckdb_dir" -- \
      node bench/compare/node_xlsx_job.mjs "$t" from_xlsx "$duckdb_dir"
  done

  # Every workbook written, read back by qv-dev run, holds the input too.
  local w
  for w in "${written[@]:1}"; do
    local back=$dir/back_$(basename "$w" .xlsx)
    mkdir -p "$back"
    "$qvdev" run bench/compare/pipeline_copy.json "$w" "$back" > /dev/null 2>&1 || { echo "qv-dev cannot read $w" >&2; exit 1; }
    readbacks+=("$back/result.csv")
  done

  echo "== xlsx: $rows rows, $input_mb MB; load $(cut -d' ' -f1-3 /proc/loadavg)"
  for step in qv_copy qv_to_xlsx qv_from_xlsx; do
    echo "qv-dev run steps, $step:"
    grep -v '^QStandardPaths' "$dir/$step.stderr" | sed 's/^/  /'
  done
  "$python" bench/compare/check_tables.py "$dir/input.csv" "$dir/qv_copy/result.csv" "${readbacks[@]}"
  echo "CSV -> XLSX"
  print_table xlsx qv_copy qv_copy duckdb_copy "${writers[@]}"
  echo "XLSX -> CSV"
  print_table xlsx qv_copy qv_copy "${readers[@]}"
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
    xlsx) run_xlsx_job "${XLSX_ROWS:-1000000}" ;;
    *) echo "unknown job $job (orders, events, xlsx)" >&2; exit 2 ;;
  esac
done
