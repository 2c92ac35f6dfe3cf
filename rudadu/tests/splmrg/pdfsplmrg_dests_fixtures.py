#!/usr/bin/python3
"""Fixtures of the destination and outline tests, written into the folder given as argument.

reportlab pages (some rotated, some cropped), with pikepdf adding link annotations with
explicit, named and GoTo destinations (also in "Next" arrays), named destinations in a
"Dests" dictionary and in a name tree with "Kids", outlines with nested items, URI items,
loops and 1,000 levels.
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def pages(name, count, label, size=letter):
    c = canvas.Canvas(path(name), pagesize=size)
    for i in range(count):
        c.setFont("Helvetica", 24)
        c.drawString(72, size[1] - 100, "%s page %d" % (label, i + 1))
        c.setFillColorRGB(0.1 * (i % 10), 0.5, 0.9 - 0.05 * (i % 10))
        c.rect(72, 100 + 20 * (i % 10), 200, 80, fill=1)
        c.showPage()
    c.save()


def link(pdf, page, rect, **entries):
    annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array(rect),
                                         Border=Array([0, 0, 0]), **entries))
    if "/Annots" not in page.obj:
        page.obj.Annots = Array()
    page.obj.Annots.append(annot)
    return annot


def goto(dest, **entries):
    return Dictionary(S=Name.GoTo, D=dest, **entries)


def item(pdf, title, **entries):
    return pdf.make_indirect(Dictionary(Title=String(title), **entries))


def chain(parent, kids):
    """Links the kids below the parent (First, Last, Next, Prev, Parent)."""
    for i, kid in enumerate(kids):
        kid.Parent = parent
        if i > 0:
            kid.Prev = kids[i - 1]
        if i + 1 < len(kids):
            kid.Next = kids[i + 1]
    parent.First = kids[0]
    parent.Last = kids[-1]


def name_tree(pdf, leaves):
    """A name tree with Kids: one intermediate node per two leaves, keys in order."""
    leaves = sorted(leaves, key=lambda kv: kv[0].encode())
    kids = []
    for i in range(0, len(leaves), 2):
        part = leaves[i:i + 2]
        names = Array()
        for key, value in part:
            names.append(String(key))
            names.append(value)
        kids.append(pdf.make_indirect(Dictionary(Names=names, Limits=Array([String(part[0][0]),
                                                                            String(part[-1][0])]))))
    middle = pdf.make_indirect(Dictionary(Kids=Array(kids)))
    return pdf.make_indirect(Dictionary(Kids=Array([middle])))


# --- links.pdf: six pages, named destinations of every fit kind, links of every kind ----
pages("links.pdf", 6, "Links")
with pikepdf.open(path("links.pdf"), allow_overwriting_input=True) as pdf:
    p = [pg.obj for pg in pdf.pages]
    p[1].Rotate = 90
    p[2].CropBox = Array([50, 60, 550, 700])
    p[3].Rotate = 270
    p[3].CropBox = Array([20, 30, 600, 760])
    leaves = [
        ("chapter1", Array([p[0], Name.XYZ, 72, 720, 0])),
        ("chapter2", Array([p[1], Name.FitH, 500])),
        ("chapter3", Array([p[2], Name.FitR, 500, 650, 100, 120])),
        ("chapter4", Dictionary(D=Array([p[3], Name.FitV, 300]))),
        ("fitb", Array([p[4], Name.FitB])),
        ("fit", Array([p[5], Name.Fit])),
        ("fitbh", Array([p[4], Name.FitBH, 400])),
        ("fitbv", Array([p[5], Name.FitBV, 200])),
        ("nofit", Array([p[5]])),
        ("byindex", Array([2, Name.XYZ, 10, 20, 1.5])),
    ]
    pdf.Root.Names = Dictionary(Dests=name_tree(pdf, leaves))
    pdf.Root.Dests = pdf.make_indirect(Dictionary(old1=Array([p[4], Name.XYZ, None, 700, 0])))
    pg = pdf.pages[0]
    link(pdf, pg, [72, 600, 200, 620], Dest=Array([p[2], Name.XYZ, 100, 600, 2]))
    link(pdf, pg, [72, 560, 200, 580], A=goto(Array([p[5], Name.Fit]),
                                              Next=Array([goto(Array([p[1], Name.FitH, 300])),
                                                          Dictionary(S=Name.URI, URI=String("https://x.org/")),
                                                          ])))
    link(pdf, pg, [72, 520, 200, 540], Dest=String("chapter2"))
    link(pdf, pg, [72, 480, 200, 500], A=goto(Name.old1))
    link(pdf, pg, [72, 440, 200, 460], Dest=String("undefined"))
    link(pdf, pg, [72, 400, 200, 420], A=Dictionary(S=Name.URI, URI=String("https://example.org/")))
    pdf.Root.OpenAction = Array([p[1], Name.XYZ, 0, 792, 0])
    # The outline: Intro (1), Part A (2) with A1 (2) and A2 (5), Part B (6) with B1 (4)
    # and a URI item, a top-level URI item.
    intro = item(pdf, "Intro", Dest=Array([p[0], Name.XYZ, 0, 792, 0]))
    part_a = item(pdf, "Part A", A=goto(Array([p[1], Name.Fit])))
    a1 = item(pdf, "A1", Dest=Array([p[1], Name.FitH, 400]))
    a2 = item(pdf, "A2", Dest=String("fitb"))
    part_b = item(pdf, "Part B", Dest=Array([p[5], Name.Fit]))
    b1 = item(pdf, "B1", Dest=Array([p[3], Name.XYZ, 100, 200, 0]), Count=0)
    b_uri = item(pdf, "B web", A=Dictionary(S=Name.URI, URI=String("https://example.org/b")))
    web = item(pdf, "Web", A=Dictionary(S=Name.URI, URI=String("https://example.org/")))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    chain(outlines, [intro, part_a, part_b, web])
    chain(part_a, [a1, a2])
    chain(part_b, [b1, b_uri])
    outlines.Count = 4
    part_b.Count = -2
    pdf.Root.Outlines = outlines
    pdf.save(path("links.pdf"))

# --- links2.pdf: a second input that claims chapter1 too ----------------------------------
pages("links2.pdf", 3, "Second")
with pikepdf.open(path("links2.pdf"), allow_overwriting_input=True) as pdf:
    p = [pg.obj for pg in pdf.pages]
    pdf.Root.Names = Dictionary(Dests=pdf.make_indirect(Dictionary(Names=Array([
        String("chapter1"), Array([p[1], Name.XYZ, 50, 500, 0]),
        String("second"), Array([p[2], Name.Fit])]))))
    link(pdf, pdf.pages[0], [72, 600, 200, 620], Dest=String("chapter1"))
    link(pdf, pdf.pages[0], [72, 560, 200, 580], A=goto(String("chapter1")))
    top = item(pdf, "Second top", Dest=Array([p[0], Name.Fit]))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    chain(outlines, [top])
    outlines.Count = 1
    pdf.Root.Outlines = outlines
    pdf.save(path("links2.pdf"))

# --- kidsloop.pdf: a name tree whose Kids lead back to the root ---------------------------
pages("kidsloop.pdf", 2, "Loop")
with pikepdf.open(path("kidsloop.pdf"), allow_overwriting_input=True) as pdf:
    p = [pg.obj for pg in pdf.pages]
    leaf = pdf.make_indirect(Dictionary(Names=Array([String("here"), Array([p[1], Name.Fit])])))
    root = pdf.make_indirect(Dictionary())
    inner = pdf.make_indirect(Dictionary(Kids=Array([root, leaf, leaf])))
    root.Kids = Array([inner, root])
    pdf.Root.Names = Dictionary(Dests=root)
    link(pdf, pdf.pages[0], [72, 600, 200, 620], Dest=String("here"))
    pdf.save(path("kidsloop.pdf"))

# --- outlineloop.pdf: a Next chain that runs back, a First that leads to an ancestor --------
pages("outlineloop.pdf", 3, "Cycle")
with pikepdf.open(path("outlineloop.pdf"), allow_overwriting_input=True) as pdf:
    p = [pg.obj for pg in pdf.pages]
    one = item(pdf, "One", Dest=Array([p[0], Name.Fit]))
    two = item(pdf, "Two", Dest=Array([p[1], Name.Fit]))
    three = item(pdf, "Three", Dest=Array([p[2], Name.Fit]))
    child = item(pdf, "Child", Dest=Array([p[2], Name.Fit]))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    chain(outlines, [one, two, three])
    three.Next = one  # the sibling chain loops
    two.First = child
    two.Last = child
    child.Parent = two
    child.First = two  # and a child leads back to its parent
    pdf.Root.Outlines = outlines
    pdf.save(path("outlineloop.pdf"))

# --- uploop.pdf: an item with a child whose own Next leads back to itself ----------------
pages("uploop.pdf", 1, "Up")
with pikepdf.open(path("uploop.pdf"), allow_overwriting_input=True) as pdf:
    p = pdf.pages[0].obj
    x = item(pdf, "X", Dest=Array([p, Name.Fit]))
    c = item(pdf, "C", Dest=Array([p, Name.Fit]))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    chain(outlines, [x])
    chain(x, [c])
    x.Next = x  # met again on the way up from C
    pdf.Root.Outlines = outlines
    pdf.save(path("uploop.pdf"))

# --- junk.pdf: an outline item and a GoTo action that lead, through keys of no meaning, to
# a stream of the input ----------------------------------------------------------------------
pages("junk.pdf", 2, "Junk")
with pikepdf.open(path("junk.pdf"), allow_overwriting_input=True) as pdf:
    p = [pg.obj for pg in pdf.pages]
    data = pdf.make_stream(b"stream data of the input " * 40)
    it = item(pdf, "Junk", Dest=Array([p[0], Name.Fit]), Extra=data)
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    chain(outlines, [it])
    pdf.Root.Outlines = outlines
    action = pdf.make_indirect(goto(Array([p[1], Name.Fit]),
                                    Next=Dictionary(S=Name.URI, URI=String("https://z.org/"), Extra=data)))
    link(pdf, pdf.pages[0], [72, 600, 200, 620], A=action)
    pdf.save(path("junk.pdf"))

# --- deep.pdf: 1,000 levels of nesting -------------------------------------------------------
pages("deep.pdf", 1, "Deep")
with pikepdf.open(path("deep.pdf"), allow_overwriting_input=True) as pdf:
    p = pdf.pages[0].obj
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    parent = outlines
    for level in range(1000):
        node = item(pdf, "Level %d" % level, Dest=Array([p, Name.Fit]), Count=1)
        chain(parent, [node])
        parent = node
    pdf.Root.Outlines = outlines
    pdf.save(path("deep.pdf"))

# --- ten.pdf: ten pages, one top-level item per page ---------------------------------------
pages("ten.pdf", 10, "Ten")
with pikepdf.open(path("ten.pdf"), allow_overwriting_input=True) as pdf:
    p = [pg.obj for pg in pdf.pages]
    items = [item(pdf, "Page %d" % (i + 1), Dest=Array([p[i], Name.XYZ, 0, 792, 0])) for i in range(10)]
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    chain(outlines, items)
    outlines.Count = 10
    pdf.Root.Outlines = outlines
    pdf.save(path("ten.pdf"))

# --- rotated.pdf: pages turned 0, 90, 180, 270 with a crop box --------------------------------
pages("rotated.pdf", 4, "Turned")
with pikepdf.open(path("rotated.pdf"), allow_overwriting_input=True) as pdf:
    for i, pg in enumerate(pdf.pages):
        pg.obj.Rotate = 90 * i
        pg.obj.CropBox = Array([10, 20, 610, 770])
    pdf.save(path("rotated.pdf"))
