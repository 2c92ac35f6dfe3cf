#!/usr/bin/env python3
"""Type 3 glyph-procedure fixtures for pdfdoc_charproc_test.

Usage:
  pdfdoc_charproc_fixtures.py fixture OUT.pdf   writes the fixture
  pdfdoc_charproc_fixtures.py reference OUT.pdf writes it with plain as the shape a reader
                                                with the box hint takes it for (d1 in the
                                                font's box): what a copy must draw like
  pdfdoc_charproc_fixtures.py procs IN.pdf      prints, per glyph procedure of page 1's
                                                font T3: name, d0/d1 and its operands

The fixture's page shows the four glyphs of a Type 3 font (box 0 0 750 700, matrix
0.001): square, coloured (d0, sets red); tri, uncoloured (d1); plain, d0 without a
colour (a shape in the font's box for a reader with the box hint); swap, d1 with its
corners swapped. The text is shown in blue. The shapes are paths, not rectangles (re), since mutool
smooths the edges of the two differently and a copy writes paths.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

PROCS = [
    ("square", b"600 0 d0 1 0 0 rg 50 0 m 550 0 l 550 700 l 50 700 l h f"),
    ("tri", b"700 0 50 0 650 700 d1 50 0 m 650 0 l 350 700 l f"),
    ("plain", b"500 0 d0 0 0 m 450 0 l 450 600 l f"),
    ("swap", b"400 0 350 700 0 -10 d1 0 0 m 350 0 l 350 690 l 0 690 l h f"),
]


PLAIN_AS_SHAPE = b"500 0 0 0 750 700 d1 0 0 m 450 0 l 450 600 l f"


def fixture(out, reference=False):
    pdf = pikepdf.new()
    procs = Dictionary()
    for name, data in PROCS:
        if reference and name == "plain":
            data = PLAIN_AS_SHAPE
        procs[Name("/" + name)] = pdf.make_stream(data)
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 700]),
        FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), CharProcs=procs,
        Encoding=Dictionary(Type=Name.Encoding,
                            Differences=Array([65] + [Name("/" + n) for n, _ in PROCS])),
        FirstChar=65, LastChar=68, Widths=Array([600, 700, 500, 400]),
        Resources=Dictionary()))
    content = b"BT /T3 40 Tf 10 40 Td 0 0 1 rg (ABCD) Tj ET"
    page = pikepdf.Page(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 120, 100]),
        Resources=Dictionary(Font=Dictionary(T3=font)),
        Contents=pdf.make_stream(content)))
    pdf.pages.append(page)
    pdf.save(out)


def procs(path):
    with pikepdf.open(path) as pdf:
        font = pdf.pages[0].Resources.Font.T3
        for key in font.CharProcs.keys():
            ops = pikepdf.parse_content_stream(font.CharProcs[key])
            first = ops[0]
            numbers = " ".join("%g" % float(x) for x in first.operands)
            print(key[1:], str(first.operator), numbers)


if __name__ == "__main__":
    if sys.argv[1] == "fixture":
        fixture(sys.argv[2])
    elif sys.argv[1] == "reference":
        fixture(sys.argv[2], reference=True)
    elif sys.argv[1] == "procs":
        procs(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
