#!/usr/bin/env python3
"""Writes the seed corpus of toolbox_generate_fuzz into corpus/toolbox_generate_fuzz/.
Each seed is a byte program for the content generator (see the fuzz target): fragments
with word spacing and spaces, fills and strokes of differing blend modes, default black,
clipping text, NaN spacings, groups finished and painted with extra XObjects, groups
painted while open, rotated pages and prepended streams. Run from this folder; the seeds
are committed beside it."""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "toolbox_generate_fuzz")

NAN = b"\xff" + struct.pack("<d", float("nan"))
INF = b"\xff" + struct.pack("<d", float("inf"))


def paint(n, blend=0):
    return bytes([n]) + bytes([200] * n) + bytes([255, blend])


def fragment(flags, text, extra=b"", spacing=b""):
    body = bytes([0, flags]) + extra + spacing + bytes([20, 100])
    return body + bytes([len(text)]) + text


seeds = {
    "empty": b"",
    "text_wordspacing": b"\x00\x00" + fragment(0x26, b"\x01\x02\x03\x05", spacing=bytes([0, 4, 2, 24, 0])) + b"\x02\x00",
    "default_black": b"\x01\x00" + fragment(0x06, b"\x02\x04\x06") + b"\x02\x00",
    "two_blends": b"\x00\x00" + fragment(0x1c, b"\x02\x04", paint(3, 0) + paint(1, 2) + b"\x04") + b"\x02\x00",
    "clip": b"\x02\x00" + fragment(0x0c, b"\x02\x04", paint(4)) + b"\x02\x01",
    "nan_spacing": b"\x03\x01" + fragment(0x24, b"\x01\x02", spacing=NAN + NAN + INF + NAN + NAN) + b"\x02\x00",
    "groups": b"\x00\x00" + b"\x05\x01\x05\x00\x05\x00" + b"\x07\x00\x01" + bytes([2, 0, 0, 2, 5, 5])
    + b"\x07\x00\x02" + bytes([0, 2, 254, 0, 0, 0]) + b"\x06\x01\x00" + b"\x06\x02\x00" + b"\x06\x00\x00"
    + b"\x04" + bytes([2, 0, 0, 2, 10, 10]) + b"\x08\x00",
    "open_group": b"\x00\x00\x05\x00\x08\x00\x03" + paint(3) + bytes([10, 10, 40, 40]),
    "surrogates": b"\x00\x00" + fragment(0x05, b"\xf0\x00\xd8\xf0\x00\x00\xf1\x20\x00") + b"\x09" + fragment(0x01, b"\x01")[1:],
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
