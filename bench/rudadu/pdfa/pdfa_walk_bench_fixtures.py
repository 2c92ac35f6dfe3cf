#!/usr/bin/env python3
"""The fixture of pdfa_walk_bench: a PDF/A-2b file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, a PDF/A-2b document (output intent over an sRGB profile, XMP
    with pdfaid) of N pages, each with text, vector graphics (stroked and filled paths)
    and colour in an ICCBased space over the same profile, in its own content stream and
    resource dictionary. Font and colour space are shared.
"""
import os
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def srgb_profile():
    path = "/usr/share/color/icc/sRGB.icc"
    if os.path.exists(path):
        with open(path, "rb") as f:
            return f.read()
    from PIL import ImageCms
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    icc = pdf.make_stream(srgb_profile(), N=3)
    space = pdf.make_indirect(Array([Name.ICCBased, icc]))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for n in range(count):
        text = b"BT /F1 11 Tf 72 770 Td 14 TL " + b"".join(
            b"(Line %d of page %d: the quick brown fox jumps over the lazy dog.) '\n" % (i, n + 1) for i in range(20)) + b"ET\n"
        paths = b"/CS0 cs /CS0 CS 2 w\n" + b"".join(
            b"%.3f 0.2 0.6 scn %d %d 40 30 re f 0 0 0 SCN %d %d m %d %d l %d %d %d %d %d %d c S\n"
            % (i / 12.0, 60 + 40 * (i % 12), 100 + 30 * (i // 12), 60 + 40 * (i % 12), 400, 100 + 40 * i % 500, 500,
               120, 520, 200, 540, 300, 560) for i in range(24))
        content = pdf.make_stream(zlib.compress(b"q\n" + paths + b"Q\n" + text), Filter=Name.FlateDecode)
        resources = Dictionary(Font=Dictionary(F1=font), ColorSpace=Dictionary(CS0=space))
        page = Dictionary(Type=Name.Page, Parent=root, Contents=content, Resources=resources)
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=String("sRGB"), DestOutputProfile=icc)])
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.disable, force_version="1.7")


if __name__ == "__main__":
    main()
