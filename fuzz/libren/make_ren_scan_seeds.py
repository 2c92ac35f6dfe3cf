#!/usr/bin/python3
"""Writes the seed corpus of ren_scan_fuzz (corpus/ren_scan/).

    /usr/bin/python3 make_ren_scan_seeds.py

The input: a flag byte (1 rectangle detection, 2 device vertices through a vertex source,
4 fit to the grid, 8 fit with adjustment), the clip (x and y as 16-bit, width and height
in 2-pixel steps as one byte each), then steps. Writer steps: an op byte (low 2 bits 0
move-to, 1 and 2 line-to, 3 close; 0x20 for 32-bit unit coordinates, else 16-bit times 4
units). Vertex steps: a kind byte (0 move, 1 line, 2 and 3 curve points, 0x80 close,
0x40 rectangle; 0x20 for doubles, else 16-bit sixteenths of a pixel).
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "ren_scan")


def header(flags, x, y, w, h):
    return struct.pack("<Bhhbb", flags, x, y, w // 2, h // 2)


def small(op, x, y):  # x, y in pixels
    return struct.pack("<Bhh", op, int(x * 64), int(y * 64))


def big(op, x, y):  # units
    return struct.pack("<Bii", op | 0x20, x, y)


def vsmall(kind, x, y):
    return struct.pack("<Bhh", kind, int(x * 16), int(y * 16))


def vdouble(kind, x, y):
    return struct.pack("<Bdd", kind | 0x20, x, y)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    seeds["square"] = header(1, 0, 0, 20, 20) + b"".join(
        small(op, x, y) for op, x, y in [(0, 1, 1), (1, 3, 1), (1, 3, 3), (1, 1, 3), (3, 0, 0)])
    seeds["overlap"] = header(0, 0, 0, 20, 20) + b"".join(
        small(op, x, y) for op, x, y in
        [(0, 0, 0), (1, 8, 0), (1, 8, 8), (1, 0, 8), (3, 0, 0), (0, 4, 4), (1, 12, 4), (1, 12, 12), (1, 4, 12)])
    # A square drawn twice at fractional positions, a contour sharing its left edge, and a
    # hole on that edge: layers inside partial pixels, under both rules.
    seeds["layered-edges"] = header(0, 0, 0, 20, 20) + b"".join(
        small(op, x, y) for op, x, y in
        [(0, 1.3, 2.2), (1, 8.7, 2.2), (1, 8.7, 8.6), (1, 1.3, 8.6), (3, 0, 0),
         (0, 1.3, 2.2), (1, 8.7, 2.2), (1, 8.7, 8.6), (1, 1.3, 8.6), (3, 0, 0),
         (0, 1.3, 4.2), (1, 12.7, 4.2), (1, 12.7, 6.6), (1, 1.3, 6.6), (3, 0, 0)])
    seeds["star"] = header(0, 2, 2, 30, 30) + b"".join(
        small(op, x, y) for op, x, y in [(0, 15, 0), (1, 24, 28), (1, 0, 10), (1, 30, 10), (1, 6, 28), (3, 0, 0)])
    seeds["hostile-edge"] = header(0, 100, 0, 100, 20) + b"".join(
        [big(0, -2147483392, 0), big(1, 2147483392, 2560), big(1, 2147483392, 0), big(1, 0, 5120)])
    seeds["left-of-clip"] = header(0, 10, 0, 20, 10) + b"".join(
        small(op, x, y) for op, x, y in [(0, -100, 1), (1, 15.5, 1), (1, 15.5, 7.25), (1, -100, 7.25)])
    seeds["hairline"] = header(5, 0, 0, 40, 40) + b"".join(
        small(op, x, y) for op, x, y in [(0, 1, 1), (1, 30, 20)])
    seeds["rect-fit"] = header(1 | 2 | 4 | 8, 0, 0, 20, 20) + b"".join(
        vsmall(k, x, y) for k, x, y in [(0x40, 0.5, 0.5), (1, 10.5, 0.5), (1, 10.5, 3.25), (1, 0.5, 3.25), (0x81, 0.5, 0.5)])
    seeds["vertices-nan"] = header(2, 0, 0, 20, 20) + b"".join(
        [vdouble(0, 1.0, 1.0), vdouble(1, float("nan"), 5.0), vdouble(1, float("inf"), -float("inf")),
         vdouble(3, 4.0, 4.0), vdouble(0x81, 1e300, 3.0)])
    rnd = random.Random(5)
    for n in range(4):
        body = b""
        for i in range(rnd.randint(5, 30)):
            body += small(0 if i % 7 == 0 else 1, rnd.uniform(-10, 60), rnd.uniform(-10, 60))
        seeds["random-%d" % n] = header(n % 2, rnd.randint(-5, 5), rnd.randint(-5, 5), 50, 50) + body
    for name, data in seeds.items():
        with open(os.path.join(OUT, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
