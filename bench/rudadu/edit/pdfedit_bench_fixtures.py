#!/usr/bin/env python3
"""The fixture of pdfedit_bench: a text-and-vector file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, N pages of 400 by 400 whose content nests q/cm/Q three deep,
    strokes and fills paths (rectangles, curves, dashes) under a shared clip and an
    even-odd clip, and shows 16 lines of text with TJ adjustments, character spacing and
    a rise in DejaVu Sans (embedded, subset to ASCII with fontTools, one font object all
    pages share) and in a Type 3 font.
"""
import io
import sys

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua").split()


def font_program():
    opts = subset.Options()
    opts.layout_features = []
    font = TTFont(DEJAVU)
    sub = subset.Subsetter(opts)
    sub.populate(text="".join(chr(c) for c in range(32, 127)))
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), TTFont(io.BytesIO(out.getvalue()))


def content(i):
    ops = []
    for k in range(6):
        x = (k * 53 + i) % 300
        y = (k * 37 + 7 * i) % 300
        ops.append("q 1 0 0 1 %d %d cm %.3f %.3f %.3f rg 0 0 40 25 re f" % (x, y, (k % 3) / 2, (i % 5) / 4, 0.5))
        ops.append(" q 0.9 0.2 -0.2 0.9 5 5 cm %d w [%d 2] 0 d 0 0 1 RG 0 0 m 30 50 60 -10 90 20 c S" % (1 + k % 3,
                                                                                                     2 + k % 4))
        ops.append("  q 0.5 0 0 0.5 0 0 cm 0.3 g 10 10 20 20 re f Q Q Q")
    ops.append("q 20 20 360 180 re W n")
    for k in range(8):
        ops.append("%.2f g %d %d 50 30 re f 1 0 0 RG %d %d m %d %d l S" % (k / 8, 30 + k * 40, 40 + k * 15,
                                                                           30 + k * 40, 40, 60 + k * 40, 190))
    ops.append("Q q 200 220 m 380 220 l 290 390 l h 240 260 m 340 260 l 290 340 l h W* n 0 0.5 0 rg "
               "200 220 180 180 re f Q")
    ops.append("BT /F1 9 Tf 11 TL 20 380 Td")
    for line in range(16):
        words = [WORDS[(i + line * 3 + w) % len(WORDS)] for w in range(6)]
        ops.append("%.1f Tc [(%s) -120 (%s %s) 80 (%s)] TJ 2 Ts (%s) Tj 0 Ts (%s) ' " %
                   ((line % 3) * 0.2, words[0], words[1], words[2], words[3], words[4], words[5]))
    ops.append("ET BT /F2 12 Tf 20 20 Td [(ABAB) -300 (BA)] TJ ET")
    return "\n".join(ops).encode()


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    ttf, tt = font_program()
    upem = tt["head"].unitsPerEm
    cmap = tt.getBestCmap()
    widths = [round(tt["hmtx"][cmap[c]][0] * 1000 / upem, 3) if c in cmap else 0 for c in range(32, 127)]
    ff = pikepdf.Stream(pdf, ttf)
    ff.Length1 = len(ttf)
    descriptor = pdf.make_indirect(Dictionary(Type=Name.FontDescriptor, FontName=Name("/AAAAAA+DejaVuSans"),
                                              Flags=32, FontBBox=Array([-1021, -463, 1793, 1232]), ItalicAngle=0,
                                              Ascent=928, Descent=-236, CapHeight=729, StemV=80,
                                              FontFile2=pdf.make_indirect(ff)))
    f1 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/AAAAAA+DejaVuSans"),
                                      FirstChar=32, LastChar=126, Widths=Array(widths),
                                      Encoding=Name.WinAnsiEncoding, FontDescriptor=descriptor))
    square = pdf.make_stream(b"600 0 0 0 600 700 d1 50 0 500 700 re f")
    tri = pdf.make_stream(b"700 0 0 0 700 700 d1 50 0 m 650 0 l 350 700 l f")
    f2 = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 700]),
        FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), CharProcs=Dictionary(square=square, tri=tri),
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.square, Name.tri])),
        FirstChar=65, LastChar=66, Widths=Array([600, 700]), Resources=Dictionary()))
    resources = pdf.make_indirect(Dictionary(Font=Dictionary(F1=f1, F2=f2)))
    for i in range(count):
        page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 400, 400]), Resources=resources,
                          Contents=pdf.make_stream(content(i)))
        pdf.pages.append(pikepdf.Page(page))
    pdf.save(out, compress_streams=True)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "bench":
        sys.exit(__doc__)
    main()
