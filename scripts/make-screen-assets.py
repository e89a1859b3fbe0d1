#!/usr/bin/env python3
"""Makes the screen assets: assets/bg3d1.jpg (the shared page's background, drawn here) and
assets/begin_1.png .. begin_10.png (the tutorial's pictures, taken from `qv-dev gallery`; a screen
that has no gallery scene yet gets a titled frame instead). Needs ImageMagick's `convert`.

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

# begin_N: the gallery scene it shows (light theme, narrow layout) and its title.
PICTURES = [
    (None, "The home page: + creates a pipeline"),
    (None, "Naming the new pipeline"),
    ("load-columns", "Loading the input columns from a file"),
    ("editor-input", "The input columns with their types"),
    ("stage-type-chooser", "Choosing the type of a new stage"),
    ("stage-settings", "The settings page of a stage"),
    (None, "The top-N group stage"),
    ("export-editor", "The settings of an output"),
    (None, "Matching the file's columns to the input"),
    (None, "The finished run with its output"),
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


def titled_frame(path, title):
    """A frame of the page's size with the screen's title, for a screen that has no scene yet."""
    h = 360
    convert("-size", "%dx%d" % (WIDTH, h), "xc:#f8f9ff", "-fill", "none", "-stroke", "#73777f", "-strokewidth", "2",
            "-draw", "roundrectangle 12,12 %d,%d 16,16" % (WIDTH - 13, h - 13),
            "-stroke", "none", "-fill", "#1565c0", "-draw", "roundrectangle 12,12 %d,76 16,16" % (WIDTH - 13),
            "-draw", "rectangle 12,60 %d,76" % (WIDTH - 13),
            "-fill", "white", "-font", "DejaVu-Sans", "-pointsize", "22", "-gravity", "northwest",
            "-annotate", "+32+30", "Quorvellan",
            "-fill", "#1a1c20", "-pointsize", "26", "-gravity", "center", "-size", "%dx" % (WIDTH - 80),
            "-annotate", "+0-14", title,
            "-fill", "#43474e", "-pointsize", "16", "-annotate", "+0+30", "(screen shown here in a later version)",
            *PNG_OPTIONS, path)


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "qv-dev")
    background(os.path.join(ASSETS, "bg3d1.jpg"))
    with tempfile.TemporaryDirectory() as shots:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([tool, "gallery", shots], check=True, stdout=subprocess.DEVNULL, env=env)
        for n, (scene, title) in enumerate(PICTURES, start=1):
            target = os.path.join(ASSETS, "begin_%d.png" % n)
            shot = os.path.join(shots, "light-narrow-%s.png" % scene) if scene else None
            if shot and os.path.exists(shot):
                convert(shot, "-resize", "%dx" % WIDTH, "-bordercolor", "#c3c7cf", "-border", "1", *PNG_OPTIONS,
                        target)
            else:
                titled_frame(target, title)
    print("wrote assets/bg3d1.jpg and assets/begin_1.png .. begin_10.png")


if __name__ == "__main__":
    main()
