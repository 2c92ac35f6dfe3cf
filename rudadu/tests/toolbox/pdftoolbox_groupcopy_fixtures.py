#!/usr/bin/python3
"""Fixtures of the page-to-group copy and placement tests, written into the folder given
as argument.

reportlab draws the page content; pikepdf adds the tagging (marked content with
structure elements and a parent tree), the annotations (a link to a destination on its
own page, a text note, a stamp with an appearance, a square with a pop-up and a reply,
a text field widget), a named destination and, on a second page, a rotation with a crop
box away from the origin.
"""
import io
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.pdfgen import canvas

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def drawing():
    """Two 612 x 792 pages of shapes that show any turn or mirror."""
    data = io.BytesIO()
    c = canvas.Canvas(data, pagesize=(612, 792), pageCompression=0, invariant=1)
    for n in range(2):
        c.setFillColorRGB(0, 0, 1)
        c.rect(40, 40, 260, 120, stroke=0, fill=1)
        c.setFillColorRGB(0, 0.6, 0)
        p = c.beginPath()
        p.moveTo(560, 750)
        p.lineTo(560, 560)
        p.lineTo(420, 750)
        p.close()
        c.drawPath(p, stroke=0, fill=1)
        c.setStrokeColorRGB(1, 0, 0)
        c.setLineWidth(6)
        c.line(40, 400, 500 - 100 * n, 640)
        c.showPage()
    c.save()
    return pikepdf.open(io.BytesIO(data.getvalue()))


pdf = drawing()
page = pdf.pages[0]
pobj = page.obj
helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                    Encoding=Name.WinAnsiEncoding))
page.Resources.Font.F9 = helv
# Tagged text and figure (identifiers 0 and 1), after reportlab's untagged shapes.
tagged = (b"/P <</MCID 0>> BDC BT /F9 28 Tf 0 0 0 rg 72 700 Td (Hello group) Tj ET EMC\n"
          b"/Figure <</MCID 1>> BDC 1 0.5 0 rg 330 420 200 100 re f EMC\n"
          b"/Span <</MCID 2>> BDC BT /F9 12 Tf 0 0 0 rg 72 660 Td (Spanning words) Tj ET EMC\n")
page.contents_add(pdf.make_stream(tagged), prepend=False)

def rect(*v):
    return Array(list(v))

annots = []
link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=rect(100, 600, 250, 620),
                                    Border=Array([0, 0, 0]), Dest=Array([pobj, Name.XYZ, 100, 700, 0]),
                                    StructParent=1, P=pobj))
annots.append(link)
note = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=rect(400, 700, 420, 720),
                                    Contents=String("Note"), Name=Name.Comment, P=pobj))
annots.append(note)
stamp_ap = pdf.make_stream(b"1 0 0 rg 0 0 100 50 re f\n0 0 1 rg 0 0 30 50 re f\n",
                           Type=Name.XObject, Subtype=Name.Form, BBox=rect(0, 0, 100, 50))
stamp = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Stamp, Rect=rect(300, 250, 400, 300),
                                     Name=Name.Approved, AP=Dictionary(N=stamp_ap), P=pobj))
annots.append(stamp)
square = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=rect(60, 480, 160, 540),
                                      C=Array([0, 0, 1]), Contents=String("Box"), P=pobj))
popup = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Popup, Rect=rect(170, 480, 330, 560),
                                     Parent=square, P=pobj))
square.Popup = popup
reply = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=rect(160, 540, 180, 560),
                                     Contents=String("Reply"), IRT=square, P=pobj))
annots += [square, popup, reply]
field_ap = pdf.make_stream(b"/Tx BMC BT /Helv 12 Tf 0 g 2 6 Td (Anna) Tj ET EMC\n",
                           Type=Name.XObject, Subtype=Name.Form, BBox=rect(0, 0, 200, 30),
                           Resources=Dictionary(Font=Dictionary(Helv=helv)))
widget = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("name"),
                                      V=String("Anna"), DA=String("/Helv 12 Tf 0 g"), Rect=rect(100, 200, 300, 230),
                                      MK=Dictionary(R=0), F=4, AP=Dictionary(N=field_ap), P=pobj))
annots.append(widget)
pobj.Annots = Array(annots)
pdf.Root.AcroForm = Dictionary(Fields=Array([widget]), DR=Dictionary(Font=Dictionary(Helv=helv)),
                               DA=String("/Helv 0 Tf 0 g"))

