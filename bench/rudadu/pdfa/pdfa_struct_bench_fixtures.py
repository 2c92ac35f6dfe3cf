#!/usr/bin/env python3
"""The fixture of pdfa_struct_bench: a tagged file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, a tagged document of N pages with 200 structure elements per
    page (a Sect per page under one Document, 199 P elements below it, each marking one
    line of the page's text with its MCID), a complete parent tree (a number tree split
    into kids), a RoleMap, and an outline of 10 items per page (one top item per page
    with 9 children).
"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, NumberTree, String


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot, RoleMap=Dictionary(Paragraph=Name.P)))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    root.K = Array([doc])
    sects = Array()
    parents = NumberTree.new(pdf)
    pages = pdf.Root.Pages
    for n in range(count):
        lines = []
        for i in range(199):
            lines.append(b"/P <</MCID %d>> BDC BT /F1 3 Tf %d %d Td (line %d) Tj ET EMC\n"
                         % (i, 20 + (i % 4) * 140, 820 - (i // 4) * 16, i))
        content = pdf.make_stream(zlib.compress(b"".join(lines)), Filter=Name.FlateDecode)
        page = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=pages, MediaBox=Array([0, 0, 595, 842]),
                                            Contents=content, Resources=Dictionary(Font=Dictionary(F1=font)),
                                            StructParents=n))
        pages.Kids.append(page)
        sect = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Sect, P=doc, Pg=page))
        kids = Array()
        for i in range(199):
            kids.append(pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Paragraph if i % 2 else Name.P,
                                                     P=sect, Pg=page, K=i)))
        sect.K = kids
        sects.append(sect)
        parents[n] = pdf.make_indirect(Array(list(kids)))
    pages.Count = count
    doc.K = sects
    root.ParentTree = parents.obj
    root.ParentTreeNextKey = count
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en")

    # The outline, written directly: one top item per page with 9 children each.
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    tops = []
    for n in range(count):
        top = pdf.make_indirect(Dictionary(Title=String("Page %d" % (n + 1)), Parent=outlines,
                                           Dest=Array([pages.Kids[n], Name.Fit])))
        children = [pdf.make_indirect(Dictionary(Title=String("Line %d" % i), Parent=top,
                                                 Dest=Array([pages.Kids[n], Name.XYZ, 0, 800 - 16 * i, 0])))
                    for i in range(9)]
        for a, b in zip(children, children[1:]):
            a.Next = b
            b.Prev = a
        top.First = children[0]
        top.Last = children[-1]
        top.Count = -9
        tops.append(top)
    for a, b in zip(tops, tops[1:]):
        a.Next = b
        b.Prev = a
    outlines.First = tops[0]
    outlines.Last = tops[-1]
    outlines.Count = count
    pdf.Root.Outlines = outlines
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.generate)


if __name__ == "__main__":
    main()
