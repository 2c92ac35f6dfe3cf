#!/usr/bin/python3
"""Writes the documents the PDF/A converter's run tests convert:

text.pdf          reportlab: three pages of text and vector drawing
image.pdf         img2pdf: one page with an RGB image
claim2a.pdf       pikepdf: one page, XMP claiming PDF/A-2a
claim1b.pdf       pikepdf: one page, XMP claiming PDF/A-1b
signed.pdf        pikepdf: a signed signature field with a visible widget on page 2
signed_hidden.pdf pikepdf: the same with a widget of zero size
nopages.pdf       pikepdf: a page tree without pages
xfa.pdf           pikepdf: NeedsRendering true and an XFA stream in AcroForm
brokenxref.pdf    text.pdf with a startxref offset that points nowhere
numbers.pdf       pikepdf: reals, integers and strings beyond the PDF/A-1 limits
deep_q.pdf        pikepdf: content that nests 40 saves of the graphics state
form.pdf          pikepdf: a text field with a widget kid, a merged check box field and widget,
                  and a widget on the page whose field is not in the form
gs_a2.pdf         ghostscript's PDF/A-2 output of text.pdf (when gs is installed)

    /usr/bin/python3 pdfa_converter_fixtures.py <folder>
"""
import io
import os
import re
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String


def text_pdf(path, pages=3):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(path, pagesize=A4)
    for n in range(pages):
        c.setFont("Helvetica", 14)
        c.drawString(72, 760, "Page %d of the converter fixture" % (n + 1))
        c.setFont("Times-Roman", 11)
        for line in range(20):
            c.drawString(72, 730 - 14 * line, "Line %d: The quick brown fox jumps over the lazy dog." % line)
        c.setStrokeColorRGB(0.2, 0.3, 0.8)
        c.setFillColorRGB(0.9, 0.5, 0.1)
        c.rect(72, 200, 200, 120, stroke=1, fill=1)
        c.circle(400, 260, 60, stroke=1, fill=0)
        c.line(72, 150, 500, 150)
        c.showPage()
    c.save()


def image_pdf(path):
    import img2pdf
    from PIL import Image

    img = Image.new("RGB", (64, 48))
    for x in range(64):
        for y in range(48):
            img.putpixel((x, y), (x * 4, y * 5, 128))
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    with open(path, "wb") as f:
        f.write(img2pdf.convert(buf.getvalue()))


def one_page(pdf, content=b"0 0 1 rg 10 10 100 100 re f\n"):
    page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]),
                      Contents=pdf.make_indirect(Stream(pdf, content)), Resources=Dictionary())
    pdf.pages.append(pikepdf.Page(page))


def claim_pdf(path, part, conformance):
    pdf = Pdf.new()
    one_page(pdf)
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = str(part)
        meta["pdfaid:conformance"] = conformance
    pdf.save(path)


def signed_pdf(path, visible):
    pdf = Pdf.new()
    one_page(pdf)
    one_page(pdf)
    page = pdf.pages[1]
    sig = pdf.make_indirect(Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"),
                                       SubFilter=Name("/adbe.pkcs7.detached"),
                                       ByteRange=Array([0, 0, 0, 0]), Contents=String(b"\x00" * 64),
                                       Name=String("Test Signer")))
    rect = [20, 20, 120, 60] if visible else [0, 0, 0, 0]
    widget = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Sig, T=String("Sig1"),
                                          V=sig, Rect=Array(rect), F=4, P=page.obj))
    page.obj.Annots = Array([widget])
    pdf.Root.AcroForm = Dictionary(Fields=Array([widget]), SigFlags=3)
    pdf.save(path)


def nopages_pdf(path):
    pdf = Pdf.new()
    pdf.save(path)


def xfa_pdf(path):
    pdf = Pdf.new()
    one_page(pdf)
    xfa = pdf.make_indirect(Stream(pdf, b"<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"></xdp:xdp>"))
    pdf.Root.AcroForm = Dictionary(Fields=Array([]), XFA=xfa)
    pdf.Root.NeedsRendering = True
    pdf.save(path)


def numbers_pdf(path):
    pdf = Pdf.new()
    one_page(pdf)
    pdf.Root.Limits = Dictionary(Big=40000.7, Small=-40000.7, Huge=5e9, Edge=32767.0, Int=3000000000,
                                 Long=String(b"x" * 40000))
    pdf.save(path)


def form_pdf(path):
    pdf = Pdf.new()
    one_page(pdf)
    page = pdf.pages[0].obj

    def appearance():
        return pdf.make_indirect(Stream(pdf, b"0 0 1 rg 0 0 80 20 re f\n", Type=Name.XObject, Subtype=Name.Form,
                                        BBox=Array([0, 0, 80, 20]), Resources=Dictionary()))

    field = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("name"), V=String("value")))
    kid = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([10, 150, 90, 170]), F=4,
                                       Parent=field, P=page, AP=Dictionary(N=appearance())))
    field.Kids = Array([kid])
    check = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, T=String("check"),
                                         Rect=Array([10, 120, 30, 140]), F=4, P=page, AP=Dictionary(N=appearance())))
    orphan = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("orphan"),
                                          Rect=Array([10, 90, 90, 110]), F=4, P=page, AP=Dictionary(N=appearance())))
    page.Annots = Array([kid, check, orphan])
    pdf.Root.AcroForm = Dictionary(Fields=Array([field, check]))
    pdf.save(path)


def broken_xref(source, path):
    with open(source, "rb") as f:
        data = f.read()
    data = re.sub(rb"startxref\s+\d+", b"startxref\n999999", data)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    text_pdf(os.path.join(out, "text.pdf"))
    image_pdf(os.path.join(out, "image.pdf"))
    claim_pdf(os.path.join(out, "claim2a.pdf"), 2, "A")
    claim_pdf(os.path.join(out, "claim1b.pdf"), 1, "B")
    signed_pdf(os.path.join(out, "signed.pdf"), True)
    signed_pdf(os.path.join(out, "signed_hidden.pdf"), False)
    nopages_pdf(os.path.join(out, "nopages.pdf"))
    xfa_pdf(os.path.join(out, "xfa.pdf"))
    numbers_pdf(os.path.join(out, "numbers.pdf"))
    form_pdf(os.path.join(out, "form.pdf"))
    deep = Pdf.new()
    one_page(deep, b"q " * 40 + b"0 0 1 rg 10 10 100 100 re f " + b"Q " * 40 + b"\n")
    deep.save(os.path.join(out, "deep_q.pdf"))
    broken_xref(os.path.join(out, "text.pdf"), os.path.join(out, "brokenxref.pdf"))
    if subprocess.call(["sh", "-c", "command -v gs >/dev/null"]) == 0:
        subprocess.call(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                         "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + os.path.join(out, "gs_a2.pdf"), os.path.join(out, "text.pdf")],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
