#!/usr/bin/python3
"""Fixtures of the toolbox page tests, written into the folder given as argument.

reportlab draws the pages; pikepdf then sets the geometry (rotations of every kind, crop
boxes away from the origin, boxes inherited from the page tree) and the content shapes
(no "Contents", a single stream, an array, unbalanced saves and restores).
"""
import io
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name
from reportlab.pdfgen import canvas

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def drawn(count, size=(300, 400)):
    """count reportlab pages of the size, each with a filled square."""
    data = io.BytesIO()
    c = canvas.Canvas(data, pagesize=size)
    for i in range(count):
        c.setFillColorRGB(0, 0, 1)
        c.rect(20 + i, 30, 50, 50, stroke=0, fill=1)
        c.showPage()
    c.save()
    return pikepdf.open(io.BytesIO(data.getvalue()))


# One page per rotation, each with the crop box (10, 20, 210, 320) of a 300 x 400 page.
ROTATIONS = [0, 90, 180, 270, -90, 450, 45, 2147483647, -2147483648]
pdf = drawn(len(ROTATIONS))
for page, rotate in zip(pdf.pages, ROTATIONS):
    page.obj.CropBox = Array([10, 20, 210, 320])
    page.obj.Rotate = rotate
pdf.save(path("rotations.pdf"))

# Boxes and rotation inherited from the page tree; page 2 has boxes of its own, page 3 a
# real-valued rotation far out of range.
pdf = drawn(3, (500, 600))
root = pdf.Root.Pages
root.MediaBox = Array([0, 0, 500, 600])
root.CropBox = Array([50, 60, 450, 560])
root.Rotate = 90
root.BleedBox = Array([0, 0, 500, 600])
for page in pdf.pages:
    for key in ("/MediaBox", "/CropBox", "/Rotate"):
        if key in page.obj:
            del page.obj[key]
p2 = pdf.pages[1].obj
p2.BleedBox = Array([60, 70, 440, 550])
p2.TrimBox = Array([70, 80, 430, 540])
p2.ArtBox = Array([80, 90, 420, 530])
pdf.pages[2].obj.Rotate = 1.0e30
pdf.save(path("inherited.pdf"))

# Content shapes: none, one stream, an array, an unclosed save, a colour set outside any
# save, a restore without a save.
pdf = pikepdf.new()
SHAPES = [
    None,
    [b"0 0 1 rg 10 10 40 40 re f"],
    [b"0 0 1 rg", b"10 10 40 40 re f"],
    [b"q 1 0 0 rg 10 10 40 40 re f"],
    [b"1 0 0 rg 10 10 40 40 re f"],
    [b"q 10 10 40 40 re f Q Q"],
]
for shape in SHAPES:
    page = pdf.add_blank_page(page_size=(200, 200))
    if shape is None:
        if "/Contents" in page.obj:
            del page.obj["/Contents"]
        continue
    streams = [pdf.make_stream(s) for s in shape]
    page.obj.Contents = streams[0] if len(streams) == 1 and shape is SHAPES[1] else Array(streams)
pdf.save(path("contents.pdf"))
