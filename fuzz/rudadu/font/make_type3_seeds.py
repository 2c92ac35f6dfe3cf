#!/usr/bin/env python3
"""Writes the seed corpus of type3font_fuzz into corpus/type3font/: an options byte,
entries of the Type 3 font dictionary, then each glyph procedure after a zero byte.
Run from this folder; the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

MATRIX = b"/FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [-100 -200 1000 900]"

SEEDS = {
    "paths": (0x00, MATRIX, [b"600 0 d0 0 0 m 100 0 l 100 100 l f", b"600 0 d0 2 w 10 10 m 20 20 l S",
                             b"600 0 d0 50 50 m 60 50 l f", b"600 0 d0 0 0 100 100 re W n",
                             b"600 0 d0 0 0 m 100 200 300 -100 400 0 c h B*"]),
    "images": (0x01, MATRIX, [b"600 0 d0 q 50 0 0 50 10 10 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04\nEI Q",
                              b"600 0 d0 q 0 1 -1 0 5 5 cm /Im Do Q", b"600 0 d0 /Fm Do 1 0 0 1 30 30 cm /Fm Do"]),
    "text": (0x00, MATRIX, [b"600 0 d0 BT /H 100 Tf 10 20 Td 50 Tz 5 Ts 2 Tc 3 Tw (H H) Tj ET",
                            b"600 0 d0 3 w BT /H 100 Tf 1 Tr [(H) -500 (i)] TJ 12 TL T* (x) ' 1 2 (y) \" ET",
                            b"600 0 d0 BT /T3 1000 Tf (abc) Tj /U 10 Tf (a) Tj ET"]),
    "d1": (0x01, b"/FontMatrix [0.01 0 0.005 0.01 0 0]", [b"500 0 -50 -100 400 700 d1 0 0 m 300 0 l 300 600 l f",
                                                          b"", b"0 0 d0 q q q 1e30 0 0 1e30 0 0 cm 0 0 1 1 re f"]),
    "nomatrix": (0x00, b"/FontMatrix 5", [b"BT /T3 1 Tf (a) Tj ET"]),
}


def main():
    folder = os.path.join(HERE, "corpus", "type3font")
    os.makedirs(folder, exist_ok=True)
    for name, (options, entries, procs) in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([options]) + entries + b"".join(b"\0" + p for p in procs))


main()
