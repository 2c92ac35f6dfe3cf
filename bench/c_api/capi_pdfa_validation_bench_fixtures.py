#!/usr/bin/python3
"""The input of capi_pdfa_validation_bench: pages of Helvetica text, filled paths and a small
RGB image each (reportlab), with no PDF/A claim, so validation finds something on every
kind. Usage: capi_pdfa_validation_bench_fixtures.py bench <path> <pages>"""
import sys

from PIL import Image
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas


def main():
    path, pages = sys.argv[2], int(sys.argv[3])
    img = Image.new("RGB", (64, 64))
    for y in range(64):
        for x in range(64):
            img.putpixel((x, y), (x * 4, y * 4, 128))
    reader = ImageReader(img)
    c = canvas.Canvas(path, pagesize=(595, 842))
    for p in range(pages):
        c.setFont("Helvetica", 10)
        for line in range(30):
            c.drawString(50, 800 - line * 14, "Page %d line %d: the quick brown fox jumps over the lazy dog." % (p + 1, line + 1))
        for i in range(5):
            c.setFillColorRGB(0.1 * i, 0.5, 1 - 0.1 * i)
            c.rect(50 + i * 90, 200, 80, 60, stroke=1, fill=1)
        c.drawImage(reader, 50, 60, width=100, height=100)
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
