#!/usr/bin/env python3
"""Inputs of the flattening tests of split and merge, written into the folder given.

Every appearance starts with a "%tag-NAME" comment line, so a drawn form tells which
annotation it came from.

kinds.pdf    page 1: a grey page with a square (its appearance shared with a second,
             larger square), a hidden square, a square whose appearance only sets a
             colour, a link, a text-field widget, an unsigned and a signed signature
             widget; page 2: an entry without "Subtype" before two squares, a pop-up, a
             square whose appearance has no "BBox", and a sound annotation without
             appearance; page 3: no "Contents", one square; page 4: rotated by 90 with
             a square and a link; page 5: only a hidden and a
             colour-only square; page 6: a square with "StructParent" 3 and a text
             widget without appearance whose font cannot be found; page 7: rotated by 90 with a
             NoRotate square.
shared.pdf   two pages sharing one indirect "Resources" whose indirect "XObject"
             dictionary holds a form the contents draw; a square on each page.
needapp.pdf  "NeedAppearances" true; a text field whose value is "Fresh" while its
             stored appearance shows "Stale".
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

OUT = sys.argv[1]


def ap(pdf, tag, body, bbox=(0, 0, 60, 40), resources=None, matrix=None):
    s = pikepdf.Stream(pdf, ("%%tag-%s\n%s\n" % (tag, body)).encode())
    s.Type = Name.XObject
    s.Subtype = Name.Form
    if bbox is not None:
        s.BBox = Array(list(bbox))
    if resources is not None:
        s.Resources = resources
    if matrix is not None:
        s.Matrix = Array(list(matrix))
    return s


def annot(pdf, subtype, rect, appearance=None, **extra):
    d = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(list(rect)), F=4)
    if appearance is not None:
        d.AP = Dictionary(N=appearance)
    for k, v in extra.items():
        d[Name("/" + k)] = v
    return pdf.make_indirect(d)


def page(pdf, content, annots, **extra):
    d = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 200]), Resources=Dictionary())
    if content is not None:
        d.Contents = pdf.make_stream(content)
    if annots:
        d.Annots = Array(annots)
    for k, v in extra.items():
        d[Name("/" + k)] = v
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(d)))
    return pdf.pages[-1]


GREY = b"0.8 g 10 10 280 180 re f\n"
# Without it a renderer may draw the default link border over the appearance.
NOBORDER = Array([0, 0, 0])


def kinds():
    pdf = pikepdf.new()
    fields = []

    def widget(ft, rect, tag, body, value=None, name="f"):
        w = annot(pdf, "Widget", rect, ap(pdf, tag, body, (0, 0, 60, 20)), FT=Name("/" + ft), T=String(name))
        if value is not None:
            w.V = value
        fields.append(w)
        return w

    shared = ap(pdf, "square", "1 0 0 rg 0 0 60 40 re f")
    p1 = [
        annot(pdf, "Square", [20, 20, 80, 60], shared),
        annot(pdf, "Square", [20, 140, 80, 180], ap(pdf, "hidden", "0 1 0 rg 0 0 60 40 re f"), F=2),
        annot(pdf, "Square", [100, 140, 160, 180], ap(pdf, "colour", "1 0 0 rg")),
        annot(pdf, "Link", [100, 20, 160, 60], ap(pdf, "link", "0 0 1 RG 2 w 1 1 58 38 re S"), Border=NOBORDER),
        widget("Tx", [20, 100, 80, 120], "text", "0 0.5 0 rg 0 0 60 20 re f", String("x"), "name"),
        widget("Sig", [100, 100, 160, 120], "unsigned", "0.5 0 0.5 rg 0 0 60 20 re f", None, "sig1"),
        widget("Sig", [180, 100, 240, 120], "signed", "0 0.5 0.5 rg 0 0 60 20 re f",
               pdf.make_indirect(Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"))), "sig2"),
        annot(pdf, "Square", [180, 20, 280, 80], shared),
    ]
    page(pdf, GREY, p1)
    p2 = [
        pdf.make_indirect(Dictionary(Foo=1)),
        annot(pdf, "Square", [20, 20, 80, 60], ap(pdf, "a", "0 0 1 rg 0 0 60 40 re f")),
        annot(pdf, "Square", [100, 20, 160, 60], ap(pdf, "b", "0 1 1 rg 0 0 60 40 re f")),
        annot(pdf, "Popup", [20, 100, 80, 140], ap(pdf, "popup", "1 1 0 rg 0 0 60 40 re f")),
        annot(pdf, "Square", [180, 20, 240, 60], ap(pdf, "nobbox", "1 0 1 rg 0 0 60 40 re f", None,
                                                    None, [1, 0, 0, 1, 0, 0])),
        annot(pdf, "Sound", [180, 100, 200, 120]),
    ]
    page(pdf, GREY, p2)
    page(pdf, None, [annot(pdf, "Square", [20, 20, 80, 60], ap(pdf, "alone", "1 0 0 rg 0 0 60 40 re f"))])
    page(pdf, GREY + b"0 0 1 rg 20 150 30 20 re f\n",
         [annot(pdf, "Square", [20, 20, 80, 60], ap(pdf, "turned", "1 0 0 rg 0 0 30 40 re f 0 1 0 rg 30 0 30 20 re f")),
          annot(pdf, "Link", [150, 100, 250, 140], ap(pdf, "turnedlink", "0 0 1 RG 3 w 0 0 m 60 40 l S"),
                Border=NOBORDER)],
         Rotate=90)
    page(pdf, GREY, [annot(pdf, "Square", [20, 20, 80, 60], ap(pdf, "hidden2", "0 1 0 rg 0 0 60 40 re f"), F=2),
                     annot(pdf, "Square", [100, 20, 160, 60], ap(pdf, "colour2", "0 g"))])
    bare = annot(pdf, "Widget", [100, 100, 160, 120], None, FT=Name.Tx, T=String("bare"), V=String("abc"),
                 DA=String("/Missing 12 Tf 0 g"))
    fields.append(bare)
    page(pdf, GREY, [annot(pdf, "Square", [20, 20, 80, 60], ap(pdf, "tagged", "1 0 0 rg 0 0 60 40 re f"),
                           StructParent=3), bare])
    page(pdf, GREY, [annot(pdf, "Square", [200, 20, 260, 60],
                           ap(pdf, "upright", "0 0 0 rg 0 0 60 10 re f 0 0 10 40 re f"), F=4 | 16)], Rotate=90)
    for w in fields:
        w.P = pdf.pages[0].obj
    pdf.Root.AcroForm = Dictionary(Fields=Array(fields), SigFlags=3)
    pdf.save(os.path.join(OUT, "kinds.pdf"))


def needapp():
    pdf = pikepdf.new()
    helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    res = Dictionary(Font=Dictionary(Helv=helv))
    stale = ap(pdf, "stale", "/Tx BMC BT /Helv 12 Tf 0 g 2 5 Td (Stale) Tj ET EMC", (0, 0, 120, 20), res)
    w = annot(pdf, "Widget", [20, 100, 140, 120], stale, FT=Name.Tx, T=String("greeting"), V=String("Fresh"),
              DA=String("/Helv 12 Tf 0 g"))
    page(pdf, GREY, [w])
    w.P = pdf.pages[0].obj
    pdf.Root.AcroForm = Dictionary(Fields=Array([w]), NeedAppearances=True, DR=res, DA=String("/Helv 12 Tf 0 g"))
    pdf.save(os.path.join(OUT, "needapp.pdf"))


def shared():
    pdf = pikepdf.new()
    fm = pikepdf.Stream(pdf, b"0 0 0.5 rg 0 0 40 40 re f\n")
    fm.Type = Name.XObject
    fm.Subtype = Name.Form
    fm.BBox = Array([0, 0, 40, 40])
    res = pdf.make_indirect(Dictionary(XObject=pdf.make_indirect(Dictionary(Fm0=fm))))
    for n, rect in enumerate(([20, 20, 80, 60], [150, 100, 250, 180])):
        page(pdf, GREY + b"q 1 0 0 1 200 20 cm /Fm0 Do Q\n",
             [annot(pdf, "Square", rect, ap(pdf, "s%d" % n, "1 0 0 rg 0 0 60 40 re f"))])
        pdf.pages[-1].obj.Resources = res
    pdf.save(os.path.join(OUT, "shared.pdf"))


kinds()
shared()
needapp()
