"""Writes the input of bench/scale.sh to standard output: a header and ROWS rows of 6 columns (a row
number, a whole-number quantity, a price, one of 20 cities, a key of ROWS / 2 values and a date), the
same bytes for the same ROWS on every run."""
import datetime
import random
import sys

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
rng = random.Random(20240102)
cities = ["Amsterdam", "Berlin", "Cairo", "Dakar", "Eindhoven", "Florence", "Geneva", "Hanoi", "Izmir",
          "Jakarta", "Kyoto", "Lima", "Madrid", "Nairobi", "Oslo", "Porto", "Quito", "Riga", "Seoul", "Tunis"]
keys = max(1, rows // 2)
start = datetime.date(2020, 1, 1)

out = sys.stdout
out.write("id,qty,price,city,key,ordered\n")
chunk = []
for i in range(1, rows + 1):
    chunk.append("%d,%d,%.2f,%s,k%d,%s\n" % (
        i, rng.randint(1, 100), rng.randint(50, 99999) / 100, rng.choice(cities), rng.randrange(keys),
        (start + datetime.timedelta(days=rng.randrange(1500))).isoformat()))
    if len(chunk) == 10000:
        out.write("".join(chunk))
        chunk = []
out.write("".join(chunk))
