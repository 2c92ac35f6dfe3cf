#!/usr/bin/env python3
"""Reference dithering of 8-bit gray rows to 1 bit per pixel, written from the methods'
formulas alone, for the bitonal filter's tests.

    pdfimagefilter_dither.py METHOD WIDTH HEIGHT IN OUT

IN holds whole rows of WIDTH gray bytes; HEIGHT is the image height (0: not given).
OUT receives the packed rows, most significant bit first, a set bit meaning white.
Methods: 0 threshold, 1 Floyd-Steinberg, 2 halftone cells, 3 Bayer, 4 and 5 clustered
dot, 6 Atkinson. Divisions truncate toward zero, every neighbour is clamped to 0..255.
"""
import sys

BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
CLUSTER = [[6, 7, 8, 9], [5, 0, 1, 10], [4, 3, 2, 11], [15, 14, 13, 12]]


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def pack(bits):
    out = bytearray((len(bits) + 7) // 8)
    for x, bit in enumerate(bits):
        if bit:
            out[x >> 3] |= 0x80 >> (x & 7)
    return bytes(out)


def error_of(v):
    return (v - 255) if v >= 128 else v


def threshold(rows, width, height):
    return [[1 if v >= 128 else 0 for v in row] for row in rows]


def ordered(rows, width, height, cluster):
    out = []
    for y, row in enumerate(rows):
        bits = []
        for x, v in enumerate(row):
            if cluster and v <= 63:
                bits.append(0)
            elif cluster and v > 190:
                bits.append(1)
            else:
                m = CLUSTER if cluster else BAYER
                bits.append(1 if ((v + 8) >> 4) > m[y % 4][x % 4] else 0)
        out.append(bits)
    return out


def floyd_steinberg(rows, width, height):
    rows = [list(r) for r in rows]
    out = []
    for y in range(len(rows)):
        cur = rows[y]
        nxt = rows[y + 1] if y + 1 < len(rows) else None
        bits = []
        for x in range(width):
            v = cur[x]
            bits.append(1 if v >= 128 else 0)
            e = error_of(v)
            n7, n3, n5 = tdiv(7 * e, 16), tdiv(3 * e, 16), tdiv(5 * e, 16)
            if x + 1 < width:
                cur[x + 1] = clamp(cur[x + 1] + n7)
            if nxt is not None:
                if x > 0:
                    nxt[x - 1] = clamp(nxt[x - 1] + n3)
                nxt[x] = clamp(nxt[x] + n5)
                if x + 1 < width:
                    nxt[x + 1] = clamp(nxt[x + 1] + e - n7 - n5 - (n3 if x > 0 else 0))
        out.append(bits)
    return out


def halftone(rows, width, height):
    out = []
    total = height if height > 0 else len(rows)
    y = 0
    while y < total:
        band = rows[y:y + 4]
        if not band:
            break
        levels = []
        for x0 in range(0, width, 4):
            x1 = min(x0 + 4, width)
            s = sum(r[x] + 8 for r in band for x in range(x0, x1))
            levels.append(s // (16 * (x1 - x0) * len(band)))
        last = y + 4 if height > 0 else y + len(band)
        for yy in range(y, min(last, total)):
            # The cell pattern is looked up by column position first.
            out.append([1 if levels[x // 4] > BAYER[x % 4][yy % 4] else 0 for x in range(width)])
        y += 4
    return out


def atkinson(rows, width, height):
    available = len(rows)
    total = height if height > 0 else available
    img = [list(rows[y]) if y < available else [255] * width for y in range(total + 2)]

    def has(r):
        return r < height if height > 0 else r < available

    out = []
    for y in range(total):
        bits = []
        for x in range(width):
            v = img[y][x]
            bits.append(1 if v >= 128 else 0)
            e = error_of(v)
            s = tdiv(e, 8)
            if x + 1 < width:
                img[y][x + 1] = clamp(img[y][x + 1] + s)
            if x + 2 < width:
                img[y][x + 2] = clamp(img[y][x + 2] + s)
            if has(y + 1):
                if x > 0:
                    img[y + 1][x - 1] = clamp(img[y + 1][x - 1] + s)
                img[y + 1][x] = clamp(img[y + 1][x] + s)
                if x + 1 < width:
                    img[y + 1][x + 1] = clamp(img[y + 1][x + 1] + s)
            if has(y + 2):
                img[y + 2][x] = clamp(img[y + 2][x] + tdiv(3 * e, 4) - 5 * s)
        out.append(bits)
    return out


def main():
    method, width, height = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    data = open(sys.argv[4], "rb").read()
    rows = [list(data[i:i + width]) for i in range(0, len(data) - width + 1, width)]
    if method == 0:
        bits = threshold(rows, width, height)
    elif method == 1:
        bits = floyd_steinberg(rows, width, height)
    elif method == 2:
        bits = halftone(rows, width, height)
    elif method == 3:
        bits = ordered(rows, width, height, False)
    elif method in (4, 5):
        bits = ordered(rows, width, height, True)
    elif method == 6:
        bits = atkinson(rows, width, height)
    else:
        sys.exit("unknown method")
    with open(sys.argv[5], "wb") as f:
        for row in bits:
            f.write(pack(row))


if __name__ == "__main__":
    main()
