#!/usr/bin/env python3
"""Writes the text-and-vector file of the interpreter benchmark: every page has 30 rows of
text in three standard fonts (TJ with adjustments, Tc, TL, T*, ') under a rectangle clip,
and of paths (curves, closed subpaths, dash patterns, fills and strokes) three q levels
deep under a page-wide cm.

    pdfdoc_interpreter_bench_fixtures.py OUT.pdf PAGES
"""

import sys
import zlib


def stream(data):
    z = zlib.compress(data)
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(z) + z + b"\nendstream"


def page_content(n):
    out = bytearray(b"q 0.95 0 0 0.95 15 20 cm\n")
    for row in range(30):
        y = 760 - row * 24
        out += b"q 36 %d 250 22 re W n\n" % (y - 8)
        out += (b"BT /F%d 9 Tf 10 TL 1 0 0 1 40 %d Tm 0.2 Tc [(Page %d row %d: the quick brown fox) -150 "
                b"(jumps over the lazy dog)] TJ T* 0 Tc (and a second line of text) Tj (a third) ' ET\nQ\n"
                % (row % 3 + 1, y, n, row))
        out += (b"q %.3f 0.4 %.3f rg 0.2 0.3 0.6 RG 0.7 w 1 J 1 j [2 1] 0 d\n"
                b"q 1 0 0 1 300 %d cm 0 0 m 40 10 l 60 -5 80 8 100 0 c h 10 -4 m 30 -4 l 30 4 l h B Q\n"
                b"320 %d 30 8 re f 360 %d m 420 %d l S\nQ\n" % (row / 30.0, 1 - row / 30.0, y, y, y, y + 6))
    out += b"Q\n"
    return bytes(out)


def main():
    path, pages = sys.argv[1], int(sys.argv[2])
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    fonts = []
    for name in (b"Helvetica", b"Times-Roman", b"Courier-Bold"):
        objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % name)
        fonts.append(len(objs))
    resources = b"<< /Font << /F1 %d 0 R /F2 %d 0 R /F3 %d 0 R >> >>" % tuple(fonts)
    kids = []
    for n in range(pages):
        objs.append(stream(page_content(n)))
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources %s >>"
                    % (len(objs), resources))
        kids.append(len(objs))
    objs[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), pages)
    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
