"""Text markup fixtures for the text markup tests, made with PyMuPDF on real text.

mupdf.pdf: six pages of Helvetica text (pages 1 to 4 upright, page 5 with the line turned
90 degrees, page 6 with two lines), each with one markup that mupdf made and drew on the
quads of words found in the text: 1 highlight, 2 underline, 3 strike-out, 4 squiggly,
5 highlight of the turned words, 6 highlight over two lines, with colour, opacity,
author, contents and subject on some.
"""
import sys

import fitz

WORDS = "Quick brown foxes jump over lazy dogs"


def pages(doc):
    for n in range(6):
        page = doc.new_page(width=400, height=300)
        if n == 4:
            page.insert_text((200, 250), WORDS, fontname="helv", fontsize=18, rotate=90)
        else:
            page.insert_text((40, 120), WORDS, fontname="helv", fontsize=18)
        if n == 5:
            page.insert_text((40, 160), "Second line of words", fontname="helv", fontsize=18)


def main(folder):
    doc = fitz.open()
    pages(doc)
    for n, page in enumerate(doc):
        if n == 5:
            quads = page.search_for("brown foxes", quads=True) + page.search_for("Second line", quads=True)
        else:
            quads = page.search_for("brown foxes jump", quads=True)
        if n in (0, 4, 5):
            a = page.add_highlight_annot(quads)
        elif n == 1:
            a = page.add_underline_annot(quads)
        elif n == 2:
            a = page.add_strikeout_annot(quads)
        else:
            a = page.add_squiggly_annot(quads)
        if n == 1:
            a.set_colors(stroke=(0, 0, 1))
        if n == 2:
            a.set_colors(stroke=(1, 0, 0))
            a.set_opacity(0.5)
        if n == 5:
            a.set_colors(stroke=(0, 1, 0))
        a.set_info(title="Alice", content="Markup %d" % (n + 1), subject="Review")
        a.update()
    doc.save(folder + "/mupdf.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
