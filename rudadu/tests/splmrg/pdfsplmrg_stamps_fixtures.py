#!/usr/bin/env python3
"""Writes the fixtures of the stamp merger tests into the folder given: documents that
carry the maker's private data (catalog "PieceInfo" "Vorlex AG" with "Private" "Stamps"
and "Fonts") and pages that draw the registered stamps.

  stamp_a.pdf    stamps Approved (drawn on page 1) and Unused (drawn nowhere), font F1
                 Helvetica; page 2 draws no stamp
  stamp_b.pdf    the same stamp Approved and font F1 as stamp_a, drawn on its page
  stamp_c.pdf    a stamp Approved of another appearance (blue), drawn on its page
  font_b.pdf     a stamp Signed whose text uses font F1, registered as F1, but Courier
  plain.pdf      no private data
  onlystamps.pdf private data with "Stamps" but no "Fonts"
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)


def font(pdf, base):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + base),
                                        Encoding=Name.WinAnsiEncoding))


def form(pdf, content, fonts=None):
    resources = Dictionary(Font=Dictionary(fonts)) if fonts else Dictionary()
    return pdf.make_stream(content, Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 160, 50]),
                           Resources=resources)


def page(pdf, content, xobjects=None):
    resources = Dictionary(XObject=Dictionary(xobjects)) if xobjects else Dictionary()
    p = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 300]), Resources=resources,
                                Contents=pdf.make_stream(content)))
    pdf.pages.append(p)


def private(pdf, stamps, fonts):
    data = Dictionary(LastModified=String("D:20240101000000Z"))
    priv = Dictionary()
    if stamps is not None:
        priv.Stamps = pdf.make_indirect(Dictionary(stamps))
    if fonts is not None:
        priv.Fonts = pdf.make_indirect(Dictionary(fonts))
    data.Private = priv
    pdf.Root.PieceInfo = Dictionary({"/Vorlex AG": pdf.make_indirect(data)})


def approved(pdf, f1, colour=b"1 0 0"):
    return form(pdf, colour + b" rg 0 0 160 50 re f 0 g BT /F1 18 Tf 10 18 Td (APPROVED) Tj ET", {"/F1": f1})


def stamp(x, extra):
    return Dictionary(X=x, XObject=extra, M=String("D:20240102030405Z"))


DRAW = b"q 1 0 0 1 60 200 cm /S1 Do Q 0 0 1 rg 20 20 30 30 re f"


def stamp_a(path, with_second_page=True):
    pdf = pikepdf.new()
    f1 = font(pdf, "Helvetica")
    x = approved(pdf, f1)
    unused = form(pdf, b"0 1 0 rg 0 0 160 50 re f")
    page(pdf, DRAW, {"/S1": x})
    if with_second_page:
        page(pdf, b"0 0 1 rg 100 100 50 50 re f")
    private(pdf, {"/Approved": stamp(x, form(pdf, b"0 0 80 25 re f")),
                  "/Unused": stamp(unused, form(pdf, b"0 0 1 1 re f"))}, {"/F1": f1})
    pdf.save(path)


stamp_a(os.path.join(OUT, "stamp_a.pdf"))
stamp_a(os.path.join(OUT, "stamp_b.pdf"), with_second_page=False)

pdf = pikepdf.new()
f1 = font(pdf, "Helvetica")
x = approved(pdf, f1, b"0 0 1")
page(pdf, DRAW, {"/S1": x})
private(pdf, {"/Approved": stamp(x, form(pdf, b"0 0 80 25 re f"))}, {"/F1": f1})
pdf.save(os.path.join(OUT, "stamp_c.pdf"))

pdf = pikepdf.new()
f1 = font(pdf, "Courier")
x = form(pdf, b"0 0.6 0 rg 0 0 160 50 re f 0 g BT /F1 18 Tf 10 18 Td (SIGNED) Tj ET", {"/F1": f1})
page(pdf, DRAW, {"/S1": x})
private(pdf, {"/Signed": stamp(x, form(pdf, b"0 0 80 25 re f"))}, {"/F1": f1})
pdf.save(os.path.join(OUT, "font_b.pdf"))

pdf = pikepdf.new()
page(pdf, b"0 1 0 rg 30 30 100 100 re f")
pdf.save(os.path.join(OUT, "plain.pdf"))

pdf = pikepdf.new()
f1 = font(pdf, "Helvetica")
x = approved(pdf, f1)
page(pdf, DRAW, {"/S1": x})
private(pdf, {"/Approved": stamp(x, form(pdf, b"0 0 80 25 re f"))}, None)
pdf.save(os.path.join(OUT, "onlystamps.pdf"))
