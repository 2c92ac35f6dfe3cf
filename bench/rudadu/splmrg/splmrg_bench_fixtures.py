#!/usr/bin/python3
"""Inputs of splmrg_bench: <folder> <count> <pages>. Every input has the pages with text in
the same two embedded TrueType fonts (the same glyphs, so equal subsets) and the same
image on each page, and a little text of its own."""
import os
import sys

from PIL import Image
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

folder, count, pages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
pdfmetrics.registerFont(TTFont("Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
pdfmetrics.registerFont(TTFont("Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"))
image = os.path.join(folder, "shared.png")
img = Image.new("RGB", (256, 192))
px = img.load()
for y in range(192):
    for x in range(256):
        px[x, y] = (x, y, (x * y) % 256)
img.save(image)
text = "The quick brown fox jumps over the lazy dog 0123456789"
for i in range(count):
    c = canvas.Canvas(os.path.join(folder, "in-%02d.pdf" % i))
    for n in range(pages):
        c.setFont("Sans", 14)
        for line in range(30):
            c.drawString(40, 800 - 22 * line, text)
        c.setFont("Serif", 10)
        c.drawString(40, 40, text.upper())
        c.drawImage(image, 300, 100, width=256, height=192)
        c.showPage()
    c.save()
