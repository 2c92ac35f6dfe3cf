"""Fixtures of the annotation geometry and appearance tests.

turned.pdf (pikepdf): four pages of 200 by 100 turned 0, 90, 180 and 270 degrees, each with
a square at [10 20 50 40], once plain (F 4) and once NoRotate (F 20).

pymupdf.pdf (PyMuPDF, written only with "pymupdf" as the second argument): a circle with
a red border and a yellow interior, whose appearance PyMuPDF makes, and a square whose
border colour has a fractional component.
"""
import sys


def turned(path):
    import pikepdf
    from pikepdf import Array, Dictionary, Name
    pdf = pikepdf.new()
    for rotate in (0, 90, 180, 270):
        pdf.add_blank_page(page_size=(200, 100))
        page = pdf.pages[-1]
        page.obj.Rotate = rotate
        annots = [pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([10, 20, 50, 40]),
                                               F=flags)) for flags in (4, 20)]
        page.obj.Annots = Array(annots)
    pdf.save(path)


def pymupdf(path):
    import fitz
    doc = fitz.open()
    page = doc.new_page(width=200, height=200)
    circle = page.add_circle_annot(fitz.Rect(40, 40, 160, 160))
    circle.set_colors(stroke=(1, 0, 0), fill=(1, 1, 0))
    circle.set_border(width=8)
    circle.update()
    square = page.add_rect_annot(fitz.Rect(10, 170, 190, 190))
    square.set_colors(stroke=(0, 0.5, 0))
    square.set_border(width=4)
    square.update()
    doc.save(path)


if __name__ == "__main__":
    turned(sys.argv[1] + "/turned.pdf")
    if len(sys.argv) > 2 and sys.argv[2] == "pymupdf":
        pymupdf(sys.argv[1] + "/pymupdf.pdf")
