#!/usr/bin/env python3
"""Fixtures of the document extractor tests, written into the folder given as argument.

labels.pdf     page labels of every style with prefixes and starts, and a prefix alone
roman.pdf      ten pages labelled in lower-case Roman numerals from 1
hostile.pdf    label starts of 2,000,000,000 in Roman, letter and decimal style
plain.pdf      no page labels, no outline, no resources
outline.pdf    three outline levels with open and closed items
deep.pdf       an outline chain 30 levels deep (more than a fixed stack of 20)
deeper.pdf     an outline chain 1,000 levels deep
loop.pdf       outline items whose Next and First lead back to themselves and an ancestor
resources.pdf  fonts (standard Type 1, TrueType, CID, Type 3), images of several colour
               spaces and sizes (one shared by two pages), forms (one invoking itself, one
               with a transparency group), a coloured tiling pattern, a shading pattern,
               an annotation appearance, and embedded files (name tree and annotation)
nested.pdf     150 forms each inside the one before, an image in the innermost
fanout.pdf     40 levels of forms each painting the next one twice (2^40 paths)
"""
import sys
import zlib
from pathlib import Path

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream, String

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)


def blank(n):
    pdf = pikepdf.new()
    for _ in range(n):
        pdf.add_blank_page(page_size=(200, 200))
    return pdf


def labelled(path, n, nums):
    pdf = blank(n)
    pdf.Root.PageLabels = pdf.make_indirect(Dictionary(Nums=Array(nums)))
    pdf.save(out / path)


labelled("labels.pdf", 15, [
    0, Dictionary(S=Name.r),
    4, Dictionary(S=Name.D, P=String("A-")),
    6, Dictionary(S=Name.R, St=48),
    8, Dictionary(S=Name.R, St=1994),
    9, Dictionary(S=Name.a, St=26),
    12, Dictionary(S=Name.A, P=String("App-"), St=3),
    13, Dictionary(P=String("Cover")),
    14, Dictionary(S=Name.D, P=String("\u03a9-"), St=7),
])
labelled("roman.pdf", 10, [0, Dictionary(S=Name.r, St=1)])
labelled("hostile.pdf", 4, [
    0, Dictionary(S=Name.R, St=2000000000),
    1, Dictionary(S=Name.a, St=2000000000),
    2, Dictionary(S=Name.D, St=2000000000),
    3, Dictionary(S=Name.r, St=-5, P=String("neg")),
])
blank(2).save(out / "plain.pdf")


# Outlines ------------------------------------------------------------------------------

def outline_doc(path, build):
    pdf = blank(1)
    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    pdf.Root.Outlines = root
    build(pdf, root)
    pdf.save(out / path)


def item(pdf, title, parent):
    return pdf.make_indirect(Dictionary(Title=String(title), Parent=parent))


def children(parent, items, is_open=True):
    for a, b in zip(items, items[1:]):
        a.Next = b
        b.Prev = a
    parent.First = items[0]
    parent.Last = items[-1]
    parent.Count = len(items) if is_open else -len(items)


def three_levels(pdf, root):
    a, b, c = (item(pdf, t, root) for t in ("A", "B", "C"))
    children(root, [a, b, c])
    a1, a2 = item(pdf, "A1", a), item(pdf, "A2", a)
    children(a, [a1, a2])
    a1a, a1b = item(pdf, "A1a", a1), item(pdf, "A1b", a1)
    children(a1, [a1a, a1b], is_open=False)
    b1 = item(pdf, "B1", b)
    children(b, [b1], is_open=False)


def chain(depth):
    def build(pdf, root):
        parent = root
        for level in range(depth):
            it = item(pdf, "L%d" % (level + 1), parent)
            children(parent, [it])
            parent = it
    return build


def loops(pdf, root):
    a, b = item(pdf, "A", root), item(pdf, "B", root)
    children(root, [a, b])
    b.Next = a  # the sibling chain leads back
    a1 = item(pdf, "A1", a)
    children(a, [a1])
    a1.First = a  # a child leading back to its parent
    a1.Last = a
    a1.Count = 1


