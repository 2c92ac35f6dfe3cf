#!/usr/bin/python3
"""Writes the inputs of the image import benchmark into the folder given:
jpeg/page000.jpg ... page199.jpg, 200 different 2000 x 1500 RGB JPEG photos at 150 dpi
(quality 85), and bitonal.tif, a 100-page bitonal TIFF at 300 dpi (A4, 2480 x 3508),
CCITT Group 4.

Usage: imageimport_bench_fixtures.py OUT_DIR
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

out = sys.argv[1]
os.makedirs(os.path.join(out, "jpeg"), exist_ok=True)
rng = np.random.default_rng(7)
h, w = 1500, 2000
y, x = np.mgrid[0:h, 0:w].astype(np.float32)
for i in range(200):
    name = os.path.join(out, "jpeg", "page%03d.jpg" % i)
    if os.path.exists(name):
        continue
    fx, fy = 0.004 + 0.0001 * i, 0.003 + 0.00007 * i
    r = 128 + 100 * np.sin(x * fx + i)
    g = 128 + 100 * np.sin(y * fy + 2 * i)
    b = 128 + 100 * np.sin((x + y) * 0.002 + 3 * i)
    rgb = np.dstack([r, g, b]) + rng.normal(0, 12, (h, w, 3))
    image = Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")
    ImageDraw.Draw(image).text((50, 50), "page %d" % i, fill=(0, 0, 0))
    image.save(name, quality=85, dpi=(150, 150))

tif = os.path.join(out, "bitonal.tif")
if not os.path.exists(tif):
    pages = []
    for i in range(100):
        page = Image.new("1", (2480, 3508), 1)
        draw = ImageDraw.Draw(page)
        for line in range(60):
            yy = 150 + line * 54
            draw.text((150, yy), ("Line %d of page %d: " % (line, i)) + "the quick brown fox " * 6, fill=0)
            draw.rectangle((150 + (line * 37 + i * 11) % 2000, yy + 20, 400 + (line * 37 + i * 11) % 2000, yy + 30),
                           fill=0)
        pages.append(page)
    pages[0].save(tif, save_all=True, append_images=pages[1:], compression="group4", dpi=(300, 300))
