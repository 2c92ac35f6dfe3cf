"""Ink fixtures made by PyMuPDF's add_ink_annot, one annotation per page.

ink.pdf: the annotations with the appearances mupdf made (update()).
ink-noap.pdf: the same file with every AP entry removed (pikepdf), for ours to draw anew.

The strokes are waves, a spiral, a closed loop sampled sparsely, a stroke of two points,
several strokes in one annotation and a slow, trembling hand sampled 0.3 points apart
(so that thinning drops most points); colours are RGB, widths 1.5 to 6, one of them
dashed, one half transparent.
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


def wave(x0, x1, y, amplitude, periods, step):
    """A sine wave sampled every step points of x, as a pen samples a hand."""
    n = int((x1 - x0) / step) + 1
    return [(x0 + i * step, y + amplitude * math.sin((i * step) / (x1 - x0) * periods * 2 * math.pi))
            for i in range(n)]


def scribble(n):
    """A slow hand: samples 0.3 points apart with a small tremor, so that thinning drops
    most of them."""
    pts = []
    for i in range(n):
        t = i / (n - 1)
        pts.append((40 + 220 * t + 0.4 * math.sin(i * 1.7),
                    150 + 70 * math.sin(t * 3 * math.pi) + 0.4 * math.cos(i * 2.3)))
    return pts


# Freehand strokes are sampled densely; there the curve chain and mupdf's polyline meet.
CASES = [
    # strokes (PyMuPDF coordinates: origin top left), width, colour, dashes, opacity
    ([wave(40, 260, 150, 60, 2, 2)], 3, (1, 0, 0), None, 1.0),
    ([spiral(150, 150, 3, 400)], 2, (0, 0, 1), None, 1.0),
    ([[(150 + 100 * math.cos(a / 20 * 2 * math.pi), 150 + 60 * math.sin(a / 20 * 2 * math.pi))
       for a in range(21)]], 6, (0, 0.5, 0), None, 1.0),
    ([[(40, 40), (260, 260)]], 4, (0.5, 0, 0.5), None, 1.0),
    ([wave(40, 240, 70, 15, 3, 2), wave(40, 260, 160, 40, 1, 3), [(60, 260), (240, 250)]], 1.5, (0, 0, 0), None,
     1.0),
    ([wave(40, 270, 150, 80, 1.5, 2)], 3, (0.8, 0.4, 0), [6, 3], 1.0),
    ([wave(50, 230, 150, 90, 2, 2)], 5, (0, 0.4, 0.8), None, 0.5),
    ([scribble(740)], 4, (0.6, 0, 0), None, 1.0),
]


def main(folder):
    doc = fitz.open()
    # Held until the end: this PyMuPDF's wrappers fail when one is collected early.
    kept = []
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
        kept += [page, annot]
    doc.save(folder + "/ink.pdf")
    pdf = pikepdf.open(folder + "/ink.pdf")
    for page in pdf.pages:
        for annot in page.obj.get("/Annots", []):
            if "/AP" in annot:
                del annot["/AP"]
    pdf.save(folder + "/ink-noap.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
