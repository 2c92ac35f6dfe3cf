#!/usr/bin/python3
# Inputs of the optimizer tests, written with pikepdf into the folder given:
#   dups.pdf      three pages with repeated images (one with another Name), fonts, colour
#                 spaces and forms, a self-referencing pair of forms, a pair of forms whose
#                 matrices differ by a near-equal real, and two forms over optional-content
#                 groups that differ only in Name;
#   analysis.pdf  one 300 x 300 image painted at 72 x 72 points, rotated, clipped by a
#                 re W n and again inside q ... Q; a soft mask with Matte, a colour-key mask,
#                 a stencil mask, an inline image, an image inside a tiling pattern, and a
#                 pattern that selects itself and a ring of two patterns;
#   nomediabox.pdf a page without MediaBox painting one image over 612 x 792.
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream

out = sys.argv[1]


def image(pdf, w, h, seed, **extra):
    data = bytes(((x * 7 + y * 3 + seed) % 256) for y in range(h) for x in range(w))
    s = Stream(pdf, zlib.compress(data))
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = w
    s.Height = h
    s.ColorSpace = Name.DeviceGray
    s.BitsPerComponent = 8
    s.Filter = Name.FlateDecode
    for k, v in extra.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def form(pdf, content, resources=None, **extra):
    s = Stream(pdf, content)
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array([0, 0, 100, 100])
    if resources is not None:
        s.Resources = resources
    for k, v in extra.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def font(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))


def calrgb(pdf):
    return pdf.make_indirect(Array([Name.CalRGB, Dictionary(WhitePoint=Array([0.9505, 1.0, 1.089]))]))


def dups():
    pdf = pikepdf.new()
    ocgs = [pdf.make_indirect(Dictionary(Type=Name.OCG, Name=pikepdf.String(n))) for n in ("one", "two", "three")]
    pdf.Root.OCProperties = Dictionary(OCGs=Array(ocgs), D=Dictionary(Order=Array(ocgs)))
    for i in range(3):
        img = image(pdf, 16, 16, 1, Name=Name("/Im%d" % i))
        f = font(pdf)
        cs = calrgb(pdf)
        fm = form(pdf, b"0 0 1 rg 0 0 50 50 re f")
        # Forms that refer to themselves: never found equal.
        selfref = form(pdf, b"0 1 0 rg 0 0 20 20 re f")
        selfref.Resources = Dictionary(XObject=Dictionary(Me=selfref))
        # Equal but for a real within the tolerance: their digests differ.
        near = form(pdf, b"1 0 0 rg 0 0 10 10 re f", Matrix=Array([1, 0, 0, 1, 100 + i * 0.01, 0]))
        oc = form(pdf, b"0.5 g 0 0 30 30 re f", OC=ocgs[i])
        res = Dictionary(
            XObject=Dictionary(Im=img, Fm=fm, Sr=selfref, Nr=near, Oc=oc),
            Font=Dictionary(F1=f),
            ColorSpace=Dictionary(CS0=cs))
        content = (b"q 100 0 0 100 50 600 cm /Im Do Q q 1 0 0 1 200 600 cm /Fm Do Q "
                   b"q 1 0 0 1 300 600 cm /Sr Do Q q 1 0 0 1 400 600 cm /Nr Do Q q 1 0 0 1 50 400 cm /Oc Do Q "
                   b"/CS0 cs 0.2 0.4 0.6 sc 50 300 40 40 re f "
                   b"BT /F1 24 Tf 50 200 Td (Page) Tj ET")
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Resources=res,
                                       Contents=pdf.make_stream(content)))
        pdf.pages.append(page)
    pdf.save(out + "/dups.pdf", object_stream_mode=pikepdf.ObjectStreamMode.disable)


