#!/usr/bin/python3
"""Fixtures of the font copy (reportlab).

  pdfdoccopier_fontrebuild_fixtures.py DIR   writes into DIR:
    standard.pdf   Helvetica, Times-Bold and Courier text, none embedded;
    truetype.pdf   DejaVu Sans text embedded by reportlab (a subset TrueType font) and
                   Helvetica, not embedded;
    type3.pdf      (pikepdf) a Type 3 font with FirstChar 65 and LastChar 70 whose text
                   also shows code 32 (no procedure): A a d0 square, B a d1 triangle, C
                   the square's procedure shared, no .notdef; the square fills with an
                   ExtGState of the font's Resources.
  pdfdoccopier_fontrebuild_fixtures.py --type3 FILE   prints facts of the Type 3 font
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


def type3(path):
    import pikepdf
    from pikepdf import Dictionary, Name, Array
    pdf = pikepdf.new()
    square = pdf.make_stream(b"600 0 d0\n/G1 gs 0 0 500 500 re f\n")
    triangle = pdf.make_stream(b"700 0 0 0 600 600 d1\n0 0 m 600 0 l 300 600 l f\n")
    gs = Dictionary(Type=Name.ExtGState, LW=2)
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=[0, 0, 700, 700], FontMatrix=[0.001, 0, 0, 0.001, 0, 0],
        CharProcs=Dictionary(A=square, B=triangle, C=square),
        Encoding=Dictionary(Type=Name.Encoding, Differences=[32, Name.space, 65, Name.A, Name.B, Name.C]),
        FirstChar=65, LastChar=70, Widths=[600, 700, 600, 0, 0, 0],
        Resources=Dictionary(ExtGState=Dictionary(G1=gs))))
    content = b"BT /T3 24 Tf 72 600 Td (AB CA) Tj ET\n"
    page = Dictionary(Type=Name.Page, MediaBox=[0, 0, 612, 792],
                      Resources=Dictionary(Font=Dictionary(T3=font)), Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(path)


def type3_facts(path):
    import pikepdf
    pdf = pikepdf.open(path)
    font = pdf.pages[0].Resources.Font.T3
    print("FirstChar=%d" % int(font.FirstChar))
    print("LastChar=%d" % int(font.LastChar))
    print("Widths=" + ",".join("%g" % float(w) for w in font.Widths))
    procs = font.CharProcs
    print("CharProcs=" + ",".join(sorted(str(k) for k in procs.keys())))
    print("notdef=%r" % procs["/.notdef"].read_bytes())
    print("sharedDistinct=%s" % (procs.A.objgen != procs.C.objgen))
    print("Resources=" + ",".join(sorted(str(k) for k in font.Resources.keys())))
    print("A=%r" % procs.A.read_bytes())
    print("B=%r" % procs.B.read_bytes())


if __name__ == "__main__":
    if sys.argv[1] == "--type3":
        type3_facts(sys.argv[2])
        sys.exit(0)
    standard(sys.argv[1] + "/standard.pdf")
    truetype(sys.argv[1] + "/truetype.pdf")
    type3(sys.argv[1] + "/type3.pdf")
