#!/usr/bin/python3
"""Fixtures of the font copy (reportlab).

  pdfdoccopier_fontrebuild_fixtures.py DIR   writes into DIR:
    standard.pdf   Helvetica, Times-Bold and Courier text, none embedded;
    truetype.pdf   DejaVu Sans text embedded by reportlab (a subset TrueType font) and
                   Helvetica, not embedded.
"""
import sys

from reportlab.lib.pagesizes import letter
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

LINES = ["The quick brown fox jumps over the lazy dog.", "Pack my box with five dozen liquor jugs 0123456789."]


def standard(path):
    c = canvas.Canvas(path, pagesize=letter)
    y = 720
    for font in ("Helvetica", "Times-Bold", "Courier"):
        c.setFont(font, 14)
        for line in LINES:
            c.drawString(72, y, line)
            y -= 22
    c.save()


def truetype(path):
    pdfmetrics.registerFont(TTFont("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("DejaVuSans", 14)
    c.drawString(72, 720, LINES[0])
    c.setFont("Helvetica", 14)
    c.drawString(72, 690, LINES[1])
    c.save()


if __name__ == "__main__":
    standard(sys.argv[1] + "/standard.pdf")
    truetype(sys.argv[1] + "/truetype.pdf")
