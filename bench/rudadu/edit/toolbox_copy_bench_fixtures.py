#!/usr/bin/python3
"""The input of toolbox_copy_bench: PAGES Letter pages drawn with reportlab, each with text,
shapes and three annotations (a URI link, a text note and a highlight with its
quadrilateral), compressed.
Usage: toolbox_copy_bench_fixtures.py OUTPUT PAGES"""
import sys

from reportlab.pdfgen import canvas


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2])
    c = canvas.Canvas(out, pagesize=(612, 792), pageCompression=1, invariant=1)
    for n in range(pages):
        c.setFillColorRGB(0.2, 0.4, 0.8)
        c.rect(40, 40, 250 + n % 50, 120, stroke=0, fill=1)
        c.setStrokeColorRGB(0.8, 0.1, 0.1)
        c.setLineWidth(3)
        c.line(40, 300, 560, 740)
        c.setFillColorRGB(0, 0, 0)
        c.setFont("Helvetica", 14)
        for line in range(20):
            c.drawString(60, 700 - 18 * line, "Page %d, line %d: the quick brown fox jumps over the lazy dog." % (n + 1, line))
        c.linkURL("https://example.com/%d" % n, (50, 500, 150, 520), relative=0, thickness=0)
        c.textAnnotation("Note %d" % n, Rect=(200, 500, 220, 520))
        c.highlightAnnotation("Mark", Rect=(50, 450, 250, 470), QuadPoints=[50, 470, 250, 470, 50, 450, 250, 450])
        c.showPage()
    c.save()


main()
