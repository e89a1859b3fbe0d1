#!/usr/bin/env python3
"""Makes the screen assets: assets/bg3d1.jpg (the shared page's background, drawn here) and
assets/begin_1.png .. begin_10.png (the tutorial's pictures, taken from `qv-dev gallery`: the home
page, the creation dialog and the tutorial-* scenes, which show the tutorial's own pipeline over the
sample tracks). Needs ImageMagick's `convert`.

    scripts/make-screen-assets.py [path/to/qv-dev]     (default build/bin/qv-dev)
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
# The tutorial's pictures are shown at this width, which fits the narrow layout's page.
WIDTH = 560
# No time stamps in the files, so that making them again changes nothing that did not change.
PNG_OPTIONS = ["-strip", "-define", "png:exclude-chunks=date,time", "-define", "png:compression-level=9"]

# begin_N: the gallery scene it shows (light theme, narrow layout), in the tutorial's order.
PICTURES = [
    "home-landing",           # Step 1: the home page with its + button
    "pipeline-create",        # naming the new pipeline
    "tutorial-load-columns",  # Step 2: loading the input columns from tracks.csv
    "tutorial-input",         # the six input columns with their types
    "tutorial-stage-types",   # Step 3: choosing the type of a new stage
    "tutorial-sort",          # the sort by track_popularity, descending
    "tutorial-top-n",         # the top-N group by playlist_genre, limit 10
    "tutorial-output",        # Step 4: the XLSX output with one sheet per genre
    "tutorial-matching",      # Step 5: matching the file's columns to the input
    "tutorial-run-done",      # the finished run with top10.xlsx
]


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def background(path):
    """A deep blue-violet space with soft lights and a floor grid running to the horizon."""
    w, h = 1920, 1200
    horizon = 700
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.png")
        glow = os.path.join(tmp, "glow.png")
        grid = os.path.join(tmp, "grid.png")
        convert("-size", "%dx%d" % (w, h), "gradient:#0b1640-#3a1463", base)
        lights = []
        for colour, x, y, r in [("#2f8bff", 430, 360, 330), ("#a54dff", 1520, 300, 280),
                                ("#1fc9c0", 1260, 860, 200), ("#ff5aa5", 260, 1020, 150)]:
            lights += ["-fill", colour, "-draw", "circle %d,%d %d,%d" % (x, y, x, y - r)]
        convert("-size", "%dx%d" % (w, h), "xc:none", *lights, "-blur", "0x110", glow)
        lines = []
        cx = w // 2
        for i in range(-14, 15):
            lines += ["-draw", "line %d,%d %d,%d" % (cx + i * 18, horizon, cx + i * 260, h)]
        y, step = horizon + 6, 6
        while y < h:
            lines += ["-draw", "line 0,%d %d,%d" % (y, w, y)]
            step = int(step * 1.35) + 2
            y += step
        convert("-size", "%dx%d" % (w, h), "xc:none", "-stroke", "#8fb8ff", "-strokewidth", "2", "-fill", "none",
                *lines, "(", "-size", "%dx%d" % (w, h - horizon), "gradient:#000000-#ffffff",
                "-background", "#000000", "-gravity", "south", "-extent", "%dx%d" % (w, h), ")",
                "-compose", "copy-opacity", "-composite", "-channel", "A", "-evaluate", "multiply", "0.45", "+channel",
                grid)
        convert(base, glow, "-compose", "screen", "-composite", grid, "-compose", "over", "-composite",
                "-quality", "86", path)


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "qv-dev")
    background(os.path.join(ASSETS, "bg3d1.jpg"))
    with tempfile.TemporaryDirectory() as shots:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([tool, "gallery", shots, *PICTURES], check=True, stdout=subprocess.DEVNULL, env=env)
        for n, scene in enumerate(PICTURES, start=1):
            shot = os.path.join(shots, "light-narrow-%s.png" % scene)
            if not os.path.exists(shot):
                sys.exit("the gallery wrote no picture of the scene %s" % scene)
            convert(shot, "-resize", "%dx" % WIDTH, "-bordercolor", "#c3c7cf", "-border", "1", *PNG_OPTIONS,
                    os.path.join(ASSETS, "begin_%d.png" % n))
    print("wrote assets/bg3d1.jpg and assets/begin_1.png .. begin_10.png")


if __name__ == "__main__":
    main()
