"""Checks that the result CSVs of one bench/compare.sh job agree: the same groups (the first column)
with the same values in the other columns of the first file, counts exactly and the rest within the
precision they are printed with (whole numbers exactly, but for a relative 1e-8 in large sums). With --descending COLUMN, each
file's rows must also come in falling order of that column. Prints one line; exits 1 when they differ.

    python3 check_results.py [--descending COLUMN] FIRST.csv OTHER.csv..."""
import csv
import sys

args = sys.argv[1:]
descending = None
if args[:1] == ["--descending"]:
    descending, args = args[1], args[2:]


def decimals(text):
    return len(text) - text.index(".") - 1 if "." in text else 0


def read(path):
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        rows = list(reader)
    return header, rows


first_path = args[0]
header, first_rows = read(first_path)
key, value_columns = header[0], header[1:]
ok = True


def by_key(path):
    global ok
    other_header, rows = read(path)
    index = {name: i for i, name in enumerate(other_header)}
    missing = [c for c in header if c not in index]
    if missing:
        print("results differ: %s has no column %s" % (path, ", ".join(missing)))
        ok = False
        return None
    table = {r[index[key]]: [r[index[c]] for c in value_columns] for r in rows}
    if descending is not None:
        column = [float(r[index[descending]]) for r in rows]
        if any(a < b for a, b in zip(column, column[1:])):
            print("results differ: %s is not in falling order of %s" % (path, descending))
            ok = False
    return table, len(rows)


first, first_count = by_key(first_path)
for path in args[1:]:
    read_back = by_key(path)
    if read_back is None:
        continue
    table, count = read_back
    if count != first_count or table.keys() != first.keys():
        print("results differ: %s has %d rows, %s has %d" % (first_path, first_count, path, count))
        ok = False
        continue
    for group, values in first.items():
        for name, a, b in zip(value_columns, values, table[group]):
            x, y = float(a), float(b)
            places = min(decimals(a), decimals(b))
            # Two roundings of nearly the same value differ by one unit of the last place at most.
            tolerance = max(1.01 * 10 ** -places, abs(x) * 1e-8) if places else abs(x) * 1e-8
            if abs(x - y) > tolerance:
                print("results differ for %s %s: %s gives %s, %s gives %s" % (group, name, first_path, a, path, b))
                ok = False
if ok:
    print("results agree: %d groups" % first_count)
sys.exit(0 if ok else 1)
