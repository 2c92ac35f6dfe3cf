#!/usr/bin/python3
"""Writes the seed corpus of tiffimport_fuzz into corpus/tiffimport_fuzz/: the TIFF files
of the TIFF importer's tests (rudadu/tests/optimize/pdftiffimport_fixtures.py: every
photometric the importer takes, 1 to 16 bits, palettes with and without colour map,
planar and chunky data, alpha associated and not, CCITT, LZW, Deflate, PackBits, JPEG in
strips and whole, JPEG 2000, ICC profiles), a two-page file whose second page masks the
first, and a few damaged ones, each behind a setting byte (tiffimport_fuzz.cpp describes
it). Run from this folder with Debian's python3; the seeds are committed beside it."""
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "tiffimport_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "rudadu", "tests", "optimize", "pdftiffimport_fixtures.py")

tmp = tempfile.mkdtemp()
subprocess.run([sys.executable, FIXTURES, tmp], check=True)
os.makedirs(OUT, exist_ok=True)
# The 16-bit palette (a map of 196608 values) stays out: it is too large for a seed.
names = sorted(line.split()[1] for line in open(os.path.join(tmp, "index")) if "pal16" not in line)
two = os.path.join(tmp, "two.tif")
subprocess.run(["tiffcp", os.path.join(tmp, "p_rgb_deflate.tif"), os.path.join(tmp, "p_bw_g4.tif"), two], check=True)
names.append("two.tif")
settings = [0x00, 0x01, 0x02, 0x13, 0x24, 0x05, 0x2A, 0x0B]
seeds = []
for i, name in enumerate(names):
    data = open(os.path.join(tmp, name), "rb").read()
    seeds.append(bytes([settings[i % len(settings)]]) + data)
seeds.append(bytes([0x08]) + open(two, "rb").read())
seeds.append(bytes([0x2B]) + open(two, "rb").read())
for name in ["p_rgba.tif", "t_g4_strips.tif", "h_pal4.tif", "h_jpeg_single.tif"]:
    data = open(os.path.join(tmp, name), "rb").read()
    seeds.append(bytes([0x01]) + data[: len(data) // 2])
    flipped = bytearray(data)
    flipped[len(data) // 3] ^= 0xFF
    seeds.append(bytes([0x02]) + bytes(flipped))
for seed in seeds:
    with open(os.path.join(OUT, hashlib.sha1(seed).hexdigest()), "wb") as f:
        f.write(seed)
print("%d seeds" % len(seeds))
