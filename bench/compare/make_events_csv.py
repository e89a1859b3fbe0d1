"""Writes the input of bench/compare.sh's second job to standard output: a header and ROWS event
records (default 3,000,000, about 106 MB): a timestamp text that is unique but for a few rows, an
amount, a unit count and two three-letter codes. The same bytes for the same ROWS on every run."""
import datetime
import random
import sys

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 3_000_000
rng = random.Random(20240315)
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
codes = sorted({"".join(rng.choice(letters) for _ in range(3)) for _ in range(400)})
# Skewed, so that most groups have counts of their own and the order by count is mostly strict.
weights = [1.0 / (i + 1) ** 0.8 for i in range(len(codes))]
rng.shuffle(codes)

out = sys.stdout
out.write("time,amount,units,origin,dest\n")
moment = datetime.datetime(2023, 1, 1)
second = datetime.timedelta(seconds=1)
chunk = []
left = rows
while left > 0:
    n = min(left, 10000)
    origins = rng.choices(codes, weights, k=n)
    dests = rng.choices(codes, weights, k=n)
    for i in range(n):
        moment += second * rng.randrange(21)
        chunk.append("%s,%.2f,%d,%s,%s\n" % (moment.strftime("%Y-%m-%d %H:%M:%S"), rng.randrange(1, 10000) / 100,
                                             rng.randint(1, 20), origins[i], dests[i]))
    out.write("".join(chunk))
    chunk = []
    left -= n
