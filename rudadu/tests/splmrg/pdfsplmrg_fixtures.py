#!/usr/bin/python3
"""Fixtures of the split-and-merge tests, written into the folder given as argument.

reportlab pages with an embedded TrueType font and an image (img2pdf makes a lone image
page), pikepdf edits for inherited attributes, optional content, output intents, XFA,
portfolios, PDF/A-3 attachments and annotations of every kind the copier filters, and a
long reference chain written as plain PDF text.
"""
import io
import os
import sys
import zlib

import img2pdf
import pikepdf
from pikepdf import Array, Dictionary, Name, String
from PIL import Image
from reportlab.lib.pagesizes import A4, letter, landscape
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

OUT = sys.argv[1]
ONLY = sys.argv[2] if len(sys.argv) > 2 else None
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
ICC = "/usr/share/color/icc"
SRGB = ICC + "/sRGB.icc"
CMYK = ICC + "/ghostscript/default_cmyk.icc"
LAB = ICC + "/ghostscript/lab.icc"


def path(name):
    return os.path.join(OUT, name)


def picture(path_, seed, size=(64, 48)):
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(size[1]):
        for x in range(size[0]):
            px[x, y] = ((x * 4 + seed * 40) % 256, (y * 5 + seed * 17) % 256, (x * y + seed) % 256)
    img.save(path_)


def raw_pdf(name, objects, root):
    """Writes numbered objects (text bodies) with a classic cross-reference table."""
    out = io.BytesIO()
    out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n, body in objects:
        offsets[n] = out.tell()
        out.write(b"%d 0 obj\n" % n + body + b"\nendobj\n")
    count = max(offsets) + 1
    xref = out.tell()
    out.write(b"xref\n0 %d\n" % count)
    out.write(b"0000000000 65535 f \n")
    for n in range(1, count):
        if n in offsets:
            out.write(b"%010d 00000 n \n" % offsets[n])
        else:
            out.write(b"0000000000 65535 f \n")
    out.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, root, xref))
    with open(path(name), "wb") as f:
        f.write(out.getvalue())



# A page whose annotation starts a 50,000-long chain of notes (each refers to the next
# through "IRT"), made only when asked for: it is large. A copy recursing per note (note,
# dictionary, reference) would need more stack than a thread has under the sanitizers.
def chain_pdf():
    CHAIN = 50000
    objects = [
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>"),
    ]
    content = b"0 0 1 rg 10 10 50 50 re f"
    objects.append((4, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"))
    for i in range(CHAIN):
        n = 5 + i
        nxt = b" /IRT %d 0 R" % (n + 1) if i + 1 < CHAIN else b""
        objects.append((n, b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (%d)%s >>" % (i, nxt)))
    raw_pdf("chain.pdf", objects, 1)


if ONLY == "chain":
    chain_pdf()
    sys.exit(0)

pdfmetrics.registerFont(TTFont("Sans", FONT))
pdfmetrics.registerFont(TTFont("SansBold", FONT_BOLD))
picture(path("pic.png"), 1)
picture(path("pic2.png"), 2, (40, 40))


def pages(name, sizes, label, image=path("pic.png")):
    c = canvas.Canvas(path(name), pagesize=sizes[0])
    for i, size in enumerate(sizes):
        c.setPageSize(size)
        c.setFont("Sans", 20)
        c.drawString(50, size[1] - 80, "%s page %d" % (label, i + 1))
        c.setFont("SansBold", 12)
        c.drawString(50, size[1] - 110, "Grüße, łódź, ĳ — %s" % label)
        c.setFillColorRGB(0.2, 0.4, 0.8)
        c.rect(50, 100 + 10 * i, 120, 60, fill=1)
        c.drawImage(image, 200, 100, width=128, height=96)
        c.showPage()
    c.save()


# Two inputs sharing the font files and the image.
pages("a.pdf", [A4, letter, landscape(A4), A4, (300, 500)], "Alpha")
pages("b.pdf", [letter, A4, (400, 400)], "Beta")
with pikepdf.open(path("a.pdf"), allow_overwriting_input=True) as pdf:
    pdf.pages[2].obj.Rotate = 90
    pdf.pages[4].obj.Rotate = 180
    pdf.save(path("a.pdf"))
with pikepdf.open(path("b.pdf"), allow_overwriting_input=True) as pdf:
    pdf.pages[1].obj.Rotate = 270
    pdf.save(path("b.pdf"))

# A lone image page.
with open(path("img.pdf"), "wb") as f:
    f.write(img2pdf.convert(path("pic2.png")))

# Inherited attributes and the keys page copying treats specially.
with pikepdf.open(path("a.pdf")) as pdf:
    root = pdf.Root.Pages
    first = pdf.pages[0].obj
    root.Rotate = 270
    root.MediaBox = first.MediaBox
    root.Resources = first.Resources
    for p in pdf.pages[:2]:
        o = p.obj
        del o["/MediaBox"]
        del o["/Resources"]
        if "/Rotate" in o:
            del o["/Rotate"]
    first.StructParents = 0
    first.B = Array([])
    first.DPart = Dictionary()
    first.CropBox = Array([10, 20, 500, 700])
    # Page 3: empty contents; page 4: contents as an indirect array.
    pdf.pages[2].obj.Contents = Array([])
    page4 = pdf.pages[3].obj
    page4.Contents = pdf.make_indirect(Array([page4.Contents]))
    pdf.save(path("inherit.pdf"))


def with_oc(name, on):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    groups = [pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(n))) for n in "abc"]
    d = Dictionary(BaseState=Name.OFF, ON=Array([groups[i] for i in on]), Order=Array(groups),
                   OFF=Array([groups[0]]), RBGroups=Array([Array(groups[:2])]), Locked=Array([groups[2]]))
    pdf.Root.OCProperties = Dictionary(OCGs=Array(groups), D=d)
    page = pdf.pages[0].obj
    page.Resources = Dictionary(Properties=Dictionary(oc1=groups[0], oc2=groups[1]))
    page.Contents = pdf.make_stream(b"/OC /oc1 BDC 0 0 1 rg 10 10 80 80 re f EMC /OC /oc2 BDC 1 0 0 rg 100 100 80 80 re f EMC")
    pdf.docinfo.Title = "Layers " + name
    pdf.save(path(name))


with_oc("oc_off.pdf", [1])
with_oc("oc_off_all.pdf", [0, 1, 2])


def profile_stream(pdf, file_name, n):
    data = open(file_name, "rb").read()
    s = pdf.make_stream(data)
    if n is not None:
        s.N = n
    return s


# Output intents: GTS_PDFX over a Lab profile, then GTS_PDFA1 over a CMYK profile with N 3.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
pdf.Root.OutputIntents = Array([
    Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFX, OutputConditionIdentifier=String("Lab"),
               DestOutputProfile=profile_stream(pdf, LAB, 3)),
    Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("CMYK"),
               DestOutputProfile=profile_stream(pdf, CMYK, 3)),
])
pdf.save(path("intents.pdf"))

pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
pdf.Root.OutputIntents = Array([
    Dictionary(Type=Name.OutputIntent, S=Name.ISO_PDFE1, OutputConditionIdentifier=String("sRGB"),
               DestOutputProfile=profile_stream(pdf, SRGB, 3)),
])
pdf.save(path("intent_other.pdf"))

# Output intents passed over for their profiles (none, not ICC, Lab) before a usable one.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
pdf.Root.OutputIntents = Array([
    Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("none")),
    Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFX, OutputConditionIdentifier=String("junk"),
               DestOutputProfile=pdf.make_stream(b"not a profile at all", N=3)),
    Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("Lab"),
               DestOutputProfile=profile_stream(pdf, LAB, 3)),
    Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("sRGB"),
               DestOutputProfile=profile_stream(pdf, SRGB, 3)),
])
pdf.save(path("intents_passed.pdf"))

# XFA that still needs rendering.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
pdf.Root.NeedsRendering = True
pdf.Root.AcroForm = Dictionary(Fields=Array([]), XFA=pdf.make_stream(b"<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'/>"))
pdf.save(path("xfa.pdf"))

# A portfolio whose initial document has two pages; its cover has one.
inner = pikepdf.new()
inner.add_blank_page(page_size=(100, 100))
inner.add_blank_page(page_size=(100, 100))
buf = io.BytesIO()
inner.save(buf)
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 300))
spec = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String("inner.pdf"), UF=String("inner.pdf"),
                                    EF=Dictionary(F=pdf.make_stream(buf.getvalue(), Type=Name.EmbeddedFile))))
pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([String("inner.pdf"), spec])))
pdf.Root.Collection = Dictionary(Type=Name.Collection, View=Name.D, D=String("inner.pdf"))
pdf.save(path("collection.pdf"))


def claim_pdfa(pdf, part, conformance):
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = str(part)
        meta["pdfaid:conformance"] = conformance


def srgb_intent(pdf):
    return Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("sRGB"),
                      DestOutputProfile=profile_stream(pdf, SRGB, 3))


# PDF/A-3b with a file attachment annotation.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
fs = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String("a.txt"), UF=String("a.txt"),
                                  EF=Dictionary(F=pdf.make_stream(b"hello", Type=Name.EmbeddedFile))))
pdf.pages[0].obj.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment,
                                                              Rect=Array([10, 10, 30, 30]), FS=fs, F=4))])
