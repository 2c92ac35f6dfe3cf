"""Ink fixtures made by PyMuPDF's add_ink_annot, one annotation per page.

ink.pdf: the annotations with the appearances mupdf made (update()).
ink-noap.pdf: the same file with every AP entry removed (pikepdf), for ours to draw anew.

The strokes cover a zigzag, a spiral sampled densely (so that thinning matters), a
closed loop, a stroke of two points, and several strokes in one annotation; colours are
RGB, and widths 1 to 6, one of them dashed, one half transparent.
"""
import math
import sys

import fitz
import pikepdf


def spiral(cx, cy, turns, n):
    pts = []
    for i in range(n):
        t = i / (n - 1)
        a = t * turns * 2 * math.pi
        r = 10 + 80 * t
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


CASES = [
    # strokes (PyMuPDF coordinates: origin top left), width, colour, dashes, opacity
    ([[(50, 100), (100, 40), (150, 160), (200, 50), (260, 150)]], 3, (1, 0, 0), None, 1.0),
    ([spiral(150, 150, 3, 400)], 2, (0, 0, 1), None, 1.0),
    ([[(150 + 100 * math.cos(a / 20 * 2 * math.pi), 150 + 60 * math.sin(a / 20 * 2 * math.pi))
       for a in range(21)]], 6, (0, 0.5, 0), None, 1.0),
    ([[(40, 40), (260, 260)]], 4, (0.5, 0, 0.5), None, 1.0),
    ([[(40, 60), (90, 80), (140, 60), (190, 80), (240, 60)],
      [(40, 160), (120, 220), (200, 140), (260, 230)],
      [(60, 260), (240, 250)]], 1, (0, 0, 0), None, 1.0),
    ([[(40, 150), (100, 60), (160, 240), (220, 90), (270, 200)]], 3, (0.8, 0.4, 0), [6, 3], 1.0),
    ([[(50, 250), (110, 50), (170, 250), (230, 50)]], 5, (0, 0.4, 0.8), None, 0.5),
]


def main(folder):
    doc = fitz.open()
    for strokes, width, colour, dashes, opacity in CASES:
        page = doc.new_page(width=300, height=300)
        annot = page.add_ink_annot(strokes)
        if dashes:
            annot.set_border(width=width, dashes=dashes)
        else:
            annot.set_border(width=width)
        annot.set_colors(stroke=colour)
        if opacity != 1.0:
            annot.set_opacity(opacity)
        annot.update()
    doc.save(folder + "/ink.pdf")
    pdf = pikepdf.open(folder + "/ink.pdf")
    for page in pdf.pages:
        for annot in page.obj.get("/Annots", []):
            if "/AP" in annot:
                del annot["/AP"]
    pdf.save(folder + "/ink-noap.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
