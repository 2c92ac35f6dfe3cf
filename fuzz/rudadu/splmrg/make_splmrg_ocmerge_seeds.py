#!/usr/bin/env python3
"""Writes seeds of the split/merge fuzzing for optional-content merging into
corpus/splmrg_fuzz/ (eight-byte header: first page, last page as a signed byte, the option
bits little endian, the rotation in quarter turns; then a PDF opened twice as input, so
that the second input's groups meet the first's).

Orders with labels and nesting, "OFF" lists, a missing order, direct groups, groups
without names, an order that holds itself, and shared sub-arrays that double the order
on every level. Run from this folder; the seeds are committed beside it."""
import os
import struct
import zlib

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_fuzz")


def header(first, last, options, rotate=0):
    return struct.pack("<BbIh", first, last, options, rotate)


def document(config, extra=(), groups=b"[6 0 R 7 0 R]"):
    """Catalog 1, pages 2, page 3, content 4, properties 5, groups 6 and 7, extras from 8."""
    content = b"/OC /a BDC 0 0 1 rg 10 10 50 50 re f EMC /OC /b BDC 1 0 0 rg 60 60 50 50 re f EMC"
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R /OCProperties 5 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        b"/Resources << /Properties << /a 6 0 R /b 7 0 R >> >> >>",
        stream(b"/Filter /FlateDecode", zlib.compress(content)),
        b"<< /OCGs " + groups + b" /D " + config + b" >>",
        b"<< /Type /OCG /Name (Layer 1) >>",
        b"<< /Type /OCG /Name <FEFF004C0061007900650072002000B2> >>",
    ] + list(extra))


seeds = {
    "plain": document(b"<< /Order [6 0 R 7 0 R] >>"),
    "labels": document(b"<< /Order [(Maps) [(Roads) 6 0 R] [<FEFF004D> 7 0 R]] /OFF [7 0 R] >>"),
    "off": document(b"<< /Order [6 0 R 7 0 R] /OFF [7 0 R 6 0 R 8 0 R] /BaseState /OFF >>",
                       [b"<< /Type /OCG >>"]),
    "noorder": document(b"<< /ON [6 0 R] >>"),
    "direct": document(b"<< /Order [<< /Type /OCG /Name (D) >> 6 0 R] >>",
                          groups=b"[<< /Type /OCG /Name (D) >> 6 0 R 7 0 R]"),
    "cycle": document(b"<< /Order 8 0 R >>", [b"[6 0 R 8 0 R [8 0 R 7 0 R]]"]),
}
wide = [b"[6 0 R 7 0 R]"]
for i in range(30):
    wide.append(b"[%d 0 R %d 0 R]" % (8 + i, 8 + i))
seeds["wide"] = document(b"<< /Order %d 0 R >>" % (8 + len(wide) - 1), wide)

os.makedirs(OUT, exist_ok=True)
headers = {
    "oc": header(1, 0, 0x0803),
    "shared": header(1, 1, 0x0A03),
}
for name, body in seeds.items():
    for hname, head in headers.items():
        with open(os.path.join(OUT, "ocm-%s+%s" % (name, hname)), "wb") as f:
            f.write(head + body)
