#!/usr/bin/python3
"""Reference of the surface's one-bit reductions: reads a binary PGM (P5, 8 bits) and
writes the packed rows (most significant bit first, 1 = light) of the mode given.

usage: rendither_ref.py in.pgm out.bin mode threshold
"""
import sys

BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5]


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // b
    return q if a >= 0 else -q


def read_pgm(path):
    data = open(path, "rb").read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    w, h = int(fields[1]), int(fields[2])
    pix = list(data[i:i + w * h])
    return w, h, [pix[y * w:(y + 1) * w] for y in range(h)]


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def reduce(w, h, g, mode, threshold):
    bits = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            v = g[y][x]
            if mode == 0:
                bits[y][x] = 1 if v >= threshold else 0
                continue
            if mode == 1:
                bits[y][x] = 1 if BAYER[(y % 4) * 4 + x % 4] < (v + 8) >> 4 else 0
                continue
            if mode not in (2, 3):
                continue
            light = v > 127
            bits[y][x] = 1 if light else 0
            e = v - 255 if light else v
            if mode == 2:
                given = 0
                if x + 1 < w:
                    g[y][x + 1] = clamp(g[y][x + 1] + tdiv(7 * e, 16))
                    given += tdiv(7 * e, 16)
                if y + 1 < h:
                    if x > 0:
                        g[y + 1][x - 1] = clamp(g[y + 1][x - 1] + tdiv(3 * e, 16))
                        given += tdiv(3 * e, 16)
                    g[y + 1][x] = clamp(g[y + 1][x] + tdiv(5 * e, 16))
                    given += tdiv(5 * e, 16)
                    if x + 1 < w:
                        g[y + 1][x + 1] = clamp(g[y + 1][x + 1] + e - given)
            else:
                q = tdiv(e, 8)
                for dx in (1, 2):
                    if x + dx < w:
                        g[y][x + dx] = clamp(g[y][x + dx] + q)
                if y + 1 < h:
                    for dx in (-1, 0, 1):
                        if 0 <= x + dx < w:
                            g[y + 1][x + dx] = clamp(g[y + 1][x + dx] + q)
                if y + 2 < h:
                    g[y + 2][x] = clamp(g[y + 2][x] + tdiv(3 * e, 4) - 5 * q)
    out = bytearray()
    for y in range(h):
        row = bytearray((w + 7) // 8)
        for x in range(w):
            if bits[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def main():
    w, h, g = read_pgm(sys.argv[1])
    out = reduce(w, h, g, int(sys.argv[3]), int(sys.argv[4]))
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
