#!/usr/bin/env python3
"""The pages of contentgen_text_bench written with reportlab's canvas, the peer of the
resource-managing content generator: the same paths, circles, colours, state changes and
text per page, the CJK lines through reportlab's CID font STSong-Light. Only the content
is made (the canvas's operator list is joined per page and dropped), so the time is
that of writing content. Prints the pages and the content bytes.
Usage: contentgen_text_bench_peer.py PAGES"""
import io
import sys

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfgen import canvas

LATIN = "The quick brown fox jumps over the lazy dog (1234567890)"
CJK = "\u4e00\u4e01\u4e02\u4e03 \u4e04\u4e05\u4e06\u4e07\u4e08 ABC"


def write_page(c, n):
    s = n % 97 * 0.01
    for i in range(6):
        c.saveState()
        c.setFillColorRGB(0.2 + s, 0.4, 0.6 - s / 2)
        c.setStrokeGray(0.5 + s / 3)
        c.setLineWidth(0.5 + i * 0.25)
        p = c.beginPath()
        p.moveTo(10 + i * 3.5, 20 + s)
        p.lineTo(200.25 + i, 20 + s)
        p.curveTo(210.5, 30, 220, 40 + i, 230.125, 50)
        p.close()
        c.drawPath(p, stroke=1, fill=1)
        c.circle(400, 100 + i * 20, 8 + i, stroke=0, fill=1)
        c.restoreState()
    t = c.beginText()
    t.setTextOrigin(40, 760)
    t.setFont("Helvetica", 10 + n % 3)
    t.setCharSpace(0.1)
    for i in range(13):
        t.moveCursor(0, 12.5)
        t.setFillColorRGB(s, 0.25, 0.75 - i * 0.01)
        t.textOut(LATIN)
        t.setFont("STSong-Light", 10 + n % 3)
        t.textOut(CJK)
        t.setFont("Helvetica", 10 + n % 3)
    t.setTextTransform(0.866, 0.5, -0.5, 0.866, 300 + s, 400)
    t.textOut(LATIN)
    c.drawText(t)


def main():
    pages = int(sys.argv[1])
    pdfmetrics.registerFont(UnicodeCIDFont("STSong-Light"))
    c = canvas.Canvas(io.BytesIO(), pageCompression=0, invariant=1)
    total = 0
    for n in range(pages):
        write_page(c, n)
        total += len("\n".join(c._code).encode("latin-1"))
        c._code = []
    print(pages, total)


if __name__ == "__main__":
    main()
