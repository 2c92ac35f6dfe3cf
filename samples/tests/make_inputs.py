#!/usr/bin/env python3
"""Writes the inputs of the sample program's test into the folder given: letters.pdf, two
pages with non-ASCII text and the six document-information texts, and report.pdf, three
pages of a few lines each."""
import os
import sys

from reportlab.lib.pagesizes import A4, letter
from reportlab.pdfgen import canvas


def main():
    folder = sys.argv[1]
    c = canvas.Canvas(os.path.join(folder, "letters.pdf"), pagesize=letter)
    c.setTitle("Letters to a reader")
    c.setAuthor("Ana Müller")
    c.setSubject("The sample program")
    c.setKeywords("sample, letters")
    c.setCreator("make_inputs.py")
    c.setProducer("reportlab")
    for i, line in enumerate(["Dear reader, café and crème brûlée.", "Grüße aus Zürich, page two."]):
        c.setFont("Helvetica", 14)
        c.drawString(72, 700, line)
        c.drawString(72, 670, "Line two of page %d." % (i + 1))
        c.showPage()
    c.save()

    c = canvas.Canvas(os.path.join(folder, "report.pdf"), pagesize=A4)
    c.setTitle("Quarterly report")
    for page in range(1, 4):
        c.setFont("Times-Roman", 12)
        for line in range(4):
            c.drawString(72, 760 - 18 * line, "Report page %d, line %d: figures and words." % (page, line + 1))
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
