#!/usr/bin/python3
"""Fixtures of the resource and colour-space merging tests, written into the folder given.

reportlab pages in device colours (an embedded TrueType font, a standard font), pikepdf
for the PDF/A-2b claim, the output intents (sRGB, CMYK), graphics states with OPM,
Separation, Indexed and ICCBased resources, a CMYK image, and colour spaces that lead
back to themselves.
"""
import os
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

OUT = sys.argv[1]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ICC = "/usr/share/color/icc"
SRGB = ICC + "/sRGB.icc"
CMYK = ICC + "/ghostscript/default_cmyk.icc"
GRAY = ICC + "/ghostscript/default_gray.icc"


def path(name):
    return os.path.join(OUT, name)


pdfmetrics.registerFont(TTFont("Sans", FONT))


def colour_page(name, label, embedded=True):
    c = canvas.Canvas(path(name), pagesize=A4)
    c.setFont("Sans" if embedded else "Helvetica", 18)
    c.drawString(50, 780, "%s colours" % label)
    c.setFillColorRGB(0.9, 0.3, 0.1)
    c.rect(50, 600, 120, 80, fill=1)
    c.setFillColorCMYK(0.1, 0.6, 0.2, 0.05)
    c.rect(200, 600, 120, 80, fill=1)
    c.setFillGray(0.4)
    c.rect(350, 600, 120, 80, fill=1)
    c.showPage()
    c.save()


def claim_pdfa(pdf):
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"


def intent(pdf, profile, n):
    with open(profile, "rb") as f:
        data = f.read()
    stream = pdf.make_stream(data)
    stream.N = n
    pdf.Root.OutputIntents = Array([pdf.make_indirect(Dictionary(
        Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("test"),
        DestOutputProfile=stream))])


def tint(pdf, c1):
    return pdf.make_indirect(Dictionary(FunctionType=2, Domain=[0, 1], C0=[0, 0, 0], C1=c1, N=1))


def add_content(pdf, page, ops, resources):
    page = pikepdf.Page(page)
    res = page.obj.Resources
    for category, entries in resources.items():
        if Name("/" + category) not in res:
            res[Name("/" + category)] = Dictionary()
        for key, value in entries.items():
            res[Name("/" + category)][Name("/" + key)] = value
    page.contents_add(pdf.make_stream(ops), prepend=False)


def cmyk_image(pdf):
    data = bytes([255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 128])
    return pdf.make_stream(zlib.compress(data), Type=Name.XObject, Subtype=Name.Image, Width=2, Height=2,
                           ColorSpace=Name.DeviceCMYK, BitsPerComponent=8, Filter=Name.FlateDecode)


def spot_page(name, label, intent_profile, n, c1, extra=None):
    colour_page(name, label)
    with pikepdf.open(path(name), allow_overwriting_input=True) as pdf:
        claim_pdfa(pdf)
        intent(pdf, intent_profile, n)
        alt = Name.DeviceRGB
        spot = pdf.make_indirect(Array([Name.Separation, Name.Spot1, alt, tint(pdf, c1)]))
        indexed = pdf.make_indirect(Array([Name.Indexed, Name.DeviceRGB, 1, String(b"\xff\x00\x00\x00\x00\xff")]))
        resources = {"ColorSpace": {"CS0": spot, "CS1": indexed},
                     "ExtGState": {"GS0": Dictionary(Type=Name.ExtGState, OPM=1, OP=True)}}
        ops = b"q /GS0 gs /CS0 cs 0.8 scn 50 400 120 80 re f /CS1 cs 1 sc 200 400 120 80 re f Q"
        if extra:
            extra(pdf, resources)
            ops += b" q 100 0 0 100 350 380 cm /Im0 Do Q"
        add_content(pdf, pdf.pages[0], ops, resources)
        pdf.save(path(name))


def with_image(pdf, resources):
    resources["XObject"] = {"Im0": cmyk_image(pdf)}


