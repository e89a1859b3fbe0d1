"""Checks that the result CSVs of bench/compare.sh agree: the same categories with the same counts
and sums within a cent per million. Prints one line; exits 1 when they differ."""
import csv
import sys


def read(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return {r["category"]: (float(r["total_sum"]), int(float(r["total_count"]))) for r in rows}, len(rows)


tables = [(path, *read(path)) for path in sys.argv[1:]]
first_path, first, first_rows = tables[0]
ok = True
for path, table, rows in tables[1:]:
    if rows != first_rows or table.keys() != first.keys():
        print("results differ: %s has %d rows, %s has %d" % (first_path, first_rows, path, rows))
        ok = False
        continue
    for key, (total, count) in first.items():
        other_total, other_count = table[key]
        if count != other_count or abs(total - other_total) > max(0.01, abs(total) * 1e-8):
            print("results differ for %s: %s gives %r, %s gives %r" % (key, first_path, (total, count), path,
                                                                    (other_total, other_count)))
            ok = False
if ok:
    print("results agree: %d groups, %d rows kept" % (first_rows, sum(c for _, c in first.values())))
sys.exit(0 if ok else 1)
