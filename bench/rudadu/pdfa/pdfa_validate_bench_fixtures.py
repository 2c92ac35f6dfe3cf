#!/usr/bin/env python3
"""The fixture of pdfa_validate_bench: a PDF/A-2b file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, a PDF/A-2b document (output intent over an sRGB profile, XMP
    with pdfaid) of N pages. Each page has its own resource dictionary, two content
    streams, a small image, a graphics state and a link annotation, and every second
    page an indirect crop box: 7.5 objects a page (20,000 pages: about 150,000 objects).
    The font is shared.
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
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 300, 300])
    pixels = zlib.compress(bytes(range(256)) * 12)
    for n in range(count):
        image = pdf.make_stream(pixels, Type=Name.XObject, Subtype=Name.Image, Width=32, Height=32,
                                ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Filter=Name.FlateDecode)
        gs = pdf.make_indirect(Dictionary(Type=Name.ExtGState, CA=1, ca=1))
        resources = pdf.make_indirect(Dictionary(Font=Dictionary(F1=font), XObject=Dictionary(Im0=image),
                                                 ExtGState=Dictionary(G0=gs)))
        first = pdf.make_stream(zlib.compress(b"q /G0 gs 100 0 0 100 10 50 cm /Im0 Do Q"), Filter=Name.FlateDecode)
        second = pdf.make_stream(b"BT /F1 12 Tf 150 20 Td (Page %d) Tj ET" % (n + 1))
        page = Dictionary(Type=Name.Page, Parent=root, Contents=Array([first, second]), Resources=resources)
        page.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, F=4,
                                                          Rect=Array([0, 0, 10, 10]), Border=Array([0, 0, 0])))])
        if n % 2 == 1:
            page.CropBox = pdf.make_indirect(Array([0, 0, 300, 300]))
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    icc = pdf.make_stream(srgb_profile(), N=3)
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=String("sRGB"), DestOutputProfile=icc)])
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.disable, force_version="1.7")


if __name__ == "__main__":
    main()