# Structure: Document with P and Figure (marked content of page 1) and a Link (the link
# annotation); page 1 has parent-tree key 0, the link key 1.
root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=doc, Pg=pobj, K=Array([0])))
figure = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Figure, P=doc, Pg=pobj, K=1,
                                      Alt=String("An orange box")))
link_elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Link, P=doc,
                                         K=Array([Dictionary(Type=Name.OBJR, Obj=link, Pg=pobj)])))
# A span whose own page is page 2 but whose content (a marked-content reference) is on
# page 1, and an element with content on page 2 only.
p2obj = pdf.pages[1].obj
span = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Span, P=doc, Pg=p2obj,
                                    K=Array([Dictionary(Type=Name.MCR, Pg=pobj, MCID=2)])))
other = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Caption, P=doc, Pg=p2obj, K=0))
doc.K = Array([para, figure, link_elem, span, other])
root.K = doc
root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([para, figure, span]), 1, link_elem,
                                                          2, Array([other])])))
root.ParentTreeNextKey = 3
p2obj.StructParents = 2
pdf.Root.StructTreeRoot = root
pdf.Root.MarkInfo = Dictionary(Marked=True)
pobj.StructParents = 0
# A named destination on page 1.
pdf.Root.Names = Dictionary(Dests=Dictionary(Names=Array([String("chapter"),
                                                        Array([pobj, Name.XYZ, 72, 720, 0])])))

# Page 2: turned and cropped.
p2 = p2obj
p2.Rotate = 90
p2.CropBox = rect(20, 30, 592, 762)
# Page 3: no content at all.
blank = pdf.add_blank_page(page_size=(300, 200))
if "/Contents" in blank.obj:
    del blank.obj.Contents
# Page 4: a text field, an unsigned and a signed signature field.
sigpage = pdf.add_blank_page(page_size=(300, 200)).obj
def field(name, ft, rect, **extra):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=ft, T=String(name),
                                        Rect=Array(rect), F=4, P=sigpage, **extra))
plain = field("city", Name.Tx, [10, 10, 110, 30], V=String("Bern"), DA=String("/Helv 10 Tf 0 g"))
unsigned = field("approval", Name.Sig, [10, 50, 110, 80])
signed = field("signature", Name.Sig, [10, 90, 110, 120],
               V=pdf.make_indirect(Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"),
                                              SubFilter=Name("/adbe.pkcs7.detached"),
                                              ByteRange=Array([0, 0, 0, 0]), Contents=String(b"\0" * 8))))
sigpage.Annots = Array([plain, unsigned, signed])
pdf.Root.AcroForm.Fields.extend([plain, unsigned, signed])
pdf.save(path("grouppage.pdf"))


# PDF/A-2b with an sRGB output intent: a page with transparency whose transparency group
# has no blending colour space, and one whose group has one.
SRGB = "/usr/share/color/icc/sRGB.icc"
if os.path.exists(SRGB):
    data = io.BytesIO()
    c = canvas.Canvas(data, pagesize=(300, 300), pageCompression=0, invariant=1)
    for alpha in (0.5, 0.5):
        c.setFillColorRGB(0, 0, 1)
        if alpha < 1:
            c.setFillAlpha(alpha)
        c.rect(20, 20, 200, 200, stroke=0, fill=1)
        c.showPage()
    c.save()
    pdfa = pikepdf.open(io.BytesIO(data.getvalue()))
    with open(SRGB, "rb") as f:
        profile = pdfa.make_stream(f.read())
    profile.N = 3
    pdfa.Root.OutputIntents = Array([pdfa.make_indirect(Dictionary(
        Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("sRGB"),
        DestOutputProfile=profile))])
    # Isolated both: the mark shows whether the group was kept or replaced.
    pdfa.pages[0].obj.Group = Dictionary(S=Name.Transparency, I=True)
    pdfa.pages[1].obj.Group = Dictionary(S=Name.Transparency, CS=Name.DeviceRGB, I=True)
    with pdfa.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    pdfa.save(path("pdfa2.pdf"))


# One page whose content is in an optional-content group.
oc = pikepdf.new()
ocpage = oc.add_blank_page(page_size=(200, 200))
layer = oc.make_indirect(Dictionary(Type=Name.OCG, Name=String("Layer")))
ocpage.Resources = Dictionary(Properties=Dictionary(L0=layer))
ocpage.obj.Contents = oc.make_stream(b"/OC /L0 BDC 0 0 1 rg 10 10 100 100 re f EMC\n")
oc.Root.OCProperties = Dictionary(OCGs=Array([layer]), D=Dictionary(Order=Array([layer]), ON=Array([layer])))
oc.save(path("layers.pdf"))
