#!/usr/bin/env python3
"""Writes the seed corpus of pdfpath_fuzz into corpus/pdfpath/ (the found-N files beside
them come from fuzzing runs and are kept as they are): byte programs of the
fuzz driver (a capacity byte, then an operation byte and its operand bytes) for lines,
curves, rectangles, circles, ellipses, arcs with ordinary, huge and non-finite angles,
closes, copies, resets and measured boxes. Run from this folder; the seeds are
committed."""
import os
import random

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfpath")

# Operation numbers of the driver (its switch over op % 13).
MOVE, LINE, CURVE, RECT, CIRCLE, ELLIPSE, ARC, CLOSE, RULE, COPY, RESET, BBOX, RECTBOX = range(13)


def num(v):
    """A plain integer coordinate (selector 0, then int16 little-endian)."""
    v &= 0xFFFF
    return bytes([0, v & 0xFF, v >> 8])


def angle(tenths):
    """An ordinary angle in tenths of a radian (selector 4, then a number)."""
    return bytes([4]) + num(tenths)


NAN, INF, HUGE = bytes([0]), bytes([1]), bytes([2]) + num(3)


def seeds():
    yield "lines", bytes([40, MOVE]) + num(10) + num(20) + bytes([LINE]) + num(100) + num(20) + \
        bytes([LINE]) + num(50) + num(90) + bytes([CLOSE, LINE]) + num(5) + num(5)
    yield "curves", bytes([0, CURVE]) + num(1) + num(2) + num(30) + num(40) + num(50) + num(0) + \
        bytes([CLOSE, CURVE]) + num(9) * 6 + bytes([BBOX]) + num(2) + num(0) + num(0) + num(2) + num(5) + \
        num(5) + num(1)
    yield "rectangles", bytes([8, RECT]) + num(0) + num(0) + num(50) + num(50) + bytes([RECTBOX]) + \
        num(10) + num(10) + num(-20) + num(30) + bytes([RULE, 1, LINE]) + num(7) + num(7)
    yield "shapes", bytes([100, CIRCLE]) + num(100) + num(100) + num(50) + bytes([ELLIPSE]) + num(0) + \
        num(0) + num(200) + num(80) + bytes([COPY, BBOX]) + num(1) * 6 + num(3)
    yield "arcs", bytes([0, ARC]) + num(0) * 2 + num(100) + num(50) + angle(0) + angle(16) + b"\x00" + \
        bytes([ARC]) + num(0) * 2 + num(100) + num(50) + angle(-31) + angle(31) + b"\x01" + \
        bytes([CLOSE, ARC]) + num(0) * 2 + num(10) + num(10) + angle(5) + angle(5) + b"\x00"
    yield "arc-limits", bytes([0, ARC]) + num(0) * 2 + num(10) + num(10) + NAN + angle(1) + b"\x00" + \
        bytes([ARC]) + num(0) * 2 + num(10) + num(10) + angle(0) + INF + b"\x01" + \
        bytes([ARC]) + num(0) * 2 + num(10) + num(10) + angle(0) + HUGE + b"\x00" + \
        bytes([ARC]) + num(0) * 2 + num(0) + num(0) + angle(0) + angle(10) + b"\x01"
    yield "reset", bytes([3, RECT]) + num(1) * 4 + bytes([RESET, 0, MOVE]) + num(4) + num(4) + \
        bytes([LINE]) + num(6) + num(6) + bytes([COPY, CLOSE])
    rnd = random.Random(35)
    for i in range(4):
        yield "random%d" % i, bytes(rnd.randrange(256) for _ in range(160))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
