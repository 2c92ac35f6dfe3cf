"""Redaction fixtures for the redaction tests, made with PyMuPDF on real text.

redact.pdf: one page of Helvetica text with three redactions mupdf made: one over the
quad of a word with a red fill and the overlay text "Removed", one over a rectangle with
the default fill, and one over the quad of a second word with a gray fill. Every
redaction carries its "QuadPoints".

With --list FILE: the redactions of the file as mupdf reads them, one line each (type,
rectangle, vertices, contents), for comparing two files.
"""
import sys

import fitz


def make(folder):
    doc = fitz.open()
    page = doc.new_page(width=400, height=300)
    page.insert_text((40, 120), "Quick brown foxes jump over lazy dogs", fontname="helv", fontsize=18)
    page.insert_text((40, 180), "Second line of words", fontname="helv", fontsize=18)
    first = page.search_for("brown", quads=True)[0]
    second = page.search_for("line", quads=True)[0]
    a = page.add_redact_annot(first, text="Removed", fill=(1, 0, 0))
    a.set_info(content="first")
    a.update()
    b = page.add_redact_annot(fitz.Rect(200, 200, 300, 240))
    b.set_info(content="second")
    b.update()
    c = page.add_redact_annot(second, fill=(0.5, 0.5, 0.5))
    c.set_info(content="third")
    c.update()
    doc.save(folder + "/redact.pdf")
    # Every redaction gets its quadrilateral, so that the stored file has the same keys.
    doc = fitz.open(folder + "/redact.pdf")
    for annot in doc[0].annots():
        quad = doc.xref_get_key(annot.xref, "QuadPoints")
        if quad[0] == "null":
            r = annot.rect
            h = doc[0].rect.height
            numbers = [r.x0, h - r.y1, r.x1, h - r.y1, r.x1, h - r.y0, r.x0, h - r.y0]
            doc.xref_set_key(annot.xref, "QuadPoints", "[" + " ".join("%g" % v for v in numbers) + "]")
    doc.save(folder + "/redact-quads.pdf")
    doc.close()
    import os
    os.replace(folder + "/redact-quads.pdf", folder + "/redact.pdf")


def listing(path):
    doc = fitz.open(path)
    for page in doc:
        for annot in page.annots():
            vertices = annot.vertices or []
            print("%d %s %s %s %s" % (page.number + 1, annot.type[1], [round(v, 3) for v in annot.rect],
                                      [tuple(round(c, 3) for c in v) for v in vertices], annot.info.get("content")))


if __name__ == "__main__":
    if sys.argv[1] == "--list":
        listing(sys.argv[2])
    else:
        make(sys.argv[1])
