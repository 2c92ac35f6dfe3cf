#!/usr/bin/python3
"""Writes the seed corpus of jp2encode_fuzz: 16 bytes of choices (size, components, depth,
format, quality, layers, order, levels, code blocks, caller storage, push, tiles,
precincts, ROI, markers, target size, palette) followed by sample bytes. Run it from anywhere; it replaces the
corpus files it names."""
import os
import random

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, 'corpus', 'jp2encode')
os.makedirs(out, exist_ok=True)

seeds = {
    'grey8-lossless': [15, 11, 0x00, 7, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    'rgb8-jp2-lossy': [31, 23, 0x0A, 0x27, 0x80 | 40, 2 | (1 << 3), 3, 5, 0, 0, 0, 0, 0, 0, 0, 0],
    'cmyk12-jpx-tiles': [40, 40, 0x13, 11, 0, 3 | (2 << 3), 2, 10, 0x80 | 12, 0x80 | 9, 0, 0, 3, 0, 0, 30],
    'signed16-roi': [20, 20, 0x04, 15, 0, 1, 4, 15, 0, 0, 0x80 | 0x1B, 0x80 | 0x12, 0x25, 0x3F, 5, 0],
    'palette-jpx': [17, 9, 0x30, 3, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0x40, 0x62, 9],
    'cmyk12-tiles-lossless': [40, 40, 0x13, 11, 0, 3 | (2 << 3), 2, 10, 0x80 | 12, 9, 0, 0, 3, 0, 0, 30],
    'signed8-roi-lossless': [20, 20, 0x04, 7, 0, 1, 4, 15, 0, 0, 0x80 | 0x1B, 0x80 | 0x12, 0x25, 0x3F, 5, 0],
    'rgb16-rct-lossless': [25, 14, 0x0A, 15 | 0x20 | 0x10, 0, 3 | (3 << 3), 3, 5, 0, 0, 0, 0, 0, 0, 0, 0],
    'bilevel-target': [47, 30, 0x00, 0, 0, 4 | (4 << 3), 6, 0, 0, 0x80, 0, 0, 0, 0, 0, 3],
    # Byte 7's bit 4 keeps code-block data in caller storage, bit 5 pushes the rows.
    'rgb8-pushed-external': [29, 19, 0x02, 7, 0, 2 | (1 << 3), 3, 5 | 0x30, 0, 0, 0, 0, 0, 0, 0, 0],
    'grey8-tiles-external-target': [40, 33, 0x00, 7, 0, 3, 2, 10 | 0x10, 0x80 | 12, 0x80 | 9, 0, 0, 0, 0, 0, 40],
}
for name, header in seeds.items():
    rnd = random.Random(name)
    body = bytes(header) + bytes(rnd.randrange(256) for _ in range(600))
    with open(os.path.join(out, name), 'wb') as f:
        f.write(body)