# PDF/A-2b inputs: sRGB and CMYK output intents, one Separation Spot1 each (different
# tints), an Indexed space, OPM in a graphics state, a CMYK image on the CMYK one.
spot_page("rgbint.pdf", "sRGB", SRGB, 3, [1, 0, 0])
spot_page("rgbint2.pdf", "sRGB again", SRGB, 3, [0, 0, 1])
spot_page("cmykint.pdf", "CMYK", CMYK, 4, [0, 1, 0], with_image)

# Plain inputs (no intent, no claim): one with an embedded font, one with Helvetica.
colour_page("plain.pdf", "Plain")
colour_page("helvetica.pdf", "Helvetica", embedded=False)

# Resource dictionaries for merging: an input and an output side with the same names.
with pikepdf.open(path("plain.pdf"), allow_overwriting_input=True) as pdf:
    icc = pdf.make_stream(open(SRGB, "rb").read())
    icc.N = 3
    page = pdf.pages[0].obj
    res = page.Resources
    res.ColorSpace = Dictionary(CS0=Array([Name.ICCBased, icc]), CS1=Name.DeviceRGB,
                                CS2=Array([Name.Indexed, Array([Name.ICCBased, icc]), 0, String(b"\x00\x00\x00")]))
    res.XObject = Dictionary(Im0=cmyk_image(pdf))
    res.ProcSet = Array([Name.PDF, Name.ImageB])
    res.Font.FX = res.Font[Name("/F2+0")]
    res.Shading = Dictionary(Sh0=Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=[0, 0, 1, 0],
                                            Function=tint(pdf, [1, 1, 1])))
    pdf.save(path("plain.pdf"))
with pikepdf.open(path("helvetica.pdf"), allow_overwriting_input=True) as pdf:
    icc = pdf.make_stream(open(SRGB, "rb").read())
    icc.N = 3
    res = pdf.pages[0].obj.Resources
    res.ColorSpace = Dictionary(CS0=Name.DeviceRGB, CS1=Array([Name.ICCBased, icc]),
                                CS2=Array([Name.Indexed, Name.DeviceRGB, 0, String(b"\x00\x00\x00")]))
    img = pdf.make_stream(b"\x00\x00\x00", Type=Name.XObject, Subtype=Name.Image, Width=1, Height=1,
                          ColorSpace=Name.DeviceRGB, BitsPerComponent=8)
    res.XObject = Dictionary(Im0=img)
    res.ProcSet = Array([Name.PDF, Name.Text])
    res.Font.FX = res.Font.F1
    pdf.save(path("helvetica.pdf"))

# Colour spaces that lead back to themselves: an Indexed space whose base is itself, a
# Separation whose alternate is itself, and two spaces that refer to each other.
colour_page("selfref.pdf", "Self")
with pikepdf.open(path("selfref.pdf"), allow_overwriting_input=True) as pdf:
    claim_pdfa(pdf)
    intent(pdf, CMYK, 4)
    indexed = pdf.make_indirect(Array([Name.Indexed, Name.DeviceRGB, 1, String(b"\xff\x00\x00\x00\x00\xff")]))
    indexed[1] = indexed
    sep = pdf.make_indirect(Array([Name.Separation, Name.Loop, Name.DeviceCMYK, tint(pdf, [1, 0, 0])]))
    sep[2] = sep
    a = pdf.make_indirect(Array([Name.Separation, Name.Pair, Name.DeviceCMYK, tint(pdf, [0, 1, 0])]))
    b = pdf.make_indirect(Array([Name.Indexed, a, 1, String(b"\x00\xff")]))
    a[2] = b
    chain = pdf.make_indirect(Array([Name.Indexed, Name.DeviceRGB, 0, String(b"\x00\x00\x00")]))
    for _ in range(100):
        chain = pdf.make_indirect(Array([Name.Indexed, chain, 0, String(b"\x00")]))
    add_content(pdf, pdf.pages[0], b"q /CS0 cs 1 sc 50 400 60 60 re f /CS1 cs 1 scn 150 400 60 60 re f "
                b"/CS2 cs 1 scn 250 400 60 60 re f /CS3 cs 0 sc 350 400 60 60 re f Q",
                {"ColorSpace": {"CS0": indexed, "CS1": sep, "CS2": a, "CS3": chain}})
    pdf.save(path("selfref.pdf"))
