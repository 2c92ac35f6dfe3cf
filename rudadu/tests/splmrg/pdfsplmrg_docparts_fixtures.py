#!/usr/bin/env python3
"""Inputs of the document-parts tests of split and merge, written into the folder given.

a.pdf     two pages; embedded a.pdf, notes.txt and the catalog's associated af-a.xml;
          page mode, layout, viewer preferences, page-piece data (also the maker's
          entry), a JavaScript open action whose Next is a GoTo, XMP and Info, and a
          default optional-content configuration with a name and list mode.
b.pdf     one page; embedded a.pdf and b.txt below "Kids"; other viewer settings, a
          collection and page-piece data, a destination as open action, XMP and Info.
loop.pdf  one page; an embedded-files tree whose "Kids" lead back to the root and to
          themselves, a subtree shared 2^40 ways, and a chain 200 levels deep.
annot.pdf one page with a file-attachment annotation whose file is also named in the
          tree, a file only the tree names, and a catalog associated file.
third.pdf one page; embedded a.pdf once more.
intent-rgb.pdf, intent-gray.pdf  PDF/A-2b with an sRGB or a gray output intent.
"""
import sys
import os

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.pdfgen import canvas

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def pages(name, labels):
    c = canvas.Canvas(path(name), pagesize=(300, 200))
    for label in labels:
        c.setFont("Helvetica", 24)
        c.drawString(40, 100, label)
        c.rect(20, 20, 260, 160)
        c.showPage()
    c.save()
    return pikepdf.open(path(name), allow_overwriting_input=True)


def filespec(pdf, name, data, relationship=None):
    stream = pikepdf.Stream(pdf, data)
    stream.Type = Name.EmbeddedFile
    stream.Params = Dictionary(Size=len(data))
    spec = Dictionary(Type=Name.Filespec, F=String(name), UF=String(name), EF=Dictionary(F=stream, UF=stream))
    if relationship:
        spec.AFRelationship = Name("/" + relationship)
    return pdf.make_indirect(spec)


def xmp(pdf, title):
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["dc:title"] = title


def with_ocg(pdf, config_name, list_mode=None):
    ocg = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("Layer")))
    d = Dictionary(Order=Array([ocg]), Name=String(config_name))
    if list_mode:
        d.ListMode = Name("/" + list_mode)
    pdf.Root.OCProperties = Dictionary(OCGs=Array([ocg]), D=d)


# a.pdf
pdf = pages("a.pdf", ["A1", "A2"])
af = filespec(pdf, "af-a.xml", b"<a/>", "Data")
pdf.Root.AF = Array([af])
pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([
    String("a.pdf"), filespec(pdf, "a.pdf", b"alpha contents"),
    String("af-a.xml"), af,
    String("notes.txt"), filespec(pdf, "notes.txt", b"notes of a"),
])))
pdf.Root.PageMode = Name.UseOutlines
pdf.Root.PageLayout = Name.TwoColumnLeft
pdf.Root.ViewerPreferences = Dictionary(HideToolbar=True, Direction=Name.L2R)
pdf.Root.PieceInfo = Dictionary({
    "/FooApp": Dictionary(LastModified=String("D:20200101000000Z"), Private=String("foo of a")),
    "/OnlyA": Dictionary(LastModified=String("D:20200101000000Z"), Private=String("only a")),
    "/Vorlex AG": Dictionary(LastModified=String("D:20200101000000Z"), Private=Dictionary(Tag=String("maker a"))),
})
pdf.Root.OpenAction = Dictionary(S=Name.JavaScript, JS=String("app.alert('a');"),
                                 Next=Dictionary(S=Name.GoTo, D=Array([pdf.pages[1].obj, Name.Fit])))
xmp(pdf, "Alpha doc")
pdf.docinfo["/Title"] = "Alpha"
with_ocg(pdf, "ConfigA", "VisiblePages")
pdf.save(path("a.pdf"))

