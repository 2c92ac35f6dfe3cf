#!/usr/bin/env python3
"""The fixture of pdfa_convert_bench: a plain PDF 1.7 file of N text and vector pages.

bench OUT.pdf N
    Writes, with pikepdf, a document of N pages, each with 20 lines of Helvetica text and
    24 filled and stroked paths in DeviceRGB, in its own Flate-encoded content stream and
    resource dictionary; the font is shared. No output intent, no XMP: what a converter
    to PDF/A-2b has to add.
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
        text = b"BT /F1 11 Tf 72 770 Td 14 TL " + b"".join(
            b"(Line %d of page %d: the quick brown fox jumps over the lazy dog.) '\n" % (i, n + 1)
            for i in range(20)) + b"ET\n"
        paths = b"2 w\n" + b"".join(
            b"%.3f 0.2 0.6 rg %d %d 40 30 re f 0 0 0 RG %d %d m %d %d l %d %d %d %d %d %d c S\n"
            % (i / 12.0, 60 + 40 * (i % 12), 100 + 30 * (i // 12), 60 + 40 * (i % 12), 400, 100 + 40 * i % 500,
               500, 120, 520, 200, 540, 300, 560) for i in range(24))
        content = pdf.make_stream(zlib.compress(b"q\n" + paths + b"Q\n" + text), Filter=Name.FlateDecode)
        page = Dictionary(Type=Name.Page, Parent=root, Contents=content, Resources=Dictionary(Font=Dictionary(F1=font)))
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.save(out, force_version="1.7")


if __name__ == "__main__":
    main()
