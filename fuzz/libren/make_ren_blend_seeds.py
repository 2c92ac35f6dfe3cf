#!/usr/bin/python3
"""Writes the seed corpus of ren_blend_fuzz (corpus/ren_blend/).

    /usr/bin/python3 make_ren_blend_seeds.py

The input: target layout, source layout (bit 7: a layout of its own), group flags (1
isolated, 2 knockout, 4 no backdrop, 8 empty group, 16 backdrop over the group's
rectangle), options (1 through the group rasterizer, top two bits the mask: 0 none,
1 rectangle, 2 coverage), four rectangles (x, y as signed bytes / 4, width and height
below 24), the mask's outside value, the step count, then per step the blend mode, the
constant alpha byte and flags (low 2 bits the alpha kind, 4 alpha is shape, 8 overprint
mode 1, 16 a stray overprint mode, 32 overprint, 64 a transfer table, 128 of 1024 bytes);
the remaining bytes fill the pixels.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "ren_blend")


def rect(x, y, w, h):
    return struct.pack("<bbBB", x * 4, y * 4, w, h)


def seed(layout, source, group, options, rects, outside, steps, fill):
    head = struct.pack("<BBBB", layout, source, group, options)
    body = b"".join(rect(*r) for r in rects)
    body += struct.pack("<BB", outside, len(steps) - 1)
    for mode, alpha, flags in steps:
        body += struct.pack("<BBB", mode, alpha, flags)
    return head + body + bytes(fill)


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(95108)
    full = [(0, 0, 8, 8)] * 4
    seeds = {}
    # One of each group kind in each layout, a mode of each family.
    for layout, name in ((1, "gray"), (2, "rgb"), (3, "cmyk"), (4, "two"), (0, "nospace")):
        for group, kind in ((1, "isolated"), (0, "nonisolated"), (3, "isoknockout"), (2, "knockout")):
            steps = [(0, 255, 3), (1 + layout * 3, 128, 4), (12 + layout % 4, 200, 8 | 4)]
            seeds["%s-%s.bin" % (name, kind)] = seed(layout, 0, group | 16, 0x80, full, 0, steps,
                                                     [rng.randrange(256) for _ in range(400)])
    # Overprint on CMYK with a transfer table, a rectangle mask with an outside value.
    seeds["cmyk-overprint.bin"] = seed(3, 0, 1, 0x40, [(0, 0, 6, 6), (1, 1, 6, 6), (0, 0, 6, 6), (2, 2, 2, 2)],
                                       128, [(0, 255, 8 | 64 | 128), (1, 90, 8 | 32)], [255, 0, 7, 255] * 40)
    # A layer of another layout, disjoint rectangles, hostile alphas.
    seeds["mismatch.bin"] = seed(2, 0x81, 1, 0, full, 0, [(5, 255, 1), (5, 3, 2)], range(256))
    seeds["disjoint.bin"] = seed(1, 0, 0, 0x80, [(0, 0, 4, 4), (20, 20, 4, 4), (-3, -3, 2, 2), (0, 0, 0, 0)], 9,
                                 [(17, 255, 0)], range(64))
    seeds["rasterized.bin"] = seed(2, 0x83, 0, 0x81, [(0, 0, 10, 10), (3, 3, 10, 10), (0, 0, 10, 10), (2, 2, 9, 9)],
                                   0, [(9, 170, 4), (15, 255, 0), (6, 40, 64)],
                                   [rng.randrange(256) for _ in range(700)])
    for i in range(4):
        seeds["random-%d.bin" % i] = bytes(rng.randrange(256) for _ in range(60 + 200 * i))
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
