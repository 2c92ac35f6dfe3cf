#!/usr/bin/env python3
"""Writes the seed corpus of toolbox_page_fuzz into corpus/toolbox_page_fuzz/.
Each seed is an eight-byte header (the rotation added to pages as a signed 32-bit number,
a flag byte, the annotation kind, the crop offset and growth as signed bytes) followed by
a PDF: every kind of rotation (negative, past 360, not a multiple of 90, the integer
limits, a huge real), crop boxes away from the origin and inherited from the page tree,
pages without "Contents", with one stream, an array, a reference to an array, unbalanced
saves and restores, content cut off inside an operator, and a page tree with a loop.
Run from this folder; the seeds are committed beside it."""
import os
import struct

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "toolbox_page_fuzz")


def header(rotate, flags, kind=0, offset=0, grow=0):
    return struct.pack("<iBBbb", rotate, flags, kind, offset, grow)


def pages(page_dicts, extra=(), tree=b""):
    """Catalog 1, pages 2, the pages 3.. and then the extra objects."""
    n = len(page_dicts)
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(n))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d " % n + tree + b" >>",
    ]
    objects += [b"<< /Type /Page /Parent 2 0 R " + d + b" >>" for d in page_dicts]
    objects += list(extra)
    return pdf(objects)


SQUARE = b"0 0 1 rg 10 10 50 50 re f"

seeds = {}

rotations = [b"0", b"90", b"-90", b"450", b"45", b"2147483647", b"-2147483648", b"1e30", b"-1e30", b"/Foo"]
seeds["rotations"] = (header(90, 0x02),
                      pages([b"/MediaBox [0 0 300 400] /CropBox [10 20 210 320] /Rotate " + r + b" /Contents %d 0 R"
                             % (3 + len(rotations)) for r in rotations],
                            [stream(b"", SQUARE)]))
seeds["rotate-max"] = (header(2147483647, 0x06, 1, -5, 20),
                       pages([b"/MediaBox [0 0 200 200] /Rotate 270 /Contents 4 0 R"], [stream(b"", SQUARE)]))
seeds["rotate-min"] = (header(-2147483648, 0x0B, 2, 10, -10),
                       pages([b"/MediaBox [0 0 200 200] /Rotate -2147483648 /Contents 4 0 R"],
                             [stream(b"", SQUARE)]))
seeds["inherited"] = (header(-450, 0x12, 3),
                      pages([b"/Contents 5 0 R", b""], [stream(b"", SQUARE)],
                            b"/MediaBox [0 0 500 600] /CropBox [50 60 450 560] /Rotate 90"))
seeds["contents"] = (header(180, 0x1C, 4, 3, 3),
                     pages([b"/MediaBox [0 0 200 200]",
                            b"/MediaBox [0 0 200 200] /Contents 8 0 R",
                            b"/MediaBox [0 0 200 200] /Contents [8 0 R 9 0 R]",
                            b"/MediaBox [0 0 200 200] /Contents 10 0 R",
                            b"/MediaBox [0 0 200 200] /Contents 7 0 R"],
                           [b"[8 0 R 9 0 R 8 0 R]",
                            stream(b"", b"q q 1 0 0 rg " + SQUARE),
                            stream(b"", b"Q Q Q 2 0 0 2 0 0 cm " + SQUARE),
                            stream(b"", b"1 0 0 rg 0 0 10 10 re f BT /F1 12 Tf (cut")]))
seeds["boxes"] = (header(270, 0x05, 5, -128, 127),
                  pages([b"/MediaBox [300 400 0 0] /CropBox [500 500 600 600] /BleedBox [1 2 3] /TrimBox 9 "
                         b"/ArtBox [0 0 10 10] /Contents 4 0 R",
                         b"/MediaBox [0 0 0 0] /CropBox [-1e300 -1e300 1e300 1e300]",
                         b"/MediaBox [nan 0 1 1]"],
                        [stream(b"", SQUARE)]))
seeds["loop"] = (header(90, 0x1F, 7),
                 pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 /Rotate 90 /Parent 2 0 R >>",
                      b"<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>"]))

os.makedirs(OUT, exist_ok=True)
for name, (head, body) in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + body)
