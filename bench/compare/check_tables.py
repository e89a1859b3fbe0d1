"""Checks that CSV tables of bench/compare.sh's xlsx job hold the same cells as the first: the same
rows in the same order, numbers equal as numbers (so "12.5" matches "12.50"), a date-time matching
its date, texts equal. Prints one line; exits 1 when they differ.

    python3 check_tables.py FIRST.csv OTHER.csv..."""
import csv
import sys


def same(a, b):
    if a == b:
        return True
    try:
        x, y = float(a), float(b)
        return abs(x - y) <= 1e-9 * max(1.0, abs(x))
    except ValueError:
        pass
    # A date read back as a date-time: "2021-03-04" and "2021-03-04 00:00:00".
    return len(a) == 10 and b.startswith(a) and b[10:].strip(" T") in ("", "00:00:00", "00:00")


def rows(path):
    with open(path, newline="") as f:
        for r in csv.reader(f):
            yield r


ok = True
first = sys.argv[1]
for other in sys.argv[2:]:
    count = 0
    for count, (a, b) in enumerate(zip(rows(first), rows(other)), 1):
        if len(a) != len(b) or not all(same(x, y) for x, y in zip(a, b)):
            print("results differ: %s row %d: %s, %s row %d: %s" % (first, count, a, other, count, b))
            ok = False
            break
    else:
        expected = sum(1 for _ in rows(first))
        got = sum(1 for _ in rows(other))
        if expected != got:
            print("results differ: %s has %d rows, %s has %d" % (first, expected, other, got))
            ok = False
print("results agree: %d tables" % len(sys.argv[1:]) if ok else "results differ")
sys.exit(0 if ok else 1)
