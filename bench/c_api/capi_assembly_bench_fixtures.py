#!/usr/bin/env python3
"""Writes the inputs of capi_assembly_bench into the folder given: files/doc000.pdf to
doc099.pdf, 20 pages each, drawn by reportlab with text in two standard fonts, filled and
stroked paths, a small image shared by the pages of a file, a link and an outline item
per page, so that the assembly copies resources, annotations and outlines."""
import os
import sys

from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

try:
    from PIL import Image
except ImportError:  # the image is left out without Pillow
    Image = None


def main():
    folder = os.path.join(sys.argv[1], "files")
    os.makedirs(folder, exist_ok=True)
    image = None
    if Image is not None:
        picture = Image.new("RGB", (64, 64))
        picture.putdata([((x * 4) % 256, (y * 4) % 256, 128) for y in range(64) for x in range(64)])
        image = ImageReader(picture)
    for n in range(100):
        c = canvas.Canvas(os.path.join(folder, "doc%03d.pdf" % n), pagesize=(595, 842))
        for p in range(20):
            c.bookmarkPage("p%d" % p)
            c.addOutlineEntry("Document %d, page %d" % (n, p + 1), "p%d" % p)
            c.setFont("Helvetica", 12)
            for line in range(40):
                c.drawString(50, 800 - 18 * line, "Document %d page %d line %d: the quick brown fox jumps." % (n, p, line))
            c.setFont("Times-Bold", 20)
            c.drawString(50, 60, "Page %d" % (p + 1))
            c.setFillColorRGB(0.2, 0.4, 0.8)
            c.rect(400, 50, 120, 40, fill=1, stroke=1)
            if image is not None:
                c.drawImage(image, 450, 700, 64, 64)
            c.linkURL("https://example.com/%d/%d" % (n, p), (400, 50, 520, 90))
            c.showPage()
        c.save()


if __name__ == "__main__":
    main()
