#!/usr/bin/env bash
# Runs one job over a generated CSV of 1,000,000 rows x 10 columns (numbers, texts, dates) with
# `qv-dev run`, Miller, pandas and DuckDB (on one thread and on all), checks that their results agree
# and prints each one's wall time, peak memory and the ratios to ours. The job
# (bench/compare/pipeline.json): keep the rows with qty >= 50, add total = price * qty, sum and count
# the totals per category, write CSV.
#
#   bash bench/compare.sh            ROWS=100000 bash bench/compare.sh      KEEP=1 keeps the work folder
#
# Installs miller and python3-pandas with apt-get and DuckDB's Node package with npm (into
# $DUCKDB_DIR, ~/.cache/qv-compare by default) when they are missing; only this script needs them.
# QVDEV names another qv-dev binary (a Release build, say).
set -euo pipefail
cd "$(dirname "$0")/.."

rows=${ROWS:-1000000}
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

echo "making $rows rows..." >&2
"$python" bench/compare/make_csv.py "$rows" > "$work/input.csv"
echo "input: $(du -m "$work/input.csv" | cut -f1) MB" >&2

# measure NAME COMMAND...: runs the command under /usr/bin/time -v, keeps its wall seconds and peak
# resident megabytes in $work/NAME.wall and $work/NAME.peak.
measure() {
  local name=$1
  shift
  if ! /usr/bin/time -v -o "$work/$name.time" "$@" > "$work/$name.stdout" 2> "$work/$name.stderr"; then
    echo "$name failed:" >&2
    cat "$work/$name.stderr" "$work/$name.time" >&2
    exit 1
  fi
  awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' \
    "$work/$name.time" > "$work/$name.wall"
  awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$work/$name.time" > "$work/$name.peak"
}

mkdir -p "$work/qv"
echo "running qv-dev run..." >&2
measure qv "$qvdev" run bench/compare/pipeline.json "$work/input.csv" "$work/qv" --stats
echo "running Miller..." >&2
measure mlr mlr --icsv --ocsv --ofmt '%.2f' \
  filter '$qty >= 50' then put '$total = $price * $qty' then stats1 -a sum,count -f total -g category \
  "$work/input.csv"
cp "$work/mlr.stdout" "$work/mlr.csv"
echo "running pandas..." >&2
measure pandas "$python" bench/compare/pandas_job.py "$work/input.csv" "$work/pandas.csv"
echo "running DuckDB..." >&2
measure duckdb1 node bench/compare/duckdb_job.mjs "$duckdb_dir" "$work/input.csv" "$work/duckdb1.csv" 1
measure duckdb node bench/compare/duckdb_job.mjs "$duckdb_dir" "$work/input.csv" "$work/duckdb.csv" 0

echo "qv-dev run steps:"
grep -v '^QStandardPaths' "$work/qv.stderr" | sed 's/^/  /'
"$python" bench/compare/check_results.py "$work/qv/result.csv" "$work/mlr.csv" "$work/pandas.csv" \
  "$work/duckdb1.csv" "$work/duckdb.csv"

qv_wall=$(cat "$work/qv.wall")
qv_peak=$(cat "$work/qv.peak")
printf '%-8s %10s %12s %12s %12s\n' tool "wall s" "peak MB" "time / qv" "memory / qv"
for tool in qv mlr pandas duckdb1 duckdb; do
  wall=$(cat "$work/$tool.wall")
  peak=$(cat "$work/$tool.peak")
  awk -v t="$tool" -v w="$wall" -v p="$peak" -v qw="$qv_wall" -v qp="$qv_peak" \
    'BEGIN { printf "%-8s %10.2f %12.1f %12.2f %12.2f\n", t, w, p, (qw > 0 ? w / qw : 0), (qp > 0 ? p / qp : 0) }'
done
