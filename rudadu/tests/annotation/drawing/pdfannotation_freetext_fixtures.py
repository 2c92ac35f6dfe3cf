"""Free-text fixtures for the free-text annotation tests, made with PyMuPDF and pikepdf.

freetext.pdf: one page of 400 by 400 per annotation, each made by PyMuPDF's
add_freetext_annot and drawn by mupdf (update()): several sizes, fonts, alignments,
rotations, colours and borders. The last pages also carry rich text: an "RC" XHTML body
(with "DS") set by pikepdf whose plain text is the contents mupdf drew.
entries.pdf: free-text annotations with every entry of theirs (pikepdf): DA, DS, RC as a
string, Q, RD, Rotate, CL, LE, IT, and the markup entries.

Usage: pdfannotation_freetext_fixtures.py FOLDER
"""
import io
import sys

import fitz
import pikepdf

WORDS = ("The quick brown fox jumps over the lazy dog while seven zebras quietly "
         "graze near the riverbank at dawn")

# rect, text, size, font, text colour, fill colour, border width, align, rotate
CASES = [
    ((40, 250, 360, 330), WORDS, 11, "Helv", (0, 0, 0), None, 1, 0, 0),
    ((40, 200, 300, 360), WORDS, 14, "TiRo", (0, 0, 1), (1, 1, 0.8), 2, 1, 0),
    ((60, 100, 340, 300), WORDS, 9, "Cour", (0.5, 0, 0), None, 0, 2, 0),
    ((100, 40, 260, 360), WORDS, 12, "Helv", (0, 0.4, 0), (0.9, 0.9, 1), 1, 0, 90),
    ((40, 120, 360, 280), "Short centred words", 18, "Helv", (0, 0, 0), None, 1, 1, 180),
    ((120, 40, 280, 360), WORDS, 10, "TiRo", (0, 0, 0), None, 1, 2, 270),
    ((40, 280, 360, 360), "Several lines\nof text\nwith line feeds", 12, "Helv", (0, 0, 0), None, 1, 0, 0),
]

RICH = [
    ((40, 200, 360, 360),
     '<p>Rich text with <b>bold words</b> and <i>italic words</i> and '
     '<span style="color:#FF0000">red words</span> in one paragraph</p>',
     "Rich text with bold words and italic words and red words in one paragraph",
     "font: 12pt Helvetica; color:#000000"),
    ((40, 150, 360, 360),
     '<p style="text-align:center">Centred <span style="font-size:16pt">larger <b>nested '
     'bold</b> words</span> end</p><p>Second paragraph follows<br/>after a break</p>',
     "Centred larger nested bold words end\nSecond paragraph follows\nafter a break",
     "font-family:Times; font-size:11pt; color:#000080"),
]

BODY = ('<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml" '
        'xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/" xfa:APIVersion="Acrobat:9.0.0" '
        'xfa:spec="2.0.2">%s</body>')


def one(rect, text, size, font, color, fill, width, align, rotate):
    # One document per annotation: this PyMuPDF loses its page objects when a second
    # page is loaded after an annotation was added.
    doc = fitz.open()
    page = doc.new_page(width=400, height=400)
    annot = page.add_freetext_annot(fitz.Rect(*rect), text, fontsize=size, fontname=font, text_color=color,
                                    fill_color=fill, align=align, rotate=rotate)
    annot.set_border(width=width)
    annot.update(fontsize=size, fontname=font, text_color=color, fill_color=fill)
    return doc.tobytes()


def main(folder):
    pdf = pikepdf.new()
    for case in CASES:
        part = pikepdf.open(io.BytesIO(one(*case)))
        pdf.pages.append(part.pages[0])
    for rect, xhtml, plain, style in RICH:
        part = pikepdf.open(io.BytesIO(one(rect, plain, 12, "Helv", (0, 0, 0), None, 1, 0, 0)))
        pdf.pages.append(part.pages[0])
        annot = pdf.pages[-1].Annots[0]
        annot.RC = pikepdf.String(BODY % xhtml)
        annot.DS = pikepdf.String(style)
    pdf.save(folder + "/freetext.pdf")

    entries = pikepdf.new()
    entries.add_blank_page(page_size=(400, 400))
    page = entries.pages[0]
    annots = pikepdf.Array()
    for i, (q, rotate, rc) in enumerate([(1, 90, True), (2, 180, False), (0, 270, True)]):
        d = pikepdf.Dictionary(
            Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FreeText,
            Rect=[20 + 120 * i, 50, 130 + 120 * i, 350],
            Contents=pikepdf.String("Entry %d" % i),
            DA=pikepdf.String("0 0 1 rg /Helv 10 Tf"),
            Q=q, RD=[1.5, 2, 3, 4], Rotate=rotate,
            CL=[30, 60, 50, 80, 70, 90], LE=pikepdf.Name.OpenArrow, IT=pikepdf.Name.FreeTextCallout,
            T=pikepdf.String("Author"), Subj=pikepdf.String("Subject"), NM=pikepdf.String("ft-%d" % i),
            M=pikepdf.String("D:20240102030405Z"), CreationDate=pikepdf.String("D:20240101000000Z"),
            CA=0.75, F=4, C=[1, 1, 0.5],
            P=page.obj, BS=pikepdf.Dictionary(W=2, S=pikepdf.Name.D, D=[3, 2]))
        if rc:
            d.RC = pikepdf.String(BODY % ("<p>Entry <b>%d</b></p>" % i))
            d.DS = pikepdf.String("font: 10pt Helvetica; color:#0000FF")
        annots.append(entries.make_indirect(d))
    page.Annots = annots
    entries.save(folder + "/entries.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
