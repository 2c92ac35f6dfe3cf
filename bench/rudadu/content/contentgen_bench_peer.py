#!/usr/bin/env python3
"""The pages of contentgen_bench written with reportlab's canvas, the peer of the content
writer: the same paths, colours, state changes and text per page. Only the content is
made (the canvas's operator list is joined per page and dropped, as a page would take
it), so the time is that of writing content. Prints the pages and the content bytes.
Usage: contentgen_bench_peer.py PAGES"""
import io
import sys

from reportlab.pdfgen import canvas

TEXT = "The quick brown fox jumps over the lazy dog (1234567890)"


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
        p.lineTo(10 + i * 3.5, 300)
        p.close()
        c.drawPath(p, stroke=1, fill=1)
        r = c.beginPath()
        r.rect(50, 50 + i * 10, 100.5, 8.25)
        c.clipPath(r, stroke=0, fill=0)
        c.restoreState()
    t = c.beginText()
    t.setFont("Helvetica", 10 + n % 3)
    t.setLeading(12.5)
    t.setCharSpace(0.1)
    for i in range(13):
        t.moveCursor(0, 12.5)
        t.textOut(TEXT)
        t.setFillColorRGB(s, 0.25, 0.75 - i * 0.01)
        # The writer's TJ array of four strings with adjustments: reportlab has no
        # adjusted arrays, so the strings go out one by one.
        for _ in range(4):
            t.textOut("Word")
    t.setFont("Courier", 9)
    t.setTextTransform(0.866, 0.5, -0.5, 0.866, 300 + s, 400)
    t.textOut(TEXT)
    c.drawText(t)


def main():
    pages = int(sys.argv[1])
    c = canvas.Canvas(io.BytesIO(), pageCompression=0, invariant=1)
    total = 0
    for n in range(pages):
        write_page(c, n)
        total += len("\n".join(c._code).encode("latin-1"))
        c._code = []
    print(pages, total)


if __name__ == "__main__":
    main()
