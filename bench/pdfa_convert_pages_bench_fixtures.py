#!/usr/bin/env python3
"""The fixture of pdfa_convert_pages_bench: a plain PDF 1.7 file of N text and image pages.

bench OUT.pdf N
    Writes, with pikepdf, a document of N pages, each with 20 lines of Helvetica text, a
    few filled paths and a 128 x 128 DeviceRGB image of its own (Flate-encoded), drawn
    under q/cm/Q, in its own Flate-encoded content stream and resource dictionary; the
    font is shared. No output intent, no XMP.
"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for n in range(count):
        samples = bytes(((x + n) & 255, (y * 2) & 255, (x ^ y) & 255)[c] for y in range(128) for x in range(128)
                        for c in range(3))
        image = pdf.make_stream(zlib.compress(samples), Type=Name.XObject, Subtype=Name.Image, Width=128, Height=128,
                                ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Filter=Name.FlateDecode)
        text = b"BT /F1 11 Tf 72 770 Td 14 TL " + b"".join(
            b"(Line %d of page %d: the quick brown fox jumps over the lazy dog.) '\n" % (i, n + 1)
            for i in range(20)) + b"ET\n"
        paths = b"".join(b"%.3f 0.4 0.2 rg %d 80 40 30 re f\n" % (i / 8.0, 60 + 60 * i) for i in range(8))
        content = pdf.make_stream(zlib.compress(b"q 200 0 0 200 72 300 cm /Im1 Do Q\n" + paths + text),
                                  Filter=Name.FlateDecode)
        page = Dictionary(Type=Name.Page, Parent=root, Contents=content,
                          Resources=Dictionary(Font=Dictionary(F1=font), XObject=Dictionary(Im1=image)))
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.save(out, force_version="1.7")


if __name__ == "__main__":
    main()
