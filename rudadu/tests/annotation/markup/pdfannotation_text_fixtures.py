"""Note fixtures for the note tests, made with PyMuPDF.

notes.pdf: one page of 612 by 792 with notes made by add_text_annot: icons Note, Comment,
Key and Help in red, blue, the default colour and gray, one open, one with opacity 0.5;
each with mupdf's own appearance. stripped.pdf: the same notes without their appearances
(for ours to be made anew), written by pikepdf.
"""
import sys

import fitz
import pikepdf


def notes(path):
    doc = fitz.open()
    page = doc.new_page(width=612, height=792)
    made = [
        ((100, 100), "A note", "Note", (1, 0, 0), 1.0),
        ((200, 100), "A comment", "Comment", (0, 0, 1), 1.0),
        ((300, 100), "A key", "Key", None, 1.0),
        ((100, 300), "Help", "Help", (0.5, 0.5, 0.5), 1.0),
        ((200, 300), "Faint", "Note", (0, 0.6, 0), 0.5),
    ]
    for i, (point, text, icon, colour, opacity) in enumerate(made):
        annot = page.add_text_annot(point, text, icon=icon)
        info = annot.info
        info["title"] = "Author %d" % i
        info["subject"] = "Subject %d" % i
        annot.set_info(info)
        if colour is not None:
            annot.set_colors(stroke=colour)
        if opacity != 1.0:
            annot.set_opacity(opacity)
        if i == 1:
            annot.set_open(True)
        annot.update()
    doc.save(path)


def stripped(source, path):
    with pikepdf.open(source) as pdf:
        for annot in pdf.pages[0].obj.Annots:
            if annot.get("/Subtype") == pikepdf.Name.Text and "/AP" in annot:
                del annot["/AP"]
        pdf.save(path)


if __name__ == "__main__":
    notes(sys.argv[1] + "/notes.pdf")
    stripped(sys.argv[1] + "/notes.pdf", sys.argv[1] + "/stripped.pdf")
