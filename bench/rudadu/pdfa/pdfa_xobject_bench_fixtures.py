#!/usr/bin/env python3
"""The fixture of pdfa_xobject_bench: a PDF/A-2b file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, a PDF/A-2b document (output intent over an sRGB profile, XMP
    with pdfaid) of N pages, each painting one shared form XObject 200 times and one
    shared 64 x 64 RGB image 200 times; the form paints a filled path.
"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    with open("/usr/share/color/icc/sRGB.icc", "rb") as f:
        icc = pdf.make_stream(f.read(), N=3)
    image = pdf.make_stream(zlib.compress(bytes(range(256)) * 48), Filter=Name.FlateDecode, Type=Name.XObject,
                            Subtype=Name.Image, Width=64, Height=64, BitsPerComponent=8, ColorSpace=Name.DeviceRGB)
    form = pdf.make_stream(b"0.2 0.4 0.6 rg 0 0 1 1 re f 0 0 m 1 1 l S\n", Type=Name.XObject, Subtype=Name.Form,
                           BBox=Array([0, 0, 1, 1]))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    body = b"".join(b"q 10 0 0 10 %d %d cm /Fm Do Q q 10 0 0 10 %d %d cm /Im Do Q\n"
                    % (20 * (i % 25), 20 * (i // 25), 20 * (i % 25), 400 + 20 * (i // 25)) for i in range(200))
    resources = pdf.make_indirect(Dictionary(XObject=Dictionary(Fm=form, Im=image)))
    for _ in range(count):
        content = pdf.make_stream(zlib.compress(body), Filter=Name.FlateDecode)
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
