"""Line, polygon and polyline fixtures for the line and polygon tests, made by PyMuPDF
with mupdf's own appearances.

lines.pdf: one line per page; pages 1 to 3 without endings, 4 to 6 with endings.
polys.pdf: one polygon or polyline per page; pages 1 to 4 without endings (two polygons,
two polylines), page 5 a polyline with endings.
"""
import subprocess
import sys

import fitz

W, H = 300, 300
LE = fitz


def line(page, p1, p2, width, stroke, fill=None, ends=None, dashes=None):
    a = page.add_line_annot(p1, p2)
    a.set_border(width=width, dashes=dashes)
    a.set_colors(stroke=stroke, fill=fill)
    if ends:
        a.set_line_ends(*ends)
    a.set_info(title="Tester", content="A line")
    a.set_opacity(1)
    a.update()


def lines(path):
    doc = fitz.open()
    cases = [
        dict(p1=(40, 150), p2=(260, 150), width=2, stroke=(1, 0, 0)),
        dict(p1=(50, 250), p2=(250, 40), width=3, stroke=(0, 0, 1)),
        dict(p1=(150, 40), p2=(150, 260), width=4, stroke=(0, 0.5, 0)),
        dict(p1=(40, 150), p2=(260, 150), width=2, stroke=(1, 0, 0), fill=(0, 0, 1),
             ends=(LE.PDF_ANNOT_LE_CIRCLE, LE.PDF_ANNOT_LE_SQUARE)),
        dict(p1=(60, 60), p2=(240, 220), width=2, stroke=(0, 0, 1), fill=(1, 1, 0),
             ends=(LE.PDF_ANNOT_LE_DIAMOND, LE.PDF_ANNOT_LE_CLOSED_ARROW)),
        dict(p1=(150, 250), p2=(150, 50), width=2, stroke=(0, 0, 0),
             ends=(LE.PDF_ANNOT_LE_OPEN_ARROW, LE.PDF_ANNOT_LE_BUTT)),
    ]
    for c in cases:
        page = doc.new_page(width=W, height=H)
        line(page, **c)
    doc.save(path)
    doc.close()


def poly(page, kind, points, width, stroke, fill, ends):
    if kind == "polygon":
        a = page.add_polygon_annot(points)
    else:
        a = page.add_polyline_annot(points)
    a.set_border(width=width)
    a.set_colors(stroke=stroke, fill=fill)
    if ends:
        a.set_line_ends(*ends)
    a.set_info(title="Tester", content=kind)
    a.update()


def polys(path):
    doc = fitz.open()
    cases = [
        ("polygon", [(50, 50), (250, 70), (150, 250)], 3, (0, 0.5, 0), (1, 1, 0), None),
        ("polygon", [(40, 40), (260, 40), (260, 200), (150, 260), (40, 200)], 2, (1, 0, 0), None, None),
        ("polyline", [(40, 250), (100, 50), (180, 200), (260, 60)], 2, (0, 0, 1), None, None),
        ("polyline", [(40, 150), (260, 150), (260, 40)], 4, (0.5, 0, 0.5), None, None),
        ("polyline", [(40, 250), (120, 60), (260, 200)], 2, (1, 0, 0), (0, 0, 1),
         (LE.PDF_ANNOT_LE_CLOSED_ARROW, LE.PDF_ANNOT_LE_CIRCLE)),
    ]
    for case in cases:
        poly(doc.new_page(width=W, height=H), *case)
    doc.save(path)
    doc.close()


if __name__ == "__main__":
    # This PyMuPDF makes no second document in one process: one process per file.
    if len(sys.argv) > 2:
        {"lines": lines, "polys": polys}[sys.argv[2]](sys.argv[1] + "/" + sys.argv[2] + ".pdf")
    else:
        for name in ("lines", "polys"):
            subprocess.run([sys.executable, __file__, sys.argv[1], name], check=True)
