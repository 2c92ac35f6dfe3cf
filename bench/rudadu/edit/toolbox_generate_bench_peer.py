#!/usr/bin/env python3
"""The pages of toolbox_generate_bench written with reportlab's canvas, or the image they
share made with PIL.
  toolbox_generate_bench_peer.py image OUTPUT.png
  toolbox_generate_bench_peer.py pages PAGES IMAGE OUTPUT
Each page: 40 lines of text alternating Liberation Sans Regular and Bold (both embedded),
a filled rectangle, a stroked curve and the image; compressed content. Prints the pages."""
import sys

REGULAR = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
BOLD = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
LINE = "The quick brown fox jumps over the lazy dog, line %d of page %d."


def image(out):
    from PIL import Image

    img = Image.new("RGB", (64, 64))
    img.putdata([(x * 4, y * 4, (x + y) * 2) for y in range(64) for x in range(64)])
    img.save(out)


def pages(count, image_path, out):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont("R", REGULAR))
    pdfmetrics.registerFont(TTFont("B", BOLD))
    c = canvas.Canvas(out, pagesize=(612, 792), pageCompression=1, invariant=1)
    for n in range(count):
        c.setFillColorRGB(0.9, 0.9, 0.6)
        c.rect(40, 40, 532, 712, stroke=0, fill=1)
        c.setStrokeColorRGB(0.8, 0.1, 0.1)
        c.setLineWidth(2)
        p = c.beginPath()
        p.moveTo(50, 50)
        p.curveTo(200, 400, 400, 100, 560, 740)
        c.drawPath(p, stroke=1, fill=0)
        c.drawImage(image_path, 450, 650, 100, 100)
        t = c.beginText(60, 720)
        c.setFillColorRGB(0, 0, 0)
        for i in range(40):
            t.setFont("B" if i % 2 else "R", 11, 16)
            t.textLine(LINE % (i, n))
        c.drawText(t)
        c.showPage()
    c.save()
    print(count)


if __name__ == "__main__":
    if sys.argv[1] == "image":
        image(sys.argv[2])
    else:
        pages(int(sys.argv[2]), sys.argv[3], sys.argv[4])
