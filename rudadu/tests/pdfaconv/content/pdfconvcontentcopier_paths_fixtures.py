#!/usr/bin/python3
"""Fixtures of the painting and transparency tests of the content rewriter.

usage: pdfconvcontentcopier_paths_fixtures.py FOLDER

Writes into FOLDER:
  alpha.pdf    reportlab: opaque and half-transparent fills and strokes in several
               colours, a clipped area, a transparent stroke along one axis, text;
  groups.pdf   pikepdf: a transparency group form painted at fill alpha 0.5 and under
               Multiply, a form drawing itself, inline images (LZW-free, AHx, gray).
"""
import sys

from reportlab.lib.colors import Color
from reportlab.pdfgen import canvas
import pikepdf


def alpha(path):
    c = canvas.Canvas(path, pagesize=(300, 300))
    c.setFillColor(Color(0.1, 0.2, 0.8))
    c.rect(20, 20, 120, 120, stroke=0, fill=1)
    c.setFillColor(Color(0.9, 0.1, 0.1, alpha=0.5))
    c.rect(80, 80, 150, 100, stroke=0, fill=1)
    c.setFillColor(Color(0.1, 0.7, 0.2, alpha=0.4))
    c.circle(200, 220, 50, stroke=0, fill=1)
    c.setStrokeColor(Color(0, 0, 0, alpha=0.5))
    c.setLineWidth(6)
    c.line(20, 270, 280, 270)
    c.setStrokeColor(Color(0.5, 0.2, 0.0))
    c.setLineWidth(3)
    c.line(20, 200, 120, 250)
    c.saveState()
    p = c.beginPath()
    p.rect(160, 20, 100, 60)
    c.clipPath(p, stroke=0, fill=0)
    c.setFillColor(Color(0.8, 0.6, 0.0, alpha=0.6))
    c.circle(210, 50, 60, stroke=0, fill=1)
    c.restoreState()
    c.setFillColor(Color(0, 0, 0))
    c.setFont("Helvetica", 14)
    c.drawString(30, 160, "Shapes")
    c.showPage()
    c.save()


def groups(path):
    pdf = pikepdf.new()
    form = pdf.make_stream(b"0.9 0.1 0.1 rg 10 10 80 80 re f 0.1 0.1 0.9 rg 40 40 80 80 re f")
    form.Type = pikepdf.Name.XObject
    form.Subtype = pikepdf.Name.Form
    form.BBox = [0, 0, 130, 130]
    form.Group = pikepdf.Dictionary(S=pikepdf.Name.Transparency)
    selfish = pdf.make_stream(b"0 0.5 0 rg 0 0 20 20 re f /Me Do")
    selfish.Type = pikepdf.Name.XObject
    selfish.Subtype = pikepdf.Name.Form
    selfish.BBox = [0, 0, 30, 30]
    selfish.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Me=selfish))
    gstates = pikepdf.Dictionary(
        Half=pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, ca=0.5),
        Mul=pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, BM=pikepdf.Name.Multiply),
        Opaque=pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, ca=1.0, BM=pikepdf.Name.Normal))
    content = (b"q /Half gs 1 0 0 1 20 150 cm /G Do Q "
               b"q /Mul gs 1 0 0 1 150 150 cm /G Do Q "
               b"q 1 0 0 1 20 20 cm /S Do Q "
               b"q 60 0 0 60 100 20 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 20C0> EI Q "
               b"q 60 0 0 60 200 20 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\xff\x00\x00\x00\xff"
               b"\xff\xff\x00 EI Q\n")
    page = pikepdf.Dictionary(
        Type=pikepdf.Name.Page, MediaBox=[0, 0, 300, 300],
        Resources=pikepdf.Dictionary(XObject=pikepdf.Dictionary(G=form, S=selfish), ExtGState=gstates),
        Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(path)


def main():
    folder = sys.argv[1]
    alpha(folder + "/alpha.pdf")
    groups(folder + "/groups.pdf")


if __name__ == "__main__":
    main()
