#!/usr/bin/python3
"""Fixtures of the sharing, optional-content and output-intent tests of split and merge,
written into the folder given as argument.

share1.pdf and share2.pdf embed the same TrueType font and image (one reportlab file, the
second rewritten by pikepdf with other page contents and other object numbers); icc1.pdf
and icc2.pdf hold different images over the same ICC profile; differ.pdf has the image
with one byte of data changed and a "Decode" array off by 1e-3; layers*.pdf carry optional
content; the pdfa_*.pdf files claim PDF/A-2b with an sRGB or CMYK output intent.
"""
import os
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from PIL import Image
from reportlab.lib.pagesizes import A4, letter
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

OUT = sys.argv[1]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SRGB = "/usr/share/color/icc/sRGB.icc"
CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc"


def path(name):
    return os.path.join(OUT, name)


def picture(name, seed, size=(64, 48)):
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(size[1]):
        for x in range(size[0]):
            px[x, y] = ((x * 4 + seed * 40) % 256, (y * 5 + seed * 17) % 256, (x * y + seed) % 256)
    img.save(path(name))


pdfmetrics.registerFont(TTFont("Sans", FONT))
picture("pic.png", 1)

# One file, three pages, the font and the image on each.
c = canvas.Canvas(path("share1.pdf"), pagesize=A4)
for i, size in enumerate([A4, letter, (300, 400)]):
    c.setPageSize(size)
    c.setFont("Sans", 18)
    c.drawString(40, size[1] - 60, "Shared page %d: Grüße" % (i + 1))
    c.drawImage(path("pic.png"), 40, 40, width=128, height=96)
    c.showPage()
c.save()
# Written once by pikepdf, so that the streams are encoded as the rewritten files have them.
with pikepdf.open(path("share1.pdf"), allow_overwriting_input=True) as pdf:
    pdf.save(path("share1.pdf"))

# The same font and image objects under other numbers, with other page contents.
with pikepdf.open(path("share1.pdf")) as pdf:
    for k in range(7):
        pdf.make_indirect(Dictionary(Filler=k))
    for i, page in enumerate(pdf.pages):
        page.obj.Contents = pdf.make_stream(page.obj.Contents.read_bytes() + b"\n0 1 0 rg 5 5 %d 10 re f" % (20 + i))
    pdf.pages.reverse()
    pdf.save(path("share2.pdf"), object_stream_mode=pikepdf.ObjectStreamMode.generate)

# The image with one byte of its data changed and its Decode array near but not equal.
with pikepdf.open(path("share1.pdf")) as pdf:
    for page in pdf.pages:
        for name, xobject in page.obj.Resources.XObject.items():
            if xobject.get("/Subtype") == Name.Image:
                raw = bytearray(xobject.read_bytes())
                raw[10] ^= 0xFF
                xobject.write(zlib.compress(bytes(raw)), filter=Name.FlateDecode)
                xobject.Decode = Array([0, 1.001, 0, 1, 0, 1])
                break
    pdf.save(path("differ.pdf"))

# Two equal images as two objects, on pages 1 and 2.
with pikepdf.open(path("share1.pdf")) as pdf:
    first = pdf.pages[0].obj.Resources.XObject
    name = [k for k, v in first.items() if v.get("/Subtype") == Name.Image][0]
    image = first[name]
    twin = pdf.make_stream(image.read_raw_bytes())
    for key, value in image.stream_dict.items():
        if key not in ("/Length",):
            twin.stream_dict[key] = value
    second = pdf.pages[1].obj
    second.Resources = pikepdf.Dictionary(second.Resources)
    second.Resources.XObject = Dictionary({name: twin})
    pdf.save(path("twins.pdf"))


def icc_image(pdf, profile, seed):
    data = bytes(((x * 7 + seed * 31) % 256) for x in range(16 * 16 * 3))
    return pdf.make_stream(zlib.compress(data), Type=Name.XObject, Subtype=Name.Image, Width=16, Height=16,
                           BitsPerComponent=8, Filter=Name.FlateDecode,
                           ColorSpace=Array([Name.ICCBased, profile]))


def icc_file(name, seed):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    profile = pdf.make_stream(open(SRGB, "rb").read(), N=3)
    page = pdf.pages[0].obj
    page.Resources = Dictionary(XObject=Dictionary(Im0=icc_image(pdf, profile, seed)))
    page.Contents = pdf.make_stream(b"q 100 0 0 100 50 50 cm /Im0 Do Q")
    pdf.save(path(name))


icc_file("icc1.pdf", 1)
icc_file("icc2.pdf", 2)


def layers(name, title, groups_named, off, configs=False):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    groups = [pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(n))) for n in groups_named]
    d = Dictionary(Name=String("Layers of " + name), BaseState=Name.ON, ON=Array(groups[1:]),
                   Order=Array([groups[0], Array([String("nested"), groups[1]])] + groups[2:]),
                   OFF=Array([groups[i] for i in off]), RBGroups=Array([Array(groups[:2])]),
                   Locked=Array([groups[-1]]),
                   AS=Array([Dictionary(Event=Name.View, Category=Array([Name.Zoom]), OCGs=Array(groups[:1]))]),
                   ListMode=Name.VisiblePages, Intent=Name.Design)
    props = Dictionary(OCGs=Array(groups), D=d)
    if configs:
        props.Configs = Array([Dictionary(Name=String("Alternate"), BaseState=Name.OFF, ON=Array(groups[:1]))])
    pdf.Root.OCProperties = props
    page = pdf.pages[0].obj
    page.Resources = Dictionary(Properties=Dictionary(oc0=groups[0], oc1=groups[1]))
    page.Contents = pdf.make_stream(b"/OC /oc0 BDC 0 0 1 rg 10 10 80 80 re f EMC "
                                    b"/OC /oc1 BDC 1 0 0 rg 100 100 80 80 re f EMC")
    if title is not None:
        pdf.docinfo.Title = title
    pdf.save(path(name))


layers("layers1.pdf", "First layers", ["a1", "a2", "a3"], [0], configs=True)
layers("layers2.pdf", "Second layers", ["b1", "b2"], [1])
layers("layers_off.pdf", "Off layers", ["c1", "c2", "c3"], [])
with pikepdf.open(path("layers_off.pdf"), allow_overwriting_input=True) as pdf:
    d = pdf.Root.OCProperties.D
    d.BaseState = Name.OFF
    del d["/OFF"]
    pdf.save(path("layers_off.pdf"))
os.makedirs(path("named"), exist_ok=True)
layers(os.path.join("named", "report.pdf"), None, ["r1", "r2"], [])

# A page without optional content.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
pdf.save(path("plain.pdf"))


def pdfa(name, profile_path, n):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    profile = pdf.make_stream(open(profile_path, "rb").read(), N=n)
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=String(os.path.basename(profile_path)),
                                               DestOutputProfile=profile)])
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    pdf.save(path(name))


pdfa("pdfa_srgb.pdf", SRGB, 3)
pdfa("pdfa_cmyk.pdf", CMYK, 4)
