"""Writes an input of bench/scale.sh to standard output, the same bytes for the same arguments on every run.
  make_scale_csv.py ROWS           a header and ROWS rows of 6 columns: a row number, a whole-number
                                   quantity, a price, one of 20 cities, a key of ROWS / 2 values, a date
  make_scale_csv.py ROWS codes     ROWS rows of a row number and a text of 32 lower-case letters
  make_scale_csv.py ROWS bodies    ROWS rows of a row number and a text of 1024 lower-case letters"""
import datetime
import random
import string
import sys

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
kind = sys.argv[2] if len(sys.argv) > 2 else "table"
rng = random.Random(20240102)
out = sys.stdout


def write_rows(header, make_row):
    out.write(header)
    chunk = []
    for i in range(1, rows + 1):
        chunk.append(make_row(i))
        if len(chunk) == 10000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))


# Random bytes turned into lower-case letters, many texts at a time.
letters = bytes.maketrans(bytes(range(256)), bytes(ord(string.ascii_lowercase[i % 26]) for i in range(256)))


def random_letters(count):
    return rng.randbytes(count).translate(letters).decode()


if kind == "table":
    cities = ["Amsterdam", "Berlin", "Cairo", "Dakar", "Eindhoven", "Florence", "Geneva", "Hanoi", "Izmir",
              "Jakarta", "Kyoto", "Lima", "Madrid", "Nairobi", "Oslo", "Porto", "Quito", "Riga", "Seoul", "Tunis"]
    keys = max(1, rows // 2)
    start = datetime.date(2020, 1, 1)
    write_rows("id,qty,price,city,key,ordered\n", lambda i: "%d,%d,%.2f,%s,k%d,%s\n" % (
        i, rng.randint(1, 100), rng.randint(50, 99999) / 100, rng.choice(cities), rng.randrange(keys),
        (start + datetime.timedelta(days=rng.randrange(1500))).isoformat()))
elif kind == "codes":
    # 26^32 texts to draw from: two rows share one with odds far below one in 10^30.
    write_rows("id,code\n", lambda i: "%d,%s\n" % (i, random_letters(32)))
elif kind == "bodies":
    # A text of its own at the start, then a stretch of one long random text: 1024 letters a row.
    tail = random_letters(1 << 20)
    write_rows("id,body\n", lambda i: "%d,%s%s\n" % (
        i, random_letters(24), tail[(start := rng.randrange(len(tail) - 1000)):start + 1000]))
else:
    sys.exit("unknown kind %s (table, codes, bodies)" % kind)
