#!/usr/bin/python3
"""Writes the seed corpus of imageimport_fuzz into corpus/imageimport_fuzz/: the small
images of the importer's tests (rudadu/tests/import/pdfimageimport_fixtures.py: JPEG,
PNG with palette, alpha and 16 bits, bitonal, multi-page and turned TIFF, a JFIF density
of 0), a few damaged ones, each behind setting bytes that reach the compressions, the
PDF/A levels, the layout switches, odd resolutions and margins and the page ranges
(imageimport_fuzz.cpp describes the bytes). Run from this folder with Debian's python3;
the seeds are committed beside it."""
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "imageimport_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "rudadu", "tests", "import", "pdfimageimport_fixtures.py")

tmp = tempfile.mkdtemp()
subprocess.run([sys.executable, FIXTURES, tmp], check=True)
os.makedirs(OUT, exist_ok=True)

# (file, settings) pairs.
settings = [
    bytes([0x20, 0x28, 0x01, 0x00]),  # plain, fit, defaults
    bytes([0x23, 0x48, 0x03, 0x00]),  # PDF/A-2b, G4, Flate, JPEG
    bytes([0x25, 0x26, 0x0A, 0x08]),  # PDF/A-2a, JPEG 2000, margins 10
    bytes([0x21, 0x27, 0x0A, 0x01]),  # PDF/A-1b, JPX asked, resolution 0
    bytes([0x08, 0x29, 0x14, 0x43]),  # fixed page, orient, decompress, NaN, pages 2-3
    bytes([0xD0, 0x65, 0x62, 0x96]),  # scale, centre, expand, tiny page, margins -50
    bytes([0x3E, 0x99, 0xF4, 0xBF]),  # PDF/A-3a, odd values, strict, 0 x 0 page, huge margins
    bytes([0x62, 0x21, 0x82, 0x24]),  # PDF/A-1a, 20000 page, 1e-300, crop box
]
names = ["rgb.jpg", "gray.jpg", "cmyk.jpg", "density0.jpg", "orient6.jpg", "rgb.png", "palette.png",
         "alpha.png", "grayalpha.png", "gray16.png", "tiny.tif", "bitonal.tif", "multi.tif", "orient5.tif"]
seeds = []
for i, name in enumerate(names):
    data = open(os.path.join(tmp, name), "rb").read()
    seeds.append(settings[i % len(settings)] + data)
    seeds.append(settings[(i + 3) % len(settings)] + data)
# Damaged: cut short, a flipped byte in the middle, a header only.
for name in ["rgb.jpg", "alpha.png", "multi.tif"]:
    data = open(os.path.join(tmp, name), "rb").read()
    seeds.append(settings[1] + data[: len(data) // 2])
    flipped = bytearray(data)
    flipped[len(data) // 2] ^= 0xFF
    seeds.append(settings[2] + bytes(flipped))
    seeds.append(settings[5] + data[:40])
seeds.append(settings[0] + b"not an image")
for seed in seeds:
    with open(os.path.join(OUT, hashlib.sha1(seed).hexdigest()), "wb") as f:
        f.write(seed)
print("%d seeds" % len(seeds))
