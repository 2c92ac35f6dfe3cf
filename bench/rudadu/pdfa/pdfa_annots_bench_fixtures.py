#!/usr/bin/env python3
"""The fixture of pdfa_annots_bench: a plain PDF 1.7 file of N pages with 40 annotations
each.

bench OUT.pdf N
    Writes, with pikepdf, N pages of a little text, each with 15 links (URI actions with
    characters to encode, GoTo actions to other pages), 10 widgets (check boxes whose two
    state appearances are shared by all of them, text fields with an appearance of their
    own) and 15 markup annotations (squares and highlights drawing shared appearances,
    text notes without one). The AcroForm lists every field. No output intent, no XMP.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def form(pdf, data, bbox):
    return pdf.make_stream(data, Type=Name.XObject, Subtype=Name.Form, BBox=Array(bbox))


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    on = form(pdf, b"0 g 2 2 12 12 re f\n", [0, 0, 16, 16])
    off = form(pdf, b"0 G 1 w 2 2 12 12 re S\n", [0, 0, 16, 16])
    square = form(pdf, b"1 0 0 RG 2 w 1 1 58 18 re S\n", [0, 0, 60, 20])
    mark = form(pdf, b"1 1 0 rg 0 0 80 12 re f\n", [0, 0, 80, 12])
    fields = []
    pages = []
    for n in range(count):
        pdf.add_blank_page(page_size=(612, 792))
        page = pdf.pages[-1].obj
        pages.append(page)
        text = b"BT /F1 10 Tf 40 760 Td (Page %d with forty annotations) Tj ET\n" % n
        page.Contents = pdf.make_indirect(pdf.make_stream(text))
        page.Resources = Dictionary(Font=Dictionary(F1=font))
    for n, page in enumerate(pages):
        annots = []
        for i in range(15):
            rect = Array([40, 700 - 14 * i, 200, 712 - 14 * i])
            if i % 3:
                action = Dictionary(S=Name.URI, URI=String("http://example.com/p%d/l%d?q=\u00e4 b" % (n, i)))
            else:
                action = Dictionary(S=Name.GoTo, D=Array([pages[(n + i + 1) % count], Name.Fit]))
            annots.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=rect, F=4,
                                                       Border=Array([0, 0, 0]), A=action)))
        for i in range(10):
            rect = Array([240, 700 - 20 * i, 256, 716 - 20 * i]) if i < 5 else \
                Array([280, 700 - 20 * (i - 5), 400, 716 - 20 * (i - 5)])
            if i < 5:
                w = Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, T=String("c%d_%d" % (n, i)),
                               Rect=rect, F=4, V=Name.Yes if i % 2 else Name.Off,
                               AS=Name.Yes if i % 2 else Name.Off,
                               AP=Dictionary(N=Dictionary(Yes=on, Off=off)), P=page)
            else:
                look = form(pdf, b"/Tx BMC BT /F1 9 Tf 2 4 Td (value %d) Tj ET EMC\n" % i, [0, 0, 120, 16])
                look.Resources = Dictionary(Font=Dictionary(F1=font))
                w = Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("t%d_%d" % (n, i)),
                               Rect=rect, F=4, V=String("value %d" % i), DA=String("/F1 9 Tf 0 g"),
                               AP=Dictionary(N=look), P=page)
            w = pdf.make_indirect(w)
            annots.append(w)
            fields.append(w)
        for i in range(15):
            rect = Array([420, 700 - 20 * i, 480 + (20 if i % 3 == 1 else 0), 720 - 20 * i])
            if i % 3 == 0:
                a = Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=rect, F=4, C=Array([1, 0, 0]),
                               AP=Dictionary(N=square))
            elif i % 3 == 1:
                a = Dictionary(Type=Name.Annot, Subtype=Name.Highlight, Rect=rect, F=4, C=Array([1, 1, 0]),
                               QuadPoints=Array([420, 720 - 20 * i, 500, 720 - 20 * i, 420, 700 - 20 * i,
                                                 500, 700 - 20 * i]), AP=Dictionary(N=mark))
            else:
                a = Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([500, 700 - 20 * i, 520,
                                                                              720 - 20 * i]),
                               Contents=String("note %d" % i), F=4)
            annots.append(pdf.make_indirect(a))
        page.Annots = Array(annots)
    pdf.Root.AcroForm = Dictionary(Fields=Array(fields), DR=Dictionary(Font=Dictionary(F1=font)),
                                   DA=String("/F1 9 Tf 0 g"))
    pdf.save(out)


if __name__ == "__main__":
    main()
