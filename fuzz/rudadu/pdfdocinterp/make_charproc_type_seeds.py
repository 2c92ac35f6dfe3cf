#!/usr/bin/env python3
"""Writes the seed corpus of charproc_type_fuzz into corpus/charproc_type_fuzz/: Type 3
glyph procedures with d0 and d1 (reversed boxes, extra and missing operands, later ones
overriding earlier ones), colour, shading and XObject operators before and after them,
names where numbers belong, and none at all. Run from this folder; the seeds are committed."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "charproc_type_fuzz")

SEEDS = {
    "d0": b"600 0 d0 0 0 m 500 0 l 500 500 l f",
    "d0-colour": b"600 0 d0 1 0 0 rg 0 0 500 500 re f",
    "d0-shading": b"600 0 d0 /Sh sh",
    "d0-xobject": b"600 0 d0 /X Do",
    "d1": b"500 0 0 0 400 700 d1 0 0 m 400 700 l f",
    "d1-reversed": b"500 0 400 700 0 0 d1",
    "d1-short": b"500 0 0 0 400 d1",
    "d0-short": b"600 d0",
    "override": b"500 0 0 0 400 700 d1 300 0 d0 250 0 -10 -20 30 40 d1",
    "none": b"0 0 m 5 5 l f",
    "groups": b"[1 [2]] <</A 1>> 600 0 d0 [1 2] 0 d",
    "huge": b"1e308 -1e308 1e308 -1e308 1e308 -1e308 d1",
    "unknown": b"600 0 d0 frob",
    # A name where d1 reads its width: the second parse must not see the number an
    # earlier operand left in that stack slot.
    "name-operand": b"5WWWWWWW/\x00\x00\x00\x00\x00-m0 0\x00\x00\x00  4\x0c07 00 d1 0 0 m 41. 70  l f",
    "name-width": b"/N 0 0 4 7 0 d1 0 0 m 41 70 l f",
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
