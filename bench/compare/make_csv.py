"""Writes the input of bench/compare.sh to standard output: a header and ROWS rows of 10 columns
(numbers, texts and dates), the same bytes for the same ROWS on every run."""
import datetime
import random
import sys

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
rng = random.Random(20240101)
cities = ["Amsterdam", "Berlin", "Cairo", "Dakar", "Eindhoven", "Florence", "Geneva", "Hanoi", "Izmir",
          "Jakarta", "Kyoto", "Lima", "Madrid", "Nairobi", "Oslo", "Porto", "Quito", "Riga", "Seoul", "Tunis"]
categories = ["books", "garden", "toys", "music", "sports", "kitchen", "office", "tools", "games", "pets",
              "health", "travel"]
notes = ["", "fragile", "gift wrap", "leave at door", "call first", "express"]
letters = "abcdefghijklmnopqrstuvwxyz"
start = datetime.date(2020, 1, 1)

out = sys.stdout
out.write("id,qty,price,score,city,category,name,ordered,shipped,note\n")
chunk = []
for i in range(1, rows + 1):
    ordered = start + datetime.timedelta(days=rng.randrange(1500))
    shipped = ordered + datetime.timedelta(days=rng.randrange(11))
    chunk.append("%d,%d,%.2f,%.4f,%s,%s,%s,%s,%s,%s\n" % (
        i, rng.randint(1, 100), rng.randint(50, 99999) / 100, rng.random(), rng.choice(cities),
        rng.choice(categories), "".join(rng.choice(letters) for _ in range(8)), ordered.isoformat(),
        shipped.isoformat(), rng.choice(notes)))
    if len(chunk) == 10000:
        out.write("".join(chunk))
        chunk = []
out.write("".join(chunk))
