#!/usr/bin/env python3
"""Writes the PDF of the text-fragment comparisons, one font /F1 per page, each page one
text object whose strings use TJ adjustments and text-state values:
  1 TrueType embedded, WinAnsiEncoding, Widths; Tc, Tw, Tz and Ts, two runs (the second
    under a turned text matrix), under a cm
  2 Type 0, Identity-H over an embedded CIDFontType2 (CIDs are glyphs), W, ToUnicode;
    Tw set (two-byte codes get no word spacing)
  3 Type 0, Identity-V over the same program with DW2 and W2, ToUnicode; Tc
  4 Type 3 with the font matrix 1/64 (binary fractions, so that every peer reads the
    widths exactly), Differences, ToUnicode; Tc and Tz
  5 TrueType as on page 1, one line of seven glyphs without adjustments (the glyph
    removal runs over it)
The programs and ToUnicode maps come from the font-wrapper fixtures beside the pdfdoc
tests (pdfdoc_font_fixtures.py). Each N=FILE argument gives page N the content of FILE
instead (the tests write edited text back that way).

    pdfedit_textfragment_fixtures.py OUT.pdf [N=FILE ...]
"""

import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pdfdoc", "fonts"))
from pdfdoc_font_fixtures import ADVANCES, CMAP, GLYPHS, build, tounicode_program  # noqa: E402

PAGES = [
    b"q 1 0 0 1 10 20 cm BT /F1 20 Tf 1.5 Tc 6 Tw 80 Tz 3 Ts 1 0 0 1 62 600 Tm "
    b"[(AB) -300 (C A) 120.5 (BC)] TJ 0.8 0.3 -0.3 0.8 90 380 Tm [(CAB) 40 ( B)] TJ ET Q",
    b"BT /F1 18 Tf 1 Tc 5 Tw 110 Tz 72 500 Td [<000200030004> -200 <00010002>] TJ ET",
    b"BT /F1 20 Tf 2 Tc 300 700 Td [<0002> 150 <00030004> -90 <0002>] TJ ET",
    b"BT /F1 30 Tf 0.5 Tc 90 Tz 72 300 Td [(AB) -250 (BA)] TJ ET",
    b"BT /F1 24 Tf 72 400 Td [(ABC AB) 0 (C)] TJ ET",
]


def main(out, replacements):
    pdf = pikepdf.new()
    contents = list(PAGES)
    for arg in replacements:
        page, _, name = arg.partition("=")
        contents[int(page) - 1] = open(name, "rb").read()

    def stream(data, **entries):
        s = pikepdf.Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return pdf.make_indirect(s)

    def descriptor(name, flags=32, **entries):
        d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                       FontBBox=Array([0, -200, 1000, 800]), ItalicAngle=0, Ascent=800, Descent=-200,
                       CapHeight=700, StemV=80)
        for k, v in entries.items():
            d[Name("/" + k)] = v
        return pdf.make_indirect(d)

    ttf, _ = build(False, "FxTT")
    simple_widths = Array([ADVANCES[CMAP[c]] if c in CMAP else 0 for c in range(32, 68)])
    simple = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/AAAAAA+FxTT"), FirstChar=32, LastChar=67,
        Widths=simple_widths, Encoding=Name.WinAnsiEncoding,
        FontDescriptor=descriptor("AAAAAA+FxTT", FontFile2=stream(ttf, Length1=len(ttf)))))

    gids = {g: i for i, g in enumerate(GLYPHS)}
    cid_tounicode = [(gids[CMAP[c]], c) for c in CMAP]

    def type0(encoding, **cid_entries):
        name = "AAAAAB+FxTT" if encoding == "Identity-H" else "AAAAAC+FxTT"
        cid = pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/" + name),
            CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                     Supplement=0),
            FontDescriptor=descriptor(name, flags=4, FontFile2=stream(ttf, Length1=len(ttf))),
            W=Array([1, Array([ADVANCES[g] for g in GLYPHS[1:]])]), CIDToGIDMap=Name.Identity, **cid_entries))
        return pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/" + encoding),
            DescendantFonts=Array([cid]), ToUnicode=stream(tounicode_program(cid_tounicode, True))))

    horizontal = type0("Identity-H")
    vertical = type0("Identity-V", DW2=Array([900, -1100]),
                     W2=Array([3, Array([-800, 325, 880]), 4, 4, -1200, 360, 870]))

    # Glyph space of 64 units: the square is 40 wide, the triangle 48.
    square = stream(b"40 0 d0 1 0 0 rg 3 0 34 45 re f")
    tri = stream(b"48 0 3 0 45 45 d1 3 0 m 45 0 l 24 45 l f")
    type3 = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 48, 45]),
        FontMatrix=Array([0.015625, 0, 0, 0.015625, 0, 0]), CharProcs=Dictionary(square=square, tri=tri),
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.square, Name.tri])),
        FirstChar=65, LastChar=66, Widths=Array([40, 48]), Resources=Dictionary(),
        ToUnicode=stream(tounicode_program([(0x41, 0x41), (0x42, 0x42)], False))))

    for font, content in zip([simple, horizontal, vertical, type3, simple], contents):
        pdf.pages.append(pikepdf.Page(Dictionary(
            Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Resources=Dictionary(Font=Dictionary(F1=font)),
            Contents=stream(content))))
    pdf.save(out, compress_streams=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
