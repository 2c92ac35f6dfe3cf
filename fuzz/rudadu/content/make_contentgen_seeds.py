#!/usr/bin/env python3
"""Writes the seed corpus of contentgen_fuzz into corpus/contentgen/: byte programs of
the fuzz driver (an operation byte, then its operand bytes) for paths, clipping, text,
colours, marked content and images. Run from this folder; the seeds are committed."""
import os
import random

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "contentgen")

# Operation numbers of the driver (its switch over op % 40).
MOVE, LINE, CURVE, RECT, CLOSE, CLIP, CLIPMODE, FILLMODE = 0, 1, 3, 4, 5, 6, 7, 8
STROKE, FILL, BOTH, ENDPATH, SAVE, RESTORE, CTM, WIDTH = 9, 10, 11, 12, 13, 14, 15, 16
STYLE, DASH, INTENT, GS, SPACE, COLOR, DEVCOLOR, SHADE = 17, 18, 19, 20, 21, 22, 23, 24
XOBJ, INLINE, BT, ET, SPACING, SCALING, MODE, FONT = 25, 26, 27, 28, 29, 30, 31, 32
MOVETEXT, SHOW, TJ, BMC, EMC, DP, PRECISION = 33, 34, 35, 36, 37, 38, 39


def num(v):
    """A plain integer coordinate (selector 0, then int16 little-endian)."""
    v &= 0xFFFF
    return bytes([0, v & 0xFF, v >> 8])


def seeds():
    yield "path", bytes([MOVE]) + num(10) + num(20) + bytes([LINE]) + num(100) + num(20) + \
        bytes([CURVE]) + num(1) * 6 + b"\x01" + bytes([CLOSE, STROKE])
    yield "clip", bytes([RECT]) + num(0) + num(0) + num(50) + num(50) + bytes([CLIP, CLIPMODE, 1, ENDPATH])
    yield "pending", bytes([MOVE]) + num(1) + num(1) + bytes([CLOSE, CLIP, BT, MOVE]) + num(2) + num(2) + \
        bytes([CLOSE, RECT]) + num(1) * 4 + bytes([FILLMODE, 1, BOTH])
    yield "text", bytes([BT, FONT, 0, 96, SHOW, 0, 5]) + b"Hello" + bytes([MOVETEXT]) + num(72) + num(700) + \
        num(1) + num(0) + num(0) + num(1) + num(5) + num(5) + bytes([TJ, 3, 1, 2]) + b"ab" + bytes([0]) + \
        num(-120) + bytes([1, 1]) + b"c" + bytes([ET])
    yield "colour", bytes([SPACE, 1, 0, COLOR, 0, 10, 20, 30, SPACE, 4, 1, COLOR, 1, DEVCOLOR, 2, 0, 1, 2, 3, 4])
    yield "state", bytes([SAVE, WIDTH, 9, STYLE, 1, 2, 3, 50, DASH, 2, 4, 8, 0, INTENT, 1, GS, 0, CTM, 0]) + \
        num(2) + num(0) + num(0) + num(2) + num(5) + num(5) + bytes([RESTORE])
    yield "objects", bytes([SHADE, XOBJ, 1, XOBJ, 0, INLINE, 3, 1, 2, 3, BMC, 1, 1, DP, 7, EMC])
    yield "precision", bytes([PRECISION, 1, 7, WIDTH, 77, MOVE, 1, 1, 0, 5, 3, 0, 7, STROKE])
    rnd = random.Random(34)
    for i in range(4):
        yield "random%d" % i, bytes(rnd.randrange(256) for _ in range(400))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