outline_doc("outline.pdf", three_levels)
outline_doc("deep.pdf", chain(30))
outline_doc("deeper.pdf", chain(1000))
outline_doc("loop.pdf", loops)


# Resources -----------------------------------------------------------------------------

c = canvas.Canvas(str(out / "text.pdf"), pagesize=(300, 300))
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
c.setFont("Helvetica", 12)
c.drawString(20, 250, "Latin text")
c.setFont("DejaVu", 12)
c.drawString(20, 220, "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac")
c.showPage()
c.setFont("HeiseiMin-W3", 12)
c.drawString(20, 250, "\u65e5\u672c\u8a9e")
c.setFont("Helvetica", 12)
c.drawString(20, 220, "page two")
c.showPage()
c.save()

pdf = pikepdf.open(out / "text.pdf")


def image(width, height, space, bpc, channels, **extra):
    row = (width * channels * bpc + 7) // 8
    data = bytes((i * 37) & 0xFF for i in range(row * height))
    return pdf.make_stream(zlib.compress(data), Type=Name.XObject, Subtype=Name.Image, Width=width,
                           Height=height, ColorSpace=space, BitsPerComponent=bpc, Filter=Name.FlateDecode,
                           **extra)


rgb = image(40, 30, Name.DeviceRGB, 8, 3)
gray = image(50, 50, Name.DeviceGray, 8, 1)
cmyk = image(20, 20, Name.DeviceCMYK, 8, 4)
palette = pdf.make_stream(bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
indexed = image(16, 8, Array([Name.Indexed, Name.DeviceRGB, 3, palette]), 4, 1)
lab = image(10, 10, Array([Name.Lab, Dictionary(WhitePoint=[0.9505, 1, 1.089], Range=[-100, 100, -100, 100])]), 8, 3)
calrgb = Array([Name.CalRGB, Dictionary(WhitePoint=[0.9505, 1, 1.089])])
in_pattern = image(8, 8, calrgb, 8, 3)

# A form that paints the gray image and itself (never entered twice), and a form with a
# transparency group in CalRGB.
self_form = pdf.make_stream(b"q 10 0 0 10 0 0 cm /Im0 Do Q /Fm0 Do", Type=Name.XObject, Subtype=Name.Form,
                            BBox=[0, 0, 100, 100])
self_form.Resources = Dictionary(XObject=Dictionary(Im0=gray, Fm0=self_form))
group_form = pdf.make_stream(b"q 20 0 0 20 0 0 cm /ImL Do Q", Type=Name.XObject, Subtype=Name.Form,
                             BBox=[0, 0, 100, 100],
                             Group=Dictionary(S=Name.Transparency, CS=calrgb),
                             Resources=Dictionary(XObject=Dictionary(ImL=lab)))

tiling = pdf.make_stream(b"q 8 0 0 8 0 0 cm /ImP Do Q", Type=Name.Pattern, PatternType=1, PaintType=1,
                         TilingType=1, BBox=[0, 0, 8, 8], XStep=8, YStep=8,
                         Resources=Dictionary(XObject=Dictionary(ImP=in_pattern)))
sep = pdf.make_indirect(Array([Name.Separation, Name.Spot, Name.DeviceCMYK,
             Dictionary(FunctionType=2, Domain=[0, 1], C0=[0, 0, 0, 0], C1=[0, 1, 0, 0], N=1)]))
shading = pdf.make_indirect(Dictionary(PatternType=2, Shading=Dictionary(
    ShadingType=2, ColorSpace=sep, Coords=[0, 0, 100, 0],
    Function=Dictionary(FunctionType=2, Domain=[0, 1], C0=[0], C1=[1], N=1))))

# A Type 3 font whose glyph paints with Helvetica and whose resources name itself.
glyph = pdf.make_stream(b"500 0 0 0 500 700 d1 0 0 500 700 re f")
type3 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=[0, 0, 500, 700],
                                     FontMatrix=[0.001, 0, 0, 0.001, 0, 0], CharProcs=Dictionary(a=glyph),
                                     Encoding=Dictionary(Type=Name.Encoding, Differences=[97, Name.a]),
                                     FirstChar=97, LastChar=97, Widths=[500]))
