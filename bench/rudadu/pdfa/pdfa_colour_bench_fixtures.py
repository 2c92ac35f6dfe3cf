#!/usr/bin/env python3
"""The fixture of pdfa_colour_bench: a plain PDF 1.7 file of N pages in mixed colour.

bench OUT.pdf N
    Writes, with pikepdf, N pages each with DeviceRGB, DeviceGray and DeviceCMYK paths (rg,
    g, k), paths in two shared spot colours (a Separation over DeviceCMYK and a DeviceN of
    two spot colorants and Black over DeviceCMYK), an axial DeviceRGB shading, a 96 x 96
    DeviceRGB image and a 64 x 64 DeviceCMYK image of its own (Flate) and an Indexed image
    over DeviceRGB. No output intent: a converter to PDF/A-2b has to make one or the
    substitutes.
count OUT.pdf
    Prints the profile streams of a converted file as "<N> <count>" lines.
"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def image(pdf, w, h, n, cs, seed):
    data = bytes(((x * 3 + y * c + seed * 7 + c * 50) % 256)
                 for y in range(h) for x in range(w) for c in range(n))
    return pdf.make_stream(zlib.compress(data), Type=Name.XObject, Subtype=Name.Image, Width=w, Height=h,
                           ColorSpace=cs, BitsPerComponent=8, Filter=Name.FlateDecode)


def bench(out, count):
    pdf = pikepdf.new()
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    tint = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 0, 0, 0]),
                                        C1=Array([0.1, 0.9, 0.4, 0]), N=1))
    calc = pdf.make_stream(b"{ 3 1 roll 0.8 mul exch 0.5 mul 3 -1 roll 0 4 1 roll }", FunctionType=4,
                           Domain=Array([0, 1, 0, 1, 0, 1]), Range=Array([0, 1, 0, 1, 0, 1, 0, 1]))
    spaces = Dictionary(
        Spot=Array([Name.Separation, Name("/Orange"), Name.DeviceCMYK, tint]),
        Duo=Array([Name.DeviceN, Array([Name("/Green"), Name("/Violet"), Name.Black]), Name.DeviceCMYK, calc]))
    shading = pdf.make_indirect(Dictionary(
        ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 595, 0]), Extend=Array([True, True]),
        Function=Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0.8, 0.2]), C1=Array([0.1, 0.2, 0.9]),
                            N=1)))
    lookup = bytes(range(0, 256, 1))[:48]
    indexed = image(pdf, 16, 16, 1, Array([Name.Indexed, Name.DeviceRGB, 15, String(lookup)]), 0)
    indexed.write(zlib.compress(bytes((x + y) % 16 for y in range(16) for x in range(16))),
                  filter=Name.FlateDecode)
    for n in range(count):
        paths = b"".join(b"0.%d 0.3 0.7 rg %d 700 40 30 re f\n" % (i, 72 + 50 * i) for i in range(9))
        paths += b"".join(b"0.%d g %d 650 40 30 re f\n" % (i, 72 + 50 * i) for i in range(9))
        paths += b"".join(b"0.%d 0.6 0.1 0.05 k %d 600 40 30 re f\n" % (i, 72 + 50 * i) for i in range(9))
        paths += b"/Spot cs 0.7 sc 72 550 200 30 re f /Duo cs 0.2 0.6 0.1 sc 300 550 200 30 re f\n"
        paths += b"/Spot CS 1 SC 3 w 72 530 m 520 530 l S\n"
        pictures = (b"q 0 0 595 100 re W n /Sh0 sh Q q 200 0 0 200 72 300 cm /Im0 Do Q"
                    b" q 150 0 0 150 350 300 cm /Im1 Do Q q 60 0 0 60 72 200 cm /Ix Do Q\n")
        content = pdf.make_stream(zlib.compress(paths + pictures), Filter=Name.FlateDecode)
        resources = Dictionary(
            ColorSpace=spaces, Shading=Dictionary(Sh0=shading),
            XObject=Dictionary(Im0=image(pdf, 96, 96, 3, Name.DeviceRGB, n),
                               Im1=image(pdf, 64, 64, 4, Name.DeviceCMYK, n), Ix=indexed))
        page = Dictionary(Type=Name.Page, Parent=root, Contents=content, Resources=resources)
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.save(out, force_version="1.7")


def count_profiles(path):
    pdf = pikepdf.open(path)
    counts = {}
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Stream) and "/N" in obj and "/FunctionType" not in obj and "/Subtype" not in obj:
            counts[int(obj.N)] = counts.get(int(obj.N), 0) + 1
    for n in sorted(counts):
        print(n, counts[n])


if __name__ == "__main__":
    if sys.argv[1] == "bench":
        bench(sys.argv[2], int(sys.argv[3]))
    else:
        count_profiles(sys.argv[2])
