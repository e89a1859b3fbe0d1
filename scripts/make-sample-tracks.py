#!/usr/bin/env python3
"""Writes the demos' sample input files assets/tracks.csv and assets/tracks.xlsx.

The tracks are invented: names and artists are drawn from word lists with a fixed seed, so the
files come out the same on every run. The XLSX is written by the program's own export writer
(`qv-dev run` over a pipeline that passes the six columns through).

    scripts/make-sample-tracks.py [path/to/qv-dev]     (default build/bin/qv-dev)
"""
import csv
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
COLUMNS = ["track_name", "track_artist", "track_popularity", "playlist_genre", "playlist_subgenre", "energy"]

GENRES = {
    "pop": ["dance pop", "electropop", "indie poptimism"],
    "rock": ["album rock", "hard rock", "classic rock"],
    "rap": ["hip hop", "trap", "southern hip hop"],
    "latin": ["reggaeton", "latin pop", "tropical"],
    "r&b": ["neo soul", "urban contemporary", "new jack swing"],
    "edm": ["electro house", "big room", "progressive electro house"],
}
# Typical energy per genre (mean, spread), so the energy levels differ between genres.
ENERGY = {"pop": (0.68, 0.14), "rock": (0.74, 0.15), "rap": (0.62, 0.13),
          "latin": (0.72, 0.12), "r&b": (0.52, 0.15), "edm": (0.83, 0.09)}

FIRST = ["Midnight", "Golden", "Paper", "Silver", "Neon", "Quiet", "Velvet", "Electric", "Broken", "Summer",
         "Lonely", "Crystal", "Wild", "Hollow", "Bright", "Falling", "Secret", "Distant", "Burning", "Little"]
SECOND = ["Harbor", "Skyline", "Echoes", "Rivers", "Satellites", "Letters", "Daydream", "Motion", "Lanterns",
          "Horizon", "Shadows", "Heartbeat", "Compass", "Fireflies", "Tides", "Avenue", "Mirrors", "Static",
          "Gardens", "Thunder"]
ARTIST_A = ["Nova", "Luca", "Mira", "Theo", "Ines", "Kai", "Ada", "Rafael", "Juno", "Selin", "Oskar", "Lena"]
ARTIST_B = ["Reyes", "Hartwell", "Okafor", "Lindqvist", "Moreau", "Tanaka", "Castell", "Brandt", "Vance", "Adeyemi"]
BANDS = ["Paper Moon Society", "Velvet Static", "North Harbor", "Lantern Parade", "Copper Lane",
         "The Midnight Orchard", "Satellite Hearts", "Blue Meridian", "Neon Atlas", "The Quiet Tides"]


def tracks(rng):
    rows = []
    names = set()
    for i in range(330):
        genre = list(GENRES)[i % len(GENRES)]
        while True:
            name = "%s %s" % (rng.choice(FIRST), rng.choice(SECOND))
            if rng.random() < 0.25:
                name += " (%s)" % rng.choice(["Remix", "Live", "Acoustic", "Radio Edit"])
            if name not in names:
                break
        names.add(name)
        artist = rng.choice(BANDS) if rng.random() < 0.4 else "%s %s" % (rng.choice(ARTIST_A), rng.choice(ARTIST_B))
        mean, spread = ENERGY[genre]
        energy = min(0.99, max(0.05, rng.gauss(mean, spread)))
        popularity = max(0, min(100, int(rng.gauss(52, 22))))
        rows.append([name, artist, popularity, genre, rng.choice(GENRES[genre]), "%.3f" % energy])
    # Some tracks sit in two playlists, as in real playlist exports; the demos remove them.
    for row in rng.sample(rows, 24):
        genre = rng.choice([g for g in GENRES if g != row[3]])
        rows.append([row[0], row[1], row[2], genre, rng.choice(GENRES[genre]), row[5]])
    rng.shuffle(rows)
    return rows


def passthrough_pipeline():
    types = ["text", "text", "number", "text", "text", "number"]
    columns = [{"id": "c%d" % i, "type": t, "name": n, "formula": False, "extra": False, "value": "",
                "format": "", "locale": "", "autofill": None, "webhook": None, "options": None}
               for i, (n, t) in enumerate(zip(COLUMNS, types))]
    return {"name": "tracks", "description": "", "input": {"columns": columns, "variables": [], "keepUnmapped": False},
            "stages": [],
            "exports": [{"table": "__MAIN_TABLE__", "format": "xlsx", "fileName": "tracks", "sheetName": "tracks",
                         "configs": [{"columnId": c["id"], "exported": True} for c in columns]}]}


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "qv-dev")
    csv_path = os.path.join(ASSETS, "tracks.csv")
    with open(csv_path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(COLUMNS)
        writer.writerows(tracks(random.Random(20261216)))
    with tempfile.TemporaryDirectory() as tmp:
        pipeline = os.path.join(tmp, "tracks.json")
        with open(pipeline, "w", encoding="utf-8") as f:
            json.dump(passthrough_pipeline(), f)
        out = os.path.join(tmp, "out")
        subprocess.run([tool, "run", pipeline, csv_path, out], check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(out, "tracks.xlsx"), os.path.join(ASSETS, "tracks.xlsx"))
    print("wrote assets/tracks.csv and assets/tracks.xlsx")


if __name__ == "__main__":
    main()
