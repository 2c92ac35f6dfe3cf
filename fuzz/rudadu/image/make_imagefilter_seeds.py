#!/usr/bin/env python3
"""Writes the seed corpus of pdfimagefilter_fuzz into corpus/pdfimagefilter/: for each
filter a few settings over small images. A seed is ten setting bytes (filter, colour
space, depth, width low and high, height, filter setting, two scale bytes, read size)
followed by the samples. Run from this folder; the seeds are committed beside it."""
import os
import random

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfimagefilter")

# Indices of the fuzz target's bit table.
BITS = {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}


def seed(name, filt, space, bits, width, height, setting=0, sx=31, sy=31, piece=0, flags=0, samples=b""):
    head = bytes([filt, space, BITS[bits], width & 0xFF, ((width >> 8) & 1) | flags, height, setting, sx, sy, piece])
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + samples)


def main():
    os.makedirs(OUT, exist_ok=True)
    rnd = random.Random(39)
    noise = bytes(rnd.randrange(256) for _ in range(4096))
    ramp = bytes((i * 7) % 256 for i in range(4096))
    seed("rgb-gray8", 0, 0, 8, 16, 8, samples=ramp[:128])
    seed("rgb-indexed2", 0, 3, 2, 13, 5, samples=noise[:20])
    seed("rgb-lab", 0, 8, 8, 9, 4, samples=noise[:108])
    seed("gray-rgb4", 1, 1, 4, 10, 6, piece=3, samples=noise[:90])
    seed("cmyk-calrgb", 2, 6, 8, 7, 3, samples=noise[:63])
    seed("8bpc-16", 3, 1, 16, 5, 4, samples=noise[:120])
    seed("8bpc-1", 3, 2, 1, 33, 2, samples=noise[:40])
    seed("base-indexed1", 4, 5, 1, 20, 3, setting=0, samples=noise[:9])
    seed("base-single", 4, 4, 8, 11, 3, setting=1, samples=noise[:33])
    for method in range(8):
        seed("bitonal-%d" % method, 5, 0, 8, 23, 9 + method, setting=method, piece=method, samples=ramp[:23 * 9])
    seed("bitonal-atkinson-open", 5, 0, 8, 17, 0, setting=6, samples=noise[:17 * 5])
    seed("antialias", 6, 0, 1, 37, 21, setting=4, samples=noise[:5 * 21])
    seed("resample-rgb", 7, 1, 8, 30, 20, sx=20, sy=31, samples=noise[:1800])
    seed("resample-gray16", 7, 0, 16, 21, 9, sx=40, sy=25, samples=noise[:378])
    seed("resample-cmyk2", 7, 2, 2, 15, 8, sx=16, sy=16, samples=noise[:120])
    seed("upsample", 8, 1, 8, 6, 4, setting=1, sx=40, sy=70, samples=noise[:72])
    seed("upsample-plain", 8, 0, 8, 9, 5, setting=0, sx=8, sy=8, samples=noise[:45])
    seed("unmatte", 9, 1, 8, 8, 2, setting=0x5A, samples=noise[:64])
    seed("colorkey-rgb", 10, 1, 8, 10, 3, samples=noise[:90])
    seed("colorkey-gray4", 10, 0, 4, 13, 3, samples=noise[:21])
    seed("channel-alpha", 11, 0, 8, 1, 1, setting=0x08, sx=4, sy=3, samples=noise[:200])
    seed("channel-none", 11, 0, 8, 1, 1, setting=0x00, sx=0, sy=3, samples=noise[:10])
    seed("imagesize-short", 12, 2, 8, 1, 1, setting=1, sx=1, sy=0, samples=noise[:100])
    seed("imagesize-long", 12, 3, 8, 1, 1, setting=1, sx=0, sy=50, samples=noise[:100], flags=0x10)


if __name__ == "__main__":
    main()
