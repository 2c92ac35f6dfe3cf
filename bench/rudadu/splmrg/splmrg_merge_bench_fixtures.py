#!/usr/bin/python3
"""Inputs of splmrg_merge_bench: <folder> <inputs> <pages>. Every input has the pages,
50 named destinations of the same names (name tree), 20 outline items and one embedded
file of the same name, so that every input after the first claims every name again."""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

folder, count, pages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
for n in range(count):
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    for p in range(pages):
        content = b"BT /F1 24 Tf 72 700 Td (Input %d page %d) Tj ET 0 0 1 rg 72 100 200 80 re f" % (n, p + 1)
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                       Resources=Dictionary(Font=Dictionary(F1=font)),
                                       Contents=pdf.make_stream(content)))
        pdf.pages.append(page)
    objs = [pg.obj for pg in pdf.pages]
    names = Array()
    for k in range(50):
        names.append(String("dest%02d" % k))
        names.append(Array([objs[k % pages], Name.XYZ, 72, 700 - k, 0]))
    pdf.Root.Names = Dictionary(Dests=pdf.make_indirect(Dictionary(Names=names)))
    # Links by name on the first page.
    annots = Array()
    for k in range(5):
        annots.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link,
                                                   Rect=Array([72, 600 - 30 * k, 200, 620 - 30 * k]),
                                                   Dest=String("dest%02d" % (10 * k)))))
    objs[0].Annots = annots
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    items = [pdf.make_indirect(Dictionary(Title=String("Item %d" % k), Parent=outlines,
                                          Dest=Array([objs[k % pages], Name.Fit]))) for k in range(20)]
    for k, it in enumerate(items):
        if k:
            it.Prev = items[k - 1]
        if k + 1 < len(items):
            it.Next = items[k + 1]
    outlines.First, outlines.Last, outlines.Count = items[0], items[-1], len(items)
    pdf.Root.Outlines = outlines
    pdf.attachments["data.txt"] = pikepdf.AttachedFileSpec(pdf, b"input %d\n" % n, mime_type="text/plain")
    pdf.save(os.path.join(folder, "in-%03d.pdf" % n))