courier = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Courier,
                                       Encoding=Name.WinAnsiEncoding))
type3.Resources = Dictionary(Font=Dictionary(T3=type3, Co=courier))

page1 = pdf.pages[0]
res1 = page1.obj.Resources
res1.XObject = Dictionary(ImR=rgb, ImC=cmyk, Fm0=self_form, FmG=group_form)
res1.Pattern = Dictionary(P0=tiling, P1=shading)
res1.ColorSpace = Dictionary(CSsep=sep)
res1.Font.T3 = type3
page1.contents_add(pdf.make_stream(
    b"q 40 0 0 30 10 10 cm /ImR Do Q q 20 0 0 20 60 10 cm /ImC Do Q /Fm0 Do /FmG Do "
    b"q /Pattern cs /P0 scn 100 100 50 50 re f Q q /Pattern cs /P1 scn 160 100 50 50 re f Q "
    b"BT /T3 12 Tf 20 160 Td (a) Tj ET"), prepend=False)

page2 = pdf.pages[1]
res2 = page2.obj.Resources
res2.XObject = Dictionary(ImR=rgb, ImI=indexed)
page2.contents_add(pdf.make_stream(b"q 80 0 0 60 10 10 cm /ImR Do Q q 16 0 0 8 100 10 cm /ImI Do Q"),
                   prepend=False)

# An annotation whose appearance uses Times-Roman.
times = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/Times-Roman"),
                                     Encoding=Name.WinAnsiEncoding))
appearance = pdf.make_stream(b"BT /TR 10 Tf 2 2 Td (note) Tj ET", Type=Name.XObject, Subtype=Name.Form,
                             BBox=[0, 0, 60, 20], Resources=Dictionary(Font=Dictionary(TR=times)))
stamp = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FreeText, Rect=[200, 200, 260, 220],
                                     Contents=String("note"), DA=String("/TR 10 Tf 0 g"),
                                     AP=Dictionary(N=appearance)))

# Embedded files: two in the name tree, one on a file attachment annotation.
pdf.attachments["alpha.txt"] = pikepdf.AttachedFileSpec(pdf, b"alpha contents\n", filename="alpha.txt")
pdf.attachments["beta.csv"] = pikepdf.AttachedFileSpec(pdf, b"a,b\n1,2\n", filename="beta.csv")
attached = pikepdf.AttachedFileSpec(pdf, b"gamma", filename="gamma.bin").obj
clip = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment, Rect=[10, 200, 30, 220],
                                    FS=attached, Contents=String("gamma")))
page1.obj.Annots = pdf.make_indirect(Array([stamp, clip]))
pdf.save(out / "resources.pdf")
(out / "text.pdf").unlink()


# Nested and fanned-out forms -----------------------------------------------------------

def form_chain(path, depth, names):
    pdf = blank(1)
    inner = pdf.make_stream(zlib.compress(b"\x80" * 4), Type=Name.XObject, Subtype=Name.Image, Width=2, Height=2,
                            ColorSpace=Name.DeviceGray, BitsPerComponent=8, Filter=Name.FlateDecode)
    resources = Dictionary(XObject=Dictionary(Im=inner))
    content = b"/Im Do"
    for _ in range(depth):
        form = pdf.make_stream(content, Type=Name.XObject, Subtype=Name.Form, BBox=[0, 0, 10, 10],
                               Resources=resources)
        resources = Dictionary(XObject=Dictionary({"/" + n: form for n in names}))
        content = b" ".join(b"/" + n.encode() + b" Do" for n in names)
    page = pdf.pages[0]
    page.obj.Resources = resources
    page.contents_add(pdf.make_stream(content), prepend=False)
    pdf.save(out / path)


form_chain("nested.pdf", 150, ["F"])
form_chain("fanout.pdf", 40, ["Fa", "Fb"])