pdf.Root.OutputIntents = Array([srgb_intent(pdf)])
claim_pdfa(pdf, 3, "B")
pdf.save(path("pdfa3_attach.pdf"))

# PDF/A-2a with a transparent page and no group: page copying gives it a blending space.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
page = pdf.pages[0].obj
page.Resources = Dictionary(ExtGState=Dictionary(G0=Dictionary(Type=Name.ExtGState, ca=0.5)))
page.Contents = pdf.make_stream(b"/G0 gs 1 0 0 rg 20 20 100 100 re f")
pdf.Root.OutputIntents = Array([srgb_intent(pdf)])
claim_pdfa(pdf, 2, "A")
pdf.save(path("pdfa2_transparent.pdf"))

# Plain PDF/A-1b.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
pdf.Root.OutputIntents = Array([srgb_intent(pdf)])
claim_pdfa(pdf, 1, "B")
pdf.save(path("pdfa1b.pdf"))

# Annotations of every kind the copier filters.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 300))
pdf.add_blank_page(page_size=(300, 300))
page = pdf.pages[0].obj
ap = pdf.make_stream(b"0 0 1 rg 0 0 20 20 re f", Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 20, 20]))


def annot(**kw):
    d = Dictionary(Type=Name.Annot, F=4, **kw)
    d.P = page
    return pdf.make_indirect(d)


uri = annot(Subtype=Name.Link, Rect=Array([10, 10, 50, 30]), A=Dictionary(S=Name.URI, URI=String("https://example.org/")))
goto = annot(Subtype=Name.Link, Rect=Array([10, 40, 50, 60]),
             A=Dictionary(S=Name.GoTo, D=Array([pdf.pages[1].obj, Name.Fit])))
dest = annot(Subtype=Name.Link, Rect=Array([10, 70, 50, 90]), Dest=Array([pdf.pages[1].obj, Name.Fit]))
text = annot(Subtype=Name.Text, Rect=Array([60, 10, 80, 30]), Contents=String("note"), AP=Dictionary(N=ap),
             A=Dictionary(S=Name.JavaScript, JS=String("1"),
                          Next=Array([Dictionary(S=Name.GoTo, D=Array([pdf.pages[1].obj, Name.Fit])),
                                      Dictionary(S=Name.JavaScript, JS=String("2"))])))
square = annot(Subtype=Name.Square, Rect=Array([90, 10, 130, 50]), C=Array([1, 0, 0]), AP=Dictionary(N=ap))
field = annot(Subtype=Name.Widget, FT=Name.Tx, T=String("name"), Rect=Array([10, 100, 110, 120]), AP=Dictionary(N=ap))
unsigned = annot(Subtype=Name.Widget, FT=Name.Sig, T=String("sig1"), Rect=Array([10, 130, 110, 150]))
signed = annot(Subtype=Name.Widget, FT=Name.Sig, T=String("sig2"), Rect=Array([10, 160, 110, 180]),
               V=Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"), Contents=String(b"\0" * 8)))
direct = Dictionary(Type=Name.Annot, Subtype=Name.Circle, Rect=Array([140, 10, 180, 50]), F=4)
page.Annots = Array([uri, goto, dest, text, square, field, unsigned, signed, direct])
pdf.Root.AcroForm = Dictionary(Fields=Array([field, unsigned, signed]))
pdf.save(path("annots.pdf"))

# An XObject whose kind cannot be told, and one of Subtype PS.
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
page = pdf.pages[0].obj
odd = pdf.make_stream(b"xyz")
ps = pdf.make_stream(b"", Type=Name.XObject, Subtype=Name.PS)
page.Resources = Dictionary(XObject=Dictionary(X0=odd, X1=ps))
page.Contents = pdf.make_stream(b"0 0 1 rg 0 0 10 10 re f")
pdf.save(path("xobjects.pdf"))


# A page whose "Rotate" is the largest integer.
raw_pdf("rotate_max.pdf", [
    (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 2147483647 >>"),
], 1)

# A widget whose "Parent" chain runs in a loop, and a page under a "Parent" loop of nodes.
raw_pdf("parent_loop.pdf", [
    (1, b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"),
    (4, b"<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 5 0 R >>"),
    (5, b"<< /T (a) /Parent 6 0 R /Kids [4 0 R] >>"),
    (6, b"<< /T (b) /Parent 5 0 R >>"),
], 1)

# A page whose additional actions hold a GoTo action (to the other page) and a script.
raw_pdf("page_aa.pdf", [
    (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
        b"/AA << /O << /S /GoTo /D [4 0 R /Fit] >> /C << /S /JavaScript /JS (x) >> >> >>"),
    (4, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>"),
], 1)
