#!/usr/bin/python3
"""Writes the source PDFs of the merged-PDF tests into a folder: pdfcreator_merge_fixtures.py DIR.

plain0.pdf (no page), plain1.pdf and plain3.pdf ("Page n of m" in Helvetica; the font and
media box inherited from the page-tree root; on the last page a text annotation whose P
is its page; an outline item for every page), backref.pdf (plain1.pdf whose outline item and
page resources refer back to the catalog). With a page count as second argument,
big.pdf of that many such pages (without annotation and outline)."""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def document(count, extras=True):
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    pdf.Root.Pages.Resources = Dictionary(Font=Dictionary(F1=font))
    pdf.Root.Pages.MediaBox = Array([0, 0, 612, 792])
    for n in range(1, count + 1):
        text = b'BT /F1 24 Tf 72 700 Td (Page %d of %d) Tj ET' % (n, count)
        page = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=pdf.Root.Pages,
                                            Contents=pdf.make_stream(text)))
        pdf.Root.Pages.Kids.append(page)
        pdf.Root.Pages.Count = n
    if extras and count:
        last = pdf.Root.Pages.Kids[count - 1]
        note = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([100, 100, 120, 120]),
                                            Contents=String('note'), P=last))
        last.Annots = Array([note])
        outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
        items = []
        for n in range(count):
            items.append(pdf.make_indirect(Dictionary(Title=String('Page %d' % (n + 1)), Parent=outlines,
                                                      Dest=Array([pdf.Root.Pages.Kids[n], Name.Fit]))))
        for a, b in zip(items, items[1:]):
            a.Next = b
            b.Prev = a
        outlines.First = items[0]
        outlines.Last = items[-1]
        outlines.Count = count
        pdf.Root.Outlines = outlines
    return pdf


def main():
    out = sys.argv[1]
    if len(sys.argv) > 2:
        document(int(sys.argv[2]), False).save(os.path.join(out, 'big.pdf'))
        return
    for count in (0, 1, 3):
        document(count).save(os.path.join(out, 'plain%d.pdf' % count))
    back = document(1)
    back.Root.Outlines.First.Catalog = back.Root
    back.Root.Pages.Kids[0].Resources = Dictionary(Font=back.Root.Pages.Resources.Font, Catalog=back.Root)
    back.save(os.path.join(out, 'backref.pdf'))


main()
