#!/usr/bin/python3
"""Fixtures of the page-to-image C test, made with reportlab and pikepdf into the folder
given: text, vector and image pages, a rotated page with a crop box, odd and large pages,
transparency, annotations with open and closed pop-ups, a portfolio with a placeholder
cover, an XFA document that needs rendering, a password-protected document and pages too
large to render. Usage: pdf2image_c_fixtures.py <folder>"""
import os
import sys

import pikepdf
from reportlab.lib.colors import Color
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas


def content_page(c, w, h, label):
    c.setFillColorRGB(0.1, 0.2, 0.6)
    c.setFont("Helvetica-Bold", 28)
    c.drawString(40, h - 80, label)
    c.setFont("Times-Roman", 14)
    for i in range(12):
        c.drawString(40, h - 130 - 22 * i, "Line %d of text, with some words to read." % (i + 1))
    c.setStrokeColorRGB(0.8, 0.1, 0.1)
    c.setLineWidth(4)
    c.rect(30, 30, w - 60, 120, stroke=1, fill=0)
    c.setFillColorRGB(0.1, 0.6, 0.2)
    c.circle(w / 2, 90, 40, stroke=0, fill=1)


def make_basic(path):
    w, h = 612, 792
    c = canvas.Canvas(path, pagesize=(w, h))
    content_page(c, w, h, "Text page")
    c.showPage()
    c.setFillColorRGB(0.9, 0.5, 0.1)
    for i in range(10):
        c.setFillColorRGB(i / 10.0, 0.3, 1 - i / 10.0)
        c.rect(50 + 40 * i, 200 + 20 * i, 120, 80, stroke=0, fill=1)
    c.setStrokeColorRGB(0, 0, 0)
    c.setLineWidth(2)
    c.bezier(50, 100, 200, 700, 400, 50, 560, 700)
    c.showPage()
    # An image page: a gradient drawn from raw RGB bytes.
    from PIL import Image
    img = Image.new("RGB", (128, 96))
    for y in range(96):
        for x in range(128):
            img.putpixel((x, y), (x * 2, y * 2, 128))
    c.drawImage(ImageReader(img), 56, 200, width=500, height=375)
    c.setFont("Helvetica", 18)
    c.setFillColorRGB(0, 0, 0)
    c.drawString(56, 620, "Image page")
    c.showPage()
    c.save()


def make_single(path, w, h, label):
    c = canvas.Canvas(path, pagesize=(w, h))
    content_page(c, w, h, label)
    c.showPage()
    c.save()


def make_rotated(path):
    make_single(path, 612, 792, "Rotated and cropped")
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        page = pdf.pages[0]
        page.obj.Rotate = 90
        page.obj.CropBox = pikepdf.Array([20, 40, 560, 700])
        pdf.save(path)


def make_transparency(path):
    w, h = 400, 300
    c = canvas.Canvas(path, pagesize=(w, h))
    c.setFillColor(Color(1, 0, 0, alpha=0.5))
    c.rect(40, 40, 200, 150, stroke=0, fill=1)
    c.setFillColor(Color(0, 0, 1, alpha=0.5))
    c.rect(140, 100, 200, 150, stroke=0, fill=1)
    c.showPage()
    c.save()


def make_annotations(path):
    make_single(path, 612, 792, "Annotations")
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        page = pdf.pages[0]
        annots = pikepdf.Array()
        for i, (x, is_open) in enumerate([(100, True), (350, False)]):
            text = pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text,
                Rect=pikepdf.Array([x, 600, x + 24, 624]),
                Contents=pikepdf.String("Note %d" % (i + 1)), Open=is_open, C=pikepdf.Array([1, 1, 0]),
                F=4))
            popup = pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Popup,
                Rect=pikepdf.Array([x, 400, x + 200, 560]), Open=is_open, Parent=text, F=4))
            text.Popup = popup
            annots.append(text)
            annots.append(popup)
        page.obj.Annots = annots
        pdf.save(path)


def make_portfolio(path):
    make_single(path, 612, 792, "Portfolio cover")
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        pdf.Root.Collection = pikepdf.Dictionary(View=pikepdf.Name.D)
        pdf.save(path)


def make_xfa(path):
    make_single(path, 612, 792, "XFA")
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        xfa = pdf.make_stream(b"<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"></xdp:xdp>")
        pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array(), XFA=xfa)
        pdf.Root.NeedsRendering = True
        pdf.save(path)


def make_password(src, path):
    with pikepdf.open(src) as pdf:
        pdf.save(path, encryption=pikepdf.Encryption(user="secret", owner="owner", R=6))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    make_basic(p("basic.pdf"))
    make_single(p("narrow.pdf"), 200, 300, "Narrow")
    make_single(p("odd.pdf"), 333.3, 517.7, "Odd size")
    make_single(p("wide.pdf"), 1224, 792, "Wide page")
    make_rotated(p("rotated.pdf"))
    make_transparency(p("transparency.pdf"))
    make_annotations(p("annots.pdf"))
    make_portfolio(p("portfolio.pdf"))
    make_xfa(p("xfa.pdf"))
    make_password(p("basic.pdf"), p("password.pdf"))
    make_single(p("big.pdf"), 14400, 14400, "Big")
    make_single(p("huge.pdf"), 1e9, 1e9, "Huge")


if __name__ == "__main__":
    main()