def analysis():
    pdf = pikepdf.new()
    big = image(pdf, 300, 300, 2)
    matte_mask = image(pdf, 30, 30, 3, Matte=Array([0]))
    with_matte = image(pdf, 30, 30, 4, SMask=matte_mask)
    soft = image(pdf, 20, 10, 5)
    with_soft = image(pdf, 40, 20, 6, SMask=soft)
    colour_key = image(pdf, 10, 10, 7, Mask=Array([0, 10]))
    stencil = pdf.make_indirect(Stream(pdf, zlib.compress(bytes(8 * 64)), Type=Name.XObject, Subtype=Name.Image,
                                       Width=64, Height=64, ImageMask=True, BitsPerComponent=1,
                                       Filter=Name.FlateDecode))
    with_stencil = image(pdf, 32, 32, 8, Mask=stencil)
    in_pattern = image(pdf, 50, 50, 9)
    pattern = Stream(pdf, b"q 10 0 0 10 0 0 cm /P Do Q")
    pattern.PatternType = 1
    pattern.PaintType = 1
    pattern.TilingType = 1
    pattern.BBox = Array([0, 0, 10, 10])
    pattern.XStep = 10
    pattern.YStep = 10
    pattern.Resources = Dictionary(XObject=Dictionary(P=in_pattern))
    pattern = pdf.make_indirect(pattern)
    # A pattern whose content selects itself.
    loop = Stream(pdf, b"/Pattern cs /L scn 0 0 5 5 re f")
    loop.PatternType = 1
    loop.PaintType = 1
    loop.TilingType = 1
    loop.BBox = Array([0, 0, 10, 10])
    loop.XStep = 10
    loop.YStep = 10
    loop = pdf.make_indirect(loop)
    loop.Resources = Dictionary(Pattern=Dictionary(L=loop))
    # A ring of two patterns, each selecting the other.
    ring = []
    for _ in range(2):
        r = Stream(pdf, b"/Pattern cs /Next scn 0 0 5 5 re f")
        r.PatternType = 1
        r.PaintType = 1
        r.TilingType = 1
        r.BBox = Array([0, 0, 10, 10])
        r.XStep = 10
        r.YStep = 10
        ring.append(pdf.make_indirect(r))
    ring[0].Resources = Dictionary(Pattern=Dictionary(Next=ring[1]))
    ring[1].Resources = Dictionary(Pattern=Dictionary(Next=ring[0]))
    res = Dictionary(XObject=Dictionary(Big=big, Mt=with_matte, Sm=with_soft, Ck=colour_key, St=with_stencil),
                     Pattern=Dictionary(Pt=pattern, L=loop, R=ring[0]))
    content = (b"q 72 0 0 72 0 0 cm /Big Do Q "                       # 300 dpi, whole
               b"q 0 144 -144 0 300 300 cm /Big Do Q "                # rotated, 150 dpi
               b"q 0 0 36 72 re W n 72 0 0 72 0 0 cm /Big Do Q "      # clipped to its left half
               b"q 0 0 10 10 re W n Q q 72 0 0 72 400 400 cm /Mt Do Q "  # clip undone by Q
               b"q 40 0 0 20 100 500 cm /Sm Do Q q 10 0 0 10 200 500 cm /Ck Do Q "
               b"q 32 0 0 32 300 500 cm /St Do Q "
               b"q 8 0 0 8 500 500 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x00\xff\x00\xff EI Q "
               b"/Pattern cs /Pt scn 0 700 100 50 re f /L scn 200 700 50 50 re f /R scn 300 700 50 50 re f "
               b"/L scn 400 700 50 50 re f")
    pdf.pages.append(pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Resources=res,
                                             Contents=pdf.make_stream(content))))
    pdf.save(out + "/analysis.pdf")


def nomediabox():
    pdf = pikepdf.new()
    img = image(pdf, 612, 10, 1)
    pdf.pages.append(pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                             Resources=Dictionary(XObject=Dictionary(I=img)),
                                             Contents=pdf.make_stream(b"q 1224 0 0 1584 -306 -396 cm /I Do Q"))))
    del pdf.pages[0].obj["/MediaBox"]
    pdf.save(out + "/nomediabox.pdf")


dups()
analysis()
nomediabox()
