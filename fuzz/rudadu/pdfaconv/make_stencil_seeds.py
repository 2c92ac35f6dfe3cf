#!/usr/bin/python3
"""Writes the seed corpus of pdfa_stencil_fuzz (see its header for the layout): the
dithering filter alone with both block sizes and invalid sources, and soft masks of each
depth and kind placed in each resolution band.

    /usr/bin/python3 fuzz/rudadu/pdfaconv/make_stencil_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfa_stencil")

RAMP = bytes((x * 16 + y * 2) & 255 for y in range(8) for x in range(8))


def filter_seed(scale, width, height, family, bits_index, piece, samples):
    return bytes([0, scale]) + struct.pack("<H", width) + bytes([height, family | (bits_index << 4), piece]) + samples


def conversion_seed(width, height, bits_index, decode, xdpi, ydpi, flags, extra, samples):
    return bytes([1, width, height, bits_index, decode, xdpi, ydpi, flags, extra]) + samples


SEEDS = {
    "filter_n4": filter_seed(4, 8, 8, 0, 0, 5, RAMP),
    "filter_n8_odd": filter_seed(8, 3, 2, 0, 0, 0, bytes([0, 128, 255, 7, 77, 200])),
    "filter_rgb": filter_seed(4, 2, 2, 1, 0, 9, bytes(12)),
    "filter_4bit": filter_seed(6, 4, 4, 0, 2, 9, bytes(8)),
    "filter_short": filter_seed(4, 9, 9, 0, 0, 200, RAMP[:13]),
    # Soft masks: 8-bit gray at 150 (n 4), 90 (n 8), 300 (enlarged), 600 (own size),
    # 0.01 dpi (beyond the budget), 150 by 100 (no band).
    "gray150": conversion_seed(8, 8, 3, 0, 9, 9, 0, 1, RAMP),
    "gray90": conversion_seed(8, 8, 3, 0, 4, 4, 0x20, 1, RAMP),
    "gray300": conversion_seed(8, 8, 3, 1, 12, 12, 0x10, 1, RAMP),
    "gray600": conversion_seed(8, 8, 3, 2, 15, 15, 0, 1, RAMP),
    "tiny": conversion_seed(8, 8, 3, 0, 0, 0, 0, 1, RAMP),
    "mixed": conversion_seed(8, 8, 3, 0, 9, 5, 0x20, 0, RAMP),
    "onebit": conversion_seed(8, 8, 0, 0, 9, 9, 0, 1, bytes([0xB3, 0x4C] * 4)),
    "twolevel": conversion_seed(8, 8, 3, 2, 9, 9, 0, 1, bytes([0, 255] * 32)),
    "fourbit": conversion_seed(8, 8, 2, 0, 9, 9, 0x20, 1, RAMP[:32]),
    "sixteen": conversion_seed(4, 4, 4, 0, 4, 4, 0x20, 1, RAMP[:32]),
    "badbits": conversion_seed(4, 4, 5, 0, 4, 4, 0, 1, RAMP[:8]),
    "indata": conversion_seed(4, 4, 3, 0, 9, 9, 1, 0x11, b""),
    "name": conversion_seed(4, 4, 3, 0, 9, 9, 2, 1, b""),
    "short": conversion_seed(16, 16, 3, 0, 4, 4, 0x20, 1, RAMP[:30]),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