# b.pdf
pdf = pages("b.pdf", ["B1"])
kid = pdf.make_indirect(Dictionary(Limits=Array([String("a.pdf"), String("b.txt")]), Names=Array([
    String("a.pdf"), filespec(pdf, "a.pdf", b"beta contents"),
    String("b.txt"), filespec(pdf, "b.txt", b"bee"),
])))
pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Kids=Array([kid])))
pdf.Root.PageMode = Name.UseThumbs
pdf.Root.ViewerPreferences = Dictionary(FitWindow=True)
pdf.Root.Collection = Dictionary(Type=Name.Collection, View=Name.T)
pdf.Root.PieceInfo = Dictionary({
    "/FooApp": Dictionary(LastModified=String("D:20210101000000Z"), Private=String("foo of b")),
    "/BarApp": Dictionary(LastModified=String("D:20210101000000Z"), Private=String("bar of b")),
    "/Vorlex AG": Dictionary(LastModified=String("D:20210101000000Z"), Private=Dictionary(Tag=String("maker b"))),
})
pdf.Root.OpenAction = Array([pdf.pages[0].obj, Name.Fit])
xmp(pdf, "Beta doc")
pdf.docinfo["/Title"] = "Beta"
with_ocg(pdf, "ConfigB")
pdf.save(path("b.pdf"))

# third.pdf
pdf = pages("third.pdf", ["C1"])
pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([
    String("a.pdf"), filespec(pdf, "a.pdf", b"third contents")])))
pdf.save(path("third.pdf"))

# loop.pdf
pdf = pages("loop.pdf", ["L1"])
leaf = pdf.make_indirect(Dictionary(Names=Array([String("looped.txt"), filespec(pdf, "looped.txt", b"loop")])))
root = pdf.make_indirect(Dictionary())
selfish = pdf.make_indirect(Dictionary())
selfish.Kids = Array([root, selfish, leaf])
# Each level names the next twice: walked as a tree it has 2^40 paths.
shared = pdf.make_indirect(Dictionary(Names=Array([String("shared.txt"), filespec(pdf, "shared.txt", b"shared")])))
for _ in range(40):
    shared = pdf.make_indirect(Dictionary(Kids=Array([shared, shared])))
deep = pdf.make_indirect(Dictionary(Names=Array([String("deep.txt"), filespec(pdf, "deep.txt", b"deep")])))
for _ in range(200):
    deep = pdf.make_indirect(Dictionary(Kids=Array([deep])))
root.Kids = Array([selfish, leaf, shared, deep])
pdf.Root.Names = Dictionary(EmbeddedFiles=root)
pdf.save(path("loop.pdf"))

# annot.pdf
pdf = pages("annot.pdf", ["N1"])
attached = filespec(pdf, "attached.txt", b"attached to the page")
annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment, Rect=Array([30, 30, 50, 50]),
                                     FS=attached, Contents=String("attached"), Name=Name.PushPin))
pdf.pages[0].Annots = Array([annot])
af = filespec(pdf, "af-n.xml", b"<n/>", "Source")
pdf.Root.AF = Array([af])
pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([
    String("attached.txt"), attached,
    String("unused.txt"), filespec(pdf, "unused.txt", b"nobody uses me"),
])))
pdf.save(path("annot.pdf"))


# intent-rgb.pdf, intent-gray.pdf: PDF/A-2b with an sRGB or a gray output intent.
def with_intent(name, label, profile, n, condition):
    pdf = pages(name, [label])
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    data = open(profile, "rb").read()
    icc = pikepdf.Stream(pdf, data)
    icc.N = n
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=String(condition),
                                               DestOutputProfile=pdf.make_indirect(icc))])
    pdf.save(path(name))


with_intent("intent-rgb.pdf", "R1", "/usr/share/color/icc/sRGB.icc", 3, "sRGB")
with_intent("intent-gray.pdf", "G1", "/usr/share/color/icc/Gray.icc", 1, "Gray")
