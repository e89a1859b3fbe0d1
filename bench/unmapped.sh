#!/usr/bin/env bash
# Keeping unmapped columns against mapping them: `qv-dev run` copies a CSV of ROWS rows x 6 columns
# (1,000,000 by default, about 43 MB) to CSV twice, once with every column an input column and once
# with only "id" mapped and the other five kept unmapped, checks that both results equal the input,
# and prints each one's wall time and peak memory, with the ratios of the second to the first and of
# its peak to the file.
# FORMAT=xlsx does the same from a workbook that qv-dev writes from that CSV first (a whole number, a
# text, a number, a date and two texts a row), copying it to CSV once with every column mapped to
# its type and once with "id" mapped and five kept unmapped; the two results must be equal, but that
# a date kept unmapped shows its time of day.
#   bash bench/unmapped.sh      ROWS=100000 bash bench/unmapped.sh      KEEP=1 keeps the work folder
#   FORMAT=xlsx bash bench/unmapped.sh
# QVDEV names another qv-dev binary (the build of another commit, say).
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3
qvdev=${QVDEV:-build/bin/qv-dev}
rows=${ROWS:-1000000}
format=${FORMAT:-csv}
case "$format" in csv | xlsx) ;; *) echo "FORMAT is csv or xlsx" >&2; exit 1 ;; esac
[ -x "$qvdev" ] || bash scripts/build.sh >/dev/null
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work folder: $work" >&2; fi

"$python" - "$rows" "$work" "$format" <<'EOF'
import datetime, json, random, sys
rows, work, format = int(sys.argv[1]), sys.argv[2], sys.argv[3]
rng = random.Random(20240101)
letters = "abcdefghijklmnopqrstuvwxyz"
codes = ["".join(rng.choice(letters) for _ in range(3)).upper() for _ in range(40)]
notes = ["", "fragile", "gift wrap", "leave at door", "call first", "express"]
start = datetime.date(2020, 1, 1)
names = ["id", "name", "amount", "day", "code", "note"]
with open(work + "/input.csv", "w") as out:
    out.write(",".join(names) + "\n")
    chunk = []
    for i in range(1, rows + 1):
        chunk.append("%d,%s,%.2f,%s,%s,%s\n" % (
            i, "".join(rng.choice(letters) for _ in range(8)), rng.randint(50, 99999) / 100,
            (start + datetime.timedelta(days=rng.randrange(1500))).isoformat(), rng.choice(codes),
            rng.choice(notes)))
        if len(chunk) == 10000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))

types = {"id": "number", "amount": "number", "day": "date"} if format == "xlsx" else {}

def column(name):
    kind = types.get(name, "text")
    return {"id": name, "type": kind, "name": name, "formula": False, "extra": False, "value": "",
            "format": "{::yyyy}-{::MM}-{::dd}" if kind == "date" else "", "locale": "", "autofill": None,
            "webhook": None, "options": None}

def pipeline(mapped, keep, output="csv"):
    return {"name": "unmapped", "description": "", "stages": [],
            "input": {"columns": [column(n) for n in mapped], "variables": [], "keepUnmapped": keep},
            "exports": [{"table": "__MAIN_TABLE__", "format": output, "fileName": "result", "sheetName": "Sheet1",
                         "configs": [{"columnId": n, "exported": True} for n in mapped]}]}

json.dump(pipeline(names, False), open(work + "/mapped.json", "w"))
json.dump(pipeline(names[:1], True), open(work + "/unmapped.json", "w"))
json.dump(pipeline(names, False, "xlsx"), open(work + "/to_xlsx.json", "w"))
EOF

input=$work/input.csv
if [ "$format" = xlsx ]; then
  mkdir -p "$work/book"
  "$qvdev" run "$work/to_xlsx.json" "$work/input.csv" "$work/book" > /dev/null 2> "$work/book.stderr" \
    || { cat "$work/book.stderr" >&2; exit 1; }
  input=$work/input.xlsx
  mv "$work/book/result.xlsx" "$input"
fi

input_mb=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", b / 1048576 }')
for job in mapped unmapped; do
  mkdir -p "$work/$job"
  /usr/bin/time -v -o "$work/$job.time" "$qvdev" run "$work/$job.json" "$input" "$work/$job" \
    > /dev/null 2> "$work/$job.stderr" || { cat "$work/$job.stderr" "$work/$job.time" >&2; exit 1; }
  [ "$format" = csv ] || continue
  # The CSV output ends its lines with CR LF.
  if ! "$python" -c 'import sys
a = open(sys.argv[1], newline="").read().rstrip("\r\n").split("\r\n")
b = open(sys.argv[2]).read().rstrip("\n").split("\n")
sys.exit(0 if a == b else 1)' "$work/$job/result.csv" "$work/input.csv"; then
    echo "$job: THE RESULT DIFFERS FROM THE INPUT" >&2
  fi
done
if [ "$format" = xlsx ] && ! "$python" -c 'import sys
a = open(sys.argv[1], newline="").read()
b = open(sys.argv[2], newline="").read().replace(" 00:00:00.000,", ",")
sys.exit(0 if a == b else 1)' "$work/mapped/result.csv" "$work/unmapped/result.csv"; then
  echo "THE UNMAPPED COLUMNS' RESULT DIFFERS FROM THE MAPPED ONE'S" >&2
fi

wall() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"; }
peak() { awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$1"; }
echo "== $rows rows x 6 columns, $format, $input_mb MB; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %8s %10s %10s\n' job "wall s" "peak MB" "peak/file"
mw=$(wall "$work/mapped.time"); mp=$(peak "$work/mapped.time")
uw=$(wall "$work/unmapped.time"); up=$(peak "$work/unmapped.time")
awk -v w="$mw" -v p="$mp" -v f="$input_mb" 'BEGIN { printf "%-34s %8.2f %10.1f %10.2f\n", "all 6 columns mapped", w, p, p / f }'
awk -v w="$uw" -v p="$up" -v f="$input_mb" 'BEGIN { printf "%-34s %8.2f %10.1f %10.2f\n", "1 mapped, 5 kept unmapped", w, p, p / f }'
awk -v a="$uw" -v b="$mw" 'BEGIN { printf "time of keeping / time of mapping: %.2fx\n", (b > 0 ? a / b : 0) }'
