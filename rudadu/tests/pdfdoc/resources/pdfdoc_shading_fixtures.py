#!/usr/bin/env python3
"""Writes the fixture of the function and shading wrapper tests with pikepdf: one page
whose resources hold functions of types 0, 2, 3 and 4 and arrays of functions (under
/Properties /Fn, indirect objects, shared sub-functions), and shadings of types 1 to 7
(under /Shading), each painted once by the page's content.
Usage: pdfdoc_shading_fixtures.py OUT.pdf"""
import struct
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name


def stream(pdf, data, **entries):
    # The data as given: a Filter entry says how they are encoded.
    return pdf.make_indirect(pikepdf.Stream(pdf, data, **entries))


def main():
    pdf = pikepdf.new()
    page = pdf.add_blank_page(page_size=(300, 300))

    # Functions.
    samples = bytes(range(0, 256, 16))  # 16 samples of one output
    f0 = stream(pdf, zlib.compress(bytes([0, 64, 128, 255, 10, 20, 30, 40, 50, 60, 70, 80])),
                FunctionType=0, Domain=Array([0, 1, 0, 1]), Range=Array([0, 1, 0, 1, 0, 1]),
                Size=Array([2, 2]), BitsPerSample=8, Order=3, Encode=Array([0, 1, 0, 1]),
                Decode=Array([0, 1, 0, 0.5, 0.25, 1]), Filter=Name.FlateDecode)
    f0plain = stream(pdf, samples,
                     FunctionType=0, Domain=Array([0, 1]), Range=Array([0, 1]), Size=Array([16]),
                     BitsPerSample=8)
    f0bad = stream(pdf, bytes([1, 2]),
                   FunctionType=0, Domain=Array([0, 1]), Range=Array([0, 1]), Size=Array([2]),
                   BitsPerSample=8, Order=2)
    f2 = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0, 0]),
                                      C1=Array([0, 0.5, 1]), N=1.5))
    f2b = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 1, 0]),
                                       C1=Array([1, 1, 0]), N=1))
    f3 = pdf.make_indirect(Dictionary(FunctionType=3, Domain=Array([0, 1]), Functions=Array([f2, f2b, f2]),
                                      Bounds=Array([0.25, 0.75]), Encode=Array([0, 1, 1, 0, 0, 1])))
    f3one = pdf.make_indirect(Dictionary(FunctionType=3, Domain=Array([0, 2]), Functions=Array([f2b]),
                                         Bounds=Array([]), Encode=Array([0, 1])))
    f4 = stream(pdf, b"{ dup 0.5 mul exch 1 exch sub }",
                FunctionType=4, Domain=Array([0, 1]), Range=Array([0, 1, 0, 1]))
    g1 = [pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([k / 4]),
                                       C1=Array([1]), N=1)) for k in range(3)]
    farr = pdf.make_indirect(Array(g1))
    f1 = pdf.make_indirect(Dictionary(FunctionType=1, Domain=Array([0, 1])))
    functions = Dictionary(F0=f0, F0plain=f0plain, F0bad=f0bad, F2=f2, F2b=f2b, F3=f3, F3one=f3one, F4=f4,
                           FArr=farr, F1=f1)

    # Shadings.
    sh1 = pdf.make_indirect(Dictionary(
        ShadingType=1, ColorSpace=Name.DeviceRGB, Domain=Array([0, 1, 0, 1]),
        Matrix=Array([100, 0, 0, 100, 10, 20]), Function=Array(g1),
        Background=Array([0.5]), AntiAlias=True))
    sh1d = pdf.make_indirect(Dictionary(ShadingType=1, ColorSpace=Name.DeviceGray, Function=f0plain))
    sh2 = pdf.make_indirect(Dictionary(
        ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 100, 0]), Function=f3,
        Extend=Array([True, False]), BBox=Array([100, 100, 0, 0]), Domain=Array([0.2])))
    sh3 = pdf.make_indirect(Dictionary(
        ShadingType=3, ColorSpace=Name.DeviceRGB, Coords=Array([10, 20, 5, 30, 40, 50]), Function=f2,
        Domain=Array([0, 1]), Extend=Array([True, True])))
    # Free-form triangles: flag, x, y (16 bits), r g b (8 bits).
    tri = b"".join(struct.pack(">BHHBBB", 0, x, y, r, g, b)
                   for x, y, r, g, b in [(0, 0, 255, 0, 0), (65535, 0, 0, 255, 0), (0, 65535, 0, 0, 255)])
    sh4 = stream(pdf, zlib.compress(tri),
                 ShadingType=4, ColorSpace=Name.DeviceRGB, BitsPerCoordinate=16, BitsPerComponent=8,
                 BitsPerFlag=8, Decode=Array([0, 100, 0, 100, 0, 1]), Filter=Name.FlateDecode)
    lat = b"".join(struct.pack(">HHB", x, y, c) for x, y, c in
                   [(0, 0, 0), (65535, 0, 128), (0, 65535, 200), (65535, 65535, 255)])
    sh5 = stream(pdf, lat,
                 ShadingType=5, ColorSpace=Name.DeviceGray, BitsPerCoordinate=16, BitsPerComponent=8,
                 VerticesPerRow=2, Decode=Array([0, 200, 0, 200, 0, 1]))
    # One Coons patch: flag 0, 12 points, 4 colours (8 bits, gray).
    pts = [(0, 0), (0, 20), (0, 40), (0, 60), (20, 60), (40, 60), (60, 60), (60, 40), (60, 20), (60, 0),
           (40, 0), (20, 0)]
    coons = bytes([0]) + b"".join(struct.pack(">BB", x, y) for x, y in pts) + bytes([0, 80, 160, 255])
    sh6 = stream(pdf, coons,
                 ShadingType=6, ColorSpace=Name.DeviceGray, BitsPerCoordinate=8, BitsPerComponent=8,
                 BitsPerFlag=8, Decode=Array([0, 255, 0, 255, 0, 1]))
    tpts = pts + [(20, 20), (20, 40), (40, 40), (40, 20)]
    tensor = bytes([0]) + b"".join(struct.pack(">BB", x, y) for x, y in tpts) + bytes([0, 80, 160, 255])
    sh7 = stream(pdf, tensor,
                 ShadingType=7, ColorSpace=Name.DeviceGray, BitsPerCoordinate=8, BitsPerComponent=8,
                 BitsPerFlag=8, Decode=Array([0, 255, 0, 255, 0, 1]), Background=Array([0.25]))
    # A CMYK mesh whose Function entry, never read for meshes, is broken.
    sh4cmyk = stream(pdf, bytes(3 * 9),
                     ShadingType=4, ColorSpace=Name.DeviceCMYK, BitsPerCoordinate=16, BitsPerComponent=8,
                     BitsPerFlag=8, Decode=Array([0, 10, 0, 10, 0, 1, 0, 1, 0, 1, 0, 1]),
                     Function=Dictionary(FunctionType=7))
    shadings = Dictionary(Sh1=sh1, Sh1d=sh1d, Sh2=sh2, Sh3=sh3, Sh4=sh4, Sh5=sh5, Sh6=sh6, Sh7=sh7,
                          Sh4cmyk=sh4cmyk)

    # Broken shadings, kept apart from the ones the peers list.
    bad = Dictionary(
        NoType=pdf.make_indirect(Dictionary(ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 1, 0]), Function=f2)),
        NoSpace=pdf.make_indirect(Dictionary(ShadingType=2, Coords=Array([0, 0, 1, 0]), Function=f2)),
        Type9=pdf.make_indirect(Dictionary(ShadingType=9, ColorSpace=Name.DeviceRGB)),
        NoFunction=pdf.make_indirect(Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB,
                                                Coords=Array([0, 0, 1, 0]))),
        BadFunction=pdf.make_indirect(Dictionary(ShadingType=3, ColorSpace=Name.DeviceRGB,
                                                 Coords=Array([0, 0, 1, 0, 0, 2]), Function=f1)))

    page.Resources = Dictionary(Shading=shadings, Properties=Dictionary(Fn=functions, Bad=bad))
    content = b""
    for name in shadings.keys():
        content += b"q " + name.encode() + b" sh Q\n"
    page.Contents = pdf.make_stream(content)
    pdf.save(sys.argv[1])


if __name__ == "__main__":
    main()
