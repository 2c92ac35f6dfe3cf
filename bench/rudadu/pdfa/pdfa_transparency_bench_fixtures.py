#!/usr/bin/env python3
"""The fixture of pdfa_transparency_bench: a plain PDF 1.7 file of N transparent pages.

bench OUT.pdf N
    Writes, with pikepdf, a document of N pages, each with 40 fills at fill alphas 0.3 to
    0.7 (a tenth under Multiply) in DeviceRGB, 10 half-transparent strokes, and a 96 x 96
    DeviceRGB image (Flate) of its own with an 8-bit gray soft mask, drawn twice. No output
    intent and no XMP. A file name beginning with "fills" gets the fills and strokes only.
"""
import os
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name


def image(pdf, n):
    rgb = bytes(((x * 3 + n) % 256, (y * 2) % 256, (x + y) % 256)[c]
                for y in range(96) for x in range(96) for c in range(3))
    mask = bytes(min(255, (x + y) * 2) for y in range(96) for x in range(96))
    smask = pdf.make_stream(zlib.compress(mask), Type=Name.XObject, Subtype=Name.Image, Width=96, Height=96,
                            ColorSpace=Name.DeviceGray, BitsPerComponent=8, Filter=Name.FlateDecode)
    return pdf.make_stream(zlib.compress(rgb), Type=Name.XObject, Subtype=Name.Image, Width=96, Height=96,
                           ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Filter=Name.FlateDecode, SMask=smask)


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    states = Dictionary()
    for i in range(5):
        states[Name("/A%d" % i)] = pdf.make_indirect(Dictionary(Type=Name.ExtGState, ca=0.3 + 0.1 * i, CA=0.5))
    states[Name("/M")] = pdf.make_indirect(Dictionary(Type=Name.ExtGState, BM=Name.Multiply))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for n in range(count):
        parts = []
        for i in range(40):
            gs = "/M" if i % 10 == 0 else "/A%d" % (i % 5)
            parts.append(b"q %s gs %.2f %.2f %.2f rg %d %d 120 80 re f Q\n" % (
                gs.encode(), (i % 7) / 7, (i % 5) / 5, (i % 3) / 3, 30 + (i % 6) * 80, 40 + (i // 6) * 100))
        for i in range(10):
            parts.append(b"q /A2 gs 0 0 0.5 RG 4 w %d 700 m %d 800 l S Q\n" % (40 + 50 * i, 90 + 50 * i))
        resources = Dictionary(ExtGState=states)
        if not os.path.basename(out).startswith("fills"):
            parts.append(b"q 200 0 0 200 72 300 cm /Im0 Do Q q 100 0 0 100 350 300 cm /Im0 Do Q\n")
            resources.XObject = Dictionary(Im0=image(pdf, n))
        contents = pdf.make_stream(zlib.compress(b"".join(parts)), Filter=Name.FlateDecode)
        page = Dictionary(Type=Name.Page, Contents=contents, Resources=resources)
        pdf.pages.append(pikepdf.Page(page))
    pdf.save(out)


if __name__ == "__main__":
    main()
