"""Square and circle fixtures for the square and circle annotation tests, made with PyMuPDF.

shapes.pdf: one page of 200 by 200 per annotation, each drawn by mupdf (update()):
squares and circles stroked, filled, a square dashed, translucent, wide and narrow.
bare.pdf: the same file with every appearance removed (pikepdf), for ours to draw anew.
entries.pdf: squares and circles with every entry of theirs and of the markup base
(pikepdf): IC of 1, 3 and 4 components, RD, a cloudy BE (kept but not read on a square),
a Border array, CA, T, Subj, Contents, NM, M and CreationDate.
"""
import io
import sys

import fitz
import pikepdf

# rect, subtype, stroke, fill, width, dashes, opacity
CASES = [
    ((30, 40, 170, 160), "rect", (1, 0, 0), (0, 0, 1), 4, [6, 3], 1),
    ((20, 50, 180, 150), "rect", (0, 0.5, 0), None, 2, None, 1),
    ((40, 40, 160, 160), "rect", None, (0.5, 0.5, 0.5), 0, None, 1),
    ((30, 30, 170, 170), "circle", (0, 0.5, 0), None, 3, None, 1),
    ((20, 40, 180, 160), "circle", (1, 0, 0), (1, 1, 0), 5, None, 1),
    ((10, 70, 190, 130), "circle", (0, 0, 1), (0, 1, 1), 2, None, 1),
    # (mupdf starts its ellipse at the top, ours at the left end: dashes of a circle fall
    # elsewhere, so this one is solid.)
    ((70, 10, 130, 190), "circle", (0.5, 0, 0.5), None, 6, None, 1),
    ((30, 30, 170, 170), "rect", (1, 0, 0), None, 8, None, 0.5),
]


def one(rect, kind, stroke, fill, width, dashes, opacity):
    # One document per annotation: this PyMuPDF loses its page objects when a second
    # page is loaded after an annotation was added.
    doc = fitz.open()
    page = doc.new_page(width=200, height=200)
    r = fitz.Rect(*rect)
    annot = page.add_rect_annot(r) if kind == "rect" else page.add_circle_annot(r)
    colors = {}
    if stroke is not None:
        colors["stroke"] = stroke
    if fill is not None:
        colors["fill"] = fill
    annot.set_colors(**colors)
    if dashes:
        annot.set_border(width=width, dashes=dashes)
    else:
        annot.set_border(width=width)
    if opacity != 1:
        annot.set_opacity(opacity)
    annot.update()
    return doc.tobytes()


def main(folder):
    pdf = pikepdf.new()
    for case in CASES:
        part = pikepdf.open(io.BytesIO(one(*case)))
        pdf.pages.append(part.pages[0])
    pdf.save(folder + "/shapes.pdf")
    for page in pdf.pages:
        for annot in page.obj.Annots:
            del annot["/AP"]
    pdf.save(folder + "/bare.pdf")
    entries(folder + "/entries.pdf")


def entries(path):
    from pikepdf import Array, Dictionary, Name, String
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(300, 300))
    common = dict(Type=Name.Annot, F=4, T=String("Alice"), Subj=String("Shapes"), Contents=String("A shape"),
                  M=String("D:20240102030405Z"), CreationDate=String("D:20240101000000Z"))
    annots = [
        Dictionary(Subtype=Name.Square, Rect=Array([10, 10, 110, 60]), NM=String("sq-1"), C=Array([1, 0, 0]),
                   IC=Array([0.25]), RD=Array([1, 2, 3, 4]), BE=Dictionary(S=Name.C, I=1),
                   Border=Array([0, 0, 2]), CA=0.5, **common),
        Dictionary(Subtype=Name.Circle, Rect=Array([150, 10, 290, 140]), NM=String("ci-1"), C=Array([0, 0, 1]),
                   IC=Array([0, 0.5, 1, 0]), RD=Array([5, 5, 5, 5]), BE=Dictionary(S=Name.C, I=1.5),
                   BS=Dictionary(W=3, S=Name.D, D=Array([3, 2])), **common),
        Dictionary(Subtype=Name.Circle, Rect=Array([10, 150, 140, 290]), NM=String("ci-2"),
                   IC=Array([1, 1, 0]), BE=Dictionary(S=Name.S, I=0), **common),
    ]
    pdf.pages[0].obj.Annots = Array([pdf.make_indirect(a) for a in annots])
    pdf.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
