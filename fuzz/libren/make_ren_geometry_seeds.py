#!/usr/bin/python3
"""Writes the seed corpora of ren_geometry_fuzz (corpus/ren_geometry/) and ren_surface_fuzz
(corpus/ren_surface/).

    /usr/bin/python3 make_ren_geometry_seeds.py

ren_geometry_fuzz: a flag byte (1: values are raw doubles, else 16-bit sixteenths), the
matrix a b c d e f, the pixel radius, the line width, cap and join (signed bytes), the
miter limit, a dash count (mod 9) with its elements, the phase, the clip's x and y (16-bit,
in 64ths) with its width and height bytes, then steps: a kind byte (low 2 bits 0 move,
1 line, 2 and 3 curve points; 0x80 close; 0x20 raw doubles) with x and y.
ren_surface_fuzz: space (0 none, 1 gray, 2 RGB, 3 CMYK), extras, second, width, height,
x and y (signed bytes times 1000), threshold, mode, option bits, then the pixel bytes.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def v(x):
    return struct.pack("<h", max(-32768, min(32767, int(round(x * 16)))))


def d(x):
    return struct.pack("<d", x)


def geometry(matrix, radius, width, cap, join, miter, dashes, phase, steps, raw=False, clip=(0, 0, 95, 95)):
    val = d if raw else v
    out = bytes([1 if raw else 0])
    out += b"".join(val(m) for m in matrix) + val(radius) + val(width)
    out += struct.pack("<bb", cap, join) + val(miter)
    out += bytes([len(dashes)]) + b"".join(val(e) for e in dashes) + val(phase)
    out += struct.pack("<hhBB", clip[0] * 64, clip[1] * 64, clip[2], clip[3])
    for kind, x, y in steps:
        if raw:
            out += bytes([kind | 0x20]) + d(x) + d(y)
        else:
            out += bytes([kind]) + v(x) + v(y)
    return out


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    ident = (1, 0, 0, 1, 0, 0)
    square = [(0, 10, 10), (1, 80, 10), (1, 80, 80), (0x81, 10, 80)]
    zig = [(0, 5, 5), (1, 40, 80), (1, 70, 10), (1, 90, 60)]
    curve = [(0, 10, 50), (3, 30, 100), (3, 60, 0), (3, 80, 50), (2, 90, 90), (2, 60, 60)]
    write("ren_geometry", "square-fill.bin", geometry(ident, 1, 1, 0, 0, 10, [], 0, square))
    write("ren_geometry", "caps-joins.bin", geometry(ident, 1, 8, 1, 1, 10, [], 0, zig))
    write("ren_geometry", "miter.bin", geometry(ident, 1, 6, 2, 0, 1.5, [], 0, zig))
    write("ren_geometry", "dashes.bin", geometry(ident, 1, 3, 0, 2, 10, [6, 3], 2, curve))
    write("ren_geometry", "odd-dash-closed.bin", geometry(ident, 1, 2, 1, 0, 10, [10, 5, 3], -4, square))
    write("ren_geometry", "negative-dash.bin", geometry(ident, 1, 2, 0, 0, 10, [3, -1], -7, square))
    write("ren_geometry", "zero-dash.bin", geometry(ident, 0.5, 2, 1, 1, 10, [0, 4], 0, zig))
    write("ren_geometry", "odd-cap-join.bin", geometry(ident, 1, 4, 7, -3, 10, [], 0, zig))
    write("ren_geometry", "scaled-circle.bin",
          geometry((72, 0, 0, 72, 48, 48), 1 / 72.0, 0.05, 0, 0, 10, [0.1, 0.1], 0,
                   [(0, 0.5, 0), (3, 0.5, 0.28), (3, 0.28, 0.5), (3, 0, 0.5), (3, -0.28, 0.5), (3, -0.5, 0.28),
                    (0x83, -0.5, 0)], raw=True))
    write("ren_geometry", "hostile.bin",
          geometry((1e300, 0, 0, 1e-300, float("nan"), 0), 0, float("inf"), 1, 1, float("nan"), [1e-300, 1e300],
                   -1e308, [(0, 0, 0), (1, 1e300, 0), (3, float("inf"), 1), (3, 2, float("nan")), (3, -1e300, 5)],
                   raw=True))
    rng = random.Random(94)
    for i in range(4):
        steps = [(rng.choice([0, 1, 1, 1, 2, 3, 3, 0x81]), rng.uniform(-20, 120), rng.uniform(-20, 120))
                 for _ in range(rng.randint(3, 24))]
        m = (rng.uniform(-2, 2), rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-2, 2), rng.uniform(0, 50),
             rng.uniform(0, 50))
        dashes = [rng.uniform(0, 8) for _ in range(rng.randint(0, 4))]
        write("ren_geometry", "random-%d.bin" % i,
              geometry(m, rng.uniform(0.1, 2), rng.uniform(0, 10), rng.randint(0, 3), rng.randint(0, 3),
                       rng.uniform(1, 12), dashes, rng.uniform(-5, 5), steps))

    def surface(space, extras, second, w, h, x, y, threshold, mode, options, pixels):
        return bytes([space, extras, second, w, h, x & 0xFF, y & 0xFF, threshold, mode, options]) + pixels

    for space in range(4):
        for extras in range(3):
            pixels = bytes(rng.randrange(256) for _ in range(97))
            write("ren_surface", "space%d-extras%d.bin" % (space, extras),
                  surface(space, extras, extras % 2, 13 + space, 7 + extras, space - 2, 1, 128, (space + extras) % 5,
                          space * 3 + extras, pixels))
    write("ren_surface", "empty.bin", surface(2, 2, 0, 0, 5, 0, 0, 0, 2, 1, b"\x00"))
    write("ren_surface", "wide-palette.bin",
          surface(2, 0, 0, 48, 48, -128, 127, 200, 1, 6, bytes(rng.randrange(256) for _ in range(997))))


if __name__ == "__main__":
    main()
