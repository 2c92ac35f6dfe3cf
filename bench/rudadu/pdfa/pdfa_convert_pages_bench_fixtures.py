#!/usr/bin/env python3
"""The fixture of pdfa_convert_pages_bench: a plain PDF 1.7 file of N text and image pages.

bench OUT.pdf N
    Writes, with pikepdf, a document of N pages under a page tree that holds the MediaBox,
    each with 30 lines of Helvetica text, a 128 x 128 DeviceRGB image of its own (Flate)
    drawn twice, and a few filled paths, in two content streams per page; the font is
    shared. No output intent and no XMP: what a converter to PDF/A-2b has to add.
"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name


def image(pdf, n):
    rows = []
    for y in range(128):
        rows.append(bytes(((x * 2 + n) % 256, (y * 2) % 256, (x + y + 3 * n) % 256)[c]
                          for x in range(128) for c in range(3)))
    data = zlib.compress(b"".join(rows))
    return pdf.make_stream(data, Type=Name.XObject, Subtype=Name.Image, Width=128, Height=128,
                           ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Filter=Name.FlateDecode)


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for n in range(count):
        text = b"BT /F1 10 Tf 72 790 Td 12 TL " + b"".join(
            b"(Line %d of page %d: the quick brown fox jumps over the lazy dog.) '\n" % (i, n + 1)
            for i in range(30)) + b"ET\n"
        pictures = b"q 200 0 0 200 72 300 cm /Im0 Do Q q 100 0 0 100 350 300 cm /Im0 Do Q\n"
        paths = b"".join(b"0.%d 0.3 0.7 rg %d 150 40 30 re f\n" % (i, 72 + 50 * i) for i in range(9))
        contents = Array([pdf.make_stream(zlib.compress(text), Filter=Name.FlateDecode),
                          pdf.make_stream(zlib.compress(pictures + paths), Filter=Name.FlateDecode)])
        resources = Dictionary(Font=Dictionary(F1=font), XObject=Dictionary(Im0=image(pdf, n)))
        page = Dictionary(Type=Name.Page, Parent=root, Contents=contents, Resources=resources)
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.save(out, force_version="1.7")


if __name__ == "__main__":
    main()
