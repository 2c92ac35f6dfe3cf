#!/usr/bin/env python3
"""Writes the seed corpus of contentgenex_fuzz into corpus/contentgenex/: byte programs of
the fuzz driver (a first byte choosing the inherited state, then an operation byte and its
operand bytes) for settings, saves, soft masks and text positions. Run from this folder;
the seeds are committed."""
import os
import random

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "contentgenex")

# Operation numbers of the driver (its switch over op % 30).
WIDTH, CAP, JOIN, MITER, DASH, INTENT, FLAT, FILLA, STROKEA, FILLC, STROKEC = range(11)
CTM, SMASK, SMASKM, SAVE, RESTORE, MOVE, LINE, CURVE, RECT, CLOSE, CLIP = range(11, 22)
PAINT, TEXTSTATE, POSITION, SHOW, PARAM, BT, FLUSH, PRECISION = range(22, 30)


def num(v):
    """A plain integer operand (selector 0, then int16 little-endian)."""
    v &= 0xFFFF
    return bytes([0, v & 0xFF, v >> 8])


def seeds():
    yield "stroke", bytes([0, WIDTH, 40, CAP, 1, MOVE]) + num(1) + num(2) + bytes([LINE]) + num(50) + num(60) + \
        bytes([PAINT, 0])
    yield "colours", bytes([1, FILLC, 1, 10, 20, 30, STROKEC, 3, 1, 2, 3, RECT]) + num(0) * 2 + num(10) * 2 + \
        bytes([PAINT, 2])
    yield "smask", bytes([2, CTM]) + num(2) + num(0) + num(0) + num(2) + num(5) + num(5) + \
        bytes([SMASK, 1, CTM]) + num(1) + num(0) + num(0) + num(1) + num(3) + num(4) + bytes([RECT]) + num(0) * 4 + \
        bytes([PAINT, 1, SMASKM, 0]) + num(3) + num(0) + num(0) + num(3) + num(0) + num(0) + bytes([FILLA, 128, MOVE]) + \
        num(0) * 2 + bytes([PAINT, 3])
    yield "text", bytes([0, TEXTSTATE, 4]) + num(14) + bytes([POSITION, 1]) + num(10) + num(700) + bytes([SHOW]) + \
        bytes([POSITION, 1]) + num(10) + num(686) + bytes([SHOW, POSITION, 3]) + num(0) + num(-20) + bytes([SHOW]) + \
        bytes([POSITION, 0]) + num(0) + num(1) + num(-1) + num(0) + num(100) + num(100) + bytes([SHOW]) + \
        bytes([CTM]) + num(1) + num(0) + num(0) + num(1) + num(7) + num(7) + bytes([SHOW, PARAM, 9, 0, SHOW])
    yield "saves", bytes([0]) + bytes([WIDTH, 1, SAVE]) * 120 + bytes([RESTORE]) * 130 + bytes([MOVE]) + num(0) * 2 + \
        bytes([PAINT, 0])
    rnd = random.Random(34)
    for i in range(6):
        yield "random%d" % i, bytes(rnd.randrange(256) for _ in range(600))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
