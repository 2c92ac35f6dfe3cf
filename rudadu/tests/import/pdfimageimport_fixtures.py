#!/usr/bin/python3
"""Image files for the importer's tests, written into the folder given as argument:
JPEG (gray, RGB, CMYK, JFIF density 0, EXIF orientations 1-8), PNG (RGB, palette,
alpha, 16-bit, 1x1, 300000x100 bitonal), TIFF (bitonal Group 4, three pages, the
orientations 1-8 set with tiffset)."""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

out = sys.argv[1]


def path(name):
    return os.path.join(out, name)


def pattern(w, h):
    # Asymmetric, so that every turn and mirror shows.
    y, x = np.mgrid[0:h, 0:w]
    r = (x * 255 // max(w - 1, 1)).astype(np.uint8)
    g = (y * 255 // max(h - 1, 1)).astype(np.uint8)
    b = ((x // 8 + y // 8) % 2 * 200).astype(np.uint8)
    rgb = np.dstack([r, g, b])
    rgb[0:6, 0:10] = (255, 0, 0)
    return rgb


rgb = Image.fromarray(pattern(64, 48), "RGB")
rgb.save(path("rgb.jpg"), quality=90, dpi=(150, 150))
rgb.convert("L").save(path("gray.jpg"), quality=90, dpi=(200, 200))
rgb.convert("CMYK").save(path("cmyk.jpg"), quality=90, dpi=(100, 100))
rgb.save(path("rgb.png"), dpi=(127, 127))
rgb.convert("P", palette=Image.ADAPTIVE, colors=16).save(path("palette.png"), dpi=(254, 254))
a = np.zeros((48, 64), np.uint8)
a[:, :] = (np.arange(64) * 4).astype(np.uint8)[None, :]
a[:, 0:4] = 0
a[:, 60:] = 255
a[10, 10] = 128
rgba = np.dstack([pattern(64, 48), a])
rgba[10, 10, 0:3] = 0
Image.fromarray(rgba, "RGBA").save(path("alpha.png"), dpi=(72, 72))
Image.fromarray(np.dstack([pattern(64, 48)[:, :, 0], a]), "LA").save(path("grayalpha.png"), dpi=(72, 72))
subprocess.run(["convert", path("rgb.png"), "-depth", "16", "-define", "png:bit-depth=16", path("rgb16.png")],
               check=False)
g16 = (np.arange(64 * 48, dtype=np.uint16).reshape(48, 64) * 21).astype(np.uint16)
Image.fromarray(g16, "I;16").save(path("gray16.png"), dpi=(127, 127))
Image.new("L", (1, 1), 128).save(path("tiny.tif"), dpi=(96, 96))
wide = Image.new("1", (300000, 100), 1)
wide.save(path("wide.png"), dpi=(72, 72))

bits = (pattern(200, 120)[:, :, 2] > 100)
bitonal = Image.fromarray(bits).convert("1")
bitonal.save(path("bitonal.tif"), compression="group4", dpi=(200, 200))
pages = [Image.fromarray(pattern(40 + 8 * i, 30), "RGB") for i in range(3)]
pages[0].save(path("multi.tif"), save_all=True, append_images=pages[1:], dpi=(72, 72))

# JFIF density 0 with units 1 (dots per inch).
data = bytearray(open(path("rgb.jpg"), "rb").read())
at = data.find(b"JFIF\0")
data[at + 7] = 1
data[at + 8:at + 12] = b"\0\0\0\0"
open(path("density0.jpg"), "wb").write(bytes(data))

turn = Image.fromarray(pattern(40, 24), "RGB")
for n in range(1, 9):
    name = path("orient%d.tif" % n)
    turn.save(name, dpi=(72, 72))
    subprocess.run(["tiffset", "-s", "274", str(n), name], check=False)
    jname = path("orient%d.jpg" % n)
    turn.save(jname, quality=95, dpi=(72, 72), subsampling=0)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=%d" % n, jname], check=False)
