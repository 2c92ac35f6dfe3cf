#!/usr/bin/env python3
"""Writes the fixture of the document-frame tests: five pages under a two-level page tree
whose inner node lends MediaBox, CropBox, Rotate and Resources (a font and an ExtGState)
to its pages; pages with their own resources, all five boxes, their own or an inherited
rotation; an Info dictionary with a PDFDocEncoding title, a UTF-16BE author, a date, a
private key and a name value.
Usage: pdfdoc_document_fixtures.py OUT.pdf"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def main():
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    shared = pdf.make_indirect(Dictionary(Font=Dictionary(F1=font),
                                          ExtGState=Dictionary(G1=Dictionary(Type=Name.ExtGState, CA=0.5))))
    own = Dictionary(Font=Dictionary(F2=font))
    root_pages = pdf.Root.Pages
    inner = pdf.make_indirect(Dictionary(Type=Name.Pages, Parent=root_pages, Kids=Array(), Count=0,
                                         MediaBox=Array([0, 0, 500, 700]), CropBox=Array([10, 20, 490, 690]),
                                         Rotate=90, Resources=shared))

    def page(parent, **entries):
        content = pdf.make_stream(b"0 0 m 10 10 l S")
        p = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=parent, Contents=content, **entries))
        parent.Kids.append(p)
        return p

    # 1: everything inherited from the inner node.
    page(inner)
    # 2: own resources and all five boxes of its own, its own rotation.
    page(inner, Resources=own, MediaBox=Array([0, 0, 400, 600]), CropBox=Array([5, 5, 395, 595]),
         TrimBox=Array([10, 10, 390, 590]), BleedBox=Array([7, 7, 393, 593]), ArtBox=Array([20, 30, 380, 570]),
         Rotate=180)
    # 3: only an art box of its own; rotation 0 overriding the inherited 90.
    page(inner, ArtBox=Array([50, 60, 300, 400]), Rotate=0)
    inner.Count = len(inner.Kids)
    root_pages.Kids = Array([inner])
    # 4 and 5 directly under the root: no inherited boxes, one rotated 270.
    page(root_pages, MediaBox=Array([0, 0, 612, 792]), Rotate=270, Resources=Dictionary())
    page(root_pages, MediaBox=Array([-10, -20, 200, 300]))
    root_pages.Count = 5

    pdf.docinfo = pdf.make_indirect(Dictionary(
        Title=String("Caf\u00e9 \u2013 Stra\u00dfe"),
        Author=String("\u65e5\u672c\u8a9e \u0416"),
        CreationDate=String("D:20240102030405+01'00'"),
        Custom=String("private value"),
        Trapped=Name.False_,
    ))
    pdf.save(sys.argv[1], static_id=True, compress_streams=False)


if __name__ == "__main__":
    main()
