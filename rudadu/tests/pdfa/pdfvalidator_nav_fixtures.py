#!/usr/bin/python3
# Outline, name-tree and number-tree fixtures written by pikepdf for the navigation
# checks: outline.pdf (pikepdf's outline writer, three levels), outline_count.pdf (the
# same with a wrong root Count), trees.pdf (a Dests name tree and a PageLabels number
# tree large enough for pikepdf to split them into kids with Limits) and
# trees_shared.pdf (two levels of Kids [X X] over one leaf).
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, NameTree, NumberTree, OutlineItem, String

out = sys.argv[1]


def base(pages=3):
    pdf = pikepdf.new()
    for _ in range(pages):
        pdf.add_blank_page(page_size=(200, 200))
    for page in pdf.pages:
        page.obj.Resources = Dictionary()
    return pdf


pdf = base()
with pdf.open_outline() as outline:
    a = OutlineItem("A", 0)
    b = OutlineItem("B", 1)
    b.children.extend([OutlineItem("B1", 1), OutlineItem("B2", 2)])
    b.children[0].children.append(OutlineItem("B1a", 0))
    c = OutlineItem("C", 2)
    c.children.append(OutlineItem("C1", 2))
    outline.root.extend([a, b, c])
pdf.save(out + "/outline.pdf")

pdf = pikepdf.open(out + "/outline.pdf")
pdf.Root.Outlines.Count = pdf.Root.Outlines.Count + 1
pdf.save(out + "/outline_count.pdf")

pdf = base()
dests = NameTree.new(pdf)
for i in range(300):
    dests["d%04d" % i] = Array([pdf.pages[i % 3].obj, Name.Fit])
pdf.Root.Names = Dictionary(Dests=dests.obj)
labels = NumberTree.new(pdf)
for i in range(300):
    labels[i] = Dictionary(S=Name.D, St=i + 1)
pdf.Root.PageLabels = labels.obj
pdf.save(out + "/trees.pdf")

pdf = base()
leaf = pdf.make_indirect(Dictionary(Names=Array([String("a"), 1]), Limits=Array([String("a"), String("a")])))
mid = pdf.make_indirect(Dictionary(Kids=Array([leaf, leaf]), Limits=Array([String("a"), String("a")])))
root = pdf.make_indirect(Dictionary(Kids=Array([mid, mid])))
pdf.Root.Names = Dictionary(Dests=root)
pdf.save(out + "/trees_shared.pdf")
