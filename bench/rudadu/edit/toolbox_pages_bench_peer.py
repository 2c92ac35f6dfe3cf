#!/usr/bin/env python3
"""The pages of toolbox_pages_bench written with reportlab's canvas: one form XObject
drawn once and painted on every page, three annotations per page (a URI link, a text
note and a highlight with its quadrilateral), compressed content, written to a file.
Prints the pages and the file's bytes.
Usage: toolbox_pages_bench_peer.py PAGES OUTPUT"""
import os
import sys

from reportlab.pdfgen import canvas


def draw_group(c):
    c.setFillColorRGB(0.2, 0.4, 0.8)
    c.rect(0, 0, 200, 100, stroke=0, fill=1)
    c.setStrokeColorRGB(0.8, 0.1, 0.1)
    c.setLineWidth(2)
    c.line(0, 0, 200, 100)
    c.line(0, 100, 200, 0)


def main():
    pages = int(sys.argv[1])
    out = sys.argv[2]
    c = canvas.Canvas(out, pagesize=(612, 792), pageCompression=1, invariant=1)
    c.beginForm("G", 0, 0, 200, 100)
    draw_group(c)
    c.endForm()
    for n in range(pages):
        c.saveState()
        c.transform(1, 0, 0, 1, 50 + n % 7, 600)
        c.doForm("G")
        c.restoreState()
        c.linkURL("https://example.com/%d" % n, (50, 500, 150, 520), relative=0, thickness=0)
        c.textAnnotation("Note %d" % n, Rect=(200, 500, 220, 520))
        c.highlightAnnotation("Mark", Rect=(50, 450, 250, 470),
                              QuadPoints=[50, 470, 250, 470, 50, 450, 250, 450])
        c.showPage()
    c.save()
    print(pages, os.path.getsize(out))


if __name__ == "__main__":
    main()
