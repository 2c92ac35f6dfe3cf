#!/usr/bin/env python3
"""Writes the input of capi_pdf2image_bench into the folder given: doc100.pdf, 100 letter
pages drawn by reportlab with text in two standard fonts and filled and stroked paths."""
import os
import sys

from reportlab.pdfgen import canvas


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    c = canvas.Canvas(os.path.join(folder, "doc100.pdf"), pagesize=(612, 792))
    for p in range(100):
        c.setFont("Helvetica-Bold", 20)
        c.drawString(60, 730, "Page %d of the rendering bench" % (p + 1))
        c.setFont("Times-Roman", 11)
        for i in range(40):
            c.drawString(60, 700 - 14 * i, "Line %d: the quick brown fox jumps over the lazy dog %d times." % (i, p))
        for i in range(12):
            c.setFillColorRGB((i * 20 % 255) / 255.0, 0.4, 1 - i / 12.0)
            c.setStrokeColorRGB(0.1, 0.1, 0.1)
            c.setLineWidth(1 + i % 3)
            c.rect(60 + 40 * i, 60 + (i * 7 % 50), 30, 60 + 5 * i, stroke=1, fill=1)
        c.bezier(60, 40, 200, 140, 400, 20, 550, 150)
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
