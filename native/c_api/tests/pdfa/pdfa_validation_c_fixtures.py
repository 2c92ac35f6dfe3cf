#!/usr/bin/python3
"""Fixtures of the PDF/A validation C test, made into the folder given: a reportlab page
without any claim, its PDF/A-1b, -2b and -3b forms written by gs -dPDFA=1, 2 and 3, the same claiming PDF/A-2u
and PDF/A-1b (pikepdf), a tagged one, a PDF/A-2b file embedding a.pdf which embeds b.pdf, a
chain of PDF files embedded nine deep, a PDF/A-2b file with an embedded text file, and a
file with a signed signature field.
Usage: pdfa_validation_c_fixtures.py <folder>"""
import os
import subprocess
import sys

import pikepdf
from reportlab.pdfgen import canvas


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def page(path, text, pages=1):
    c = canvas.Canvas(path, pagesize=(595, 842))
    for i in range(pages):
        c.setFont("Helvetica", 14)
        c.drawString(72, 760, "%s %d" % (text, i + 1))
        c.rect(72, 600, 200, 100, stroke=1, fill=0)
        c.showPage()
    c.save()


def claim(src, dst, part, conformance):
    with pikepdf.open(src) as pdf:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["pdfaid:part"] = str(part)
            meta["pdfaid:conformance"] = conformance
        pdf.save(dst)


def attach(src, dst, files):
    with pikepdf.open(src) as pdf:
        for name, data, mime in files:
            spec = pikepdf.AttachedFileSpec(pdf, data, mime_type=mime, filename=name)
            pdf.attachments[name] = spec
        pdf.save(dst)


def pdfa2(src, dst, part=2):
    run("gs", "-q", "-dBATCH", "-dNOPAUSE", "-dNOSAFER", "-dPDFA=%d" % part, "-dPDFACompatibilityPolicy=1",
        "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-o", dst, src)


def main():
    os.chdir(sys.argv[1])
    page("plain.pdf", "Plain page")
    pdfa2("plain.pdf", "pdfa2b.pdf")
    pdfa2("plain.pdf", "gs_pdfa1.pdf", 1)
    pdfa2("plain.pdf", "gs_pdfa3.pdf", 3)
    claim("pdfa2b.pdf", "pdfa2u.pdf", 2, "U")
    claim("pdfa2b.pdf", "pdfa1b.pdf", 1, "B")

    # b.pdf inside a.pdf inside a PDF/A-2b file.
    page("b_src.pdf", "Inner b")
    page("a_src.pdf", "Middle a")
    with open("b_src.pdf", "rb") as f:
        b = f.read()
    attach("a_src.pdf", "a.pdf", [("b.pdf", b, "application/pdf")])
    with open("a.pdf", "rb") as f:
        a = f.read()
    attach("pdfa2b.pdf", "embedded.pdf", [("a.pdf", a, "application/pdf")])
    attach("pdfa2b.pdf", "textfile.pdf", [("notes.txt", b"just text\n", "text/plain")])

    # n9.pdf embeds n8.pdf ... embeds n0.pdf; deep.pdf, a PDF/A-2b file, embeds n9.pdf.
    page("n0.pdf", "Level 0")
    for i in range(1, 10):
        page("tmp.pdf", "Level %d" % i)
        with open("n%d.pdf" % (i - 1), "rb") as f:
            inner = f.read()
        attach("tmp.pdf", "n%d.pdf" % i, [("n%d.pdf" % (i - 1), inner, "application/pdf")])
    with open("n9.pdf", "rb") as f:
        attach("pdfa2b.pdf", "deep.pdf", [("n9.pdf", f.read(), "application/pdf")])
    os.remove("tmp.pdf")

    # A signed signature field (the signature value is not checked by the analysis).
    with pikepdf.open("pdfa2b.pdf") as pdf:
        sig = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"),
            SubFilter=pikepdf.Name("/adbe.pkcs7.detached"), ByteRange=[0, 10, 20, 30],
            Contents=pikepdf.String(b"\0" * 64)))
        widget = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Sig,
            T=pikepdf.String("Signature1"), V=sig, Rect=[0, 0, 0, 0], F=132, P=pdf.pages[0].obj))
        pdf.pages[0].obj["/Annots"] = pikepdf.Array([widget])
        pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array([widget]), SigFlags=3)
        pdf.save("signed.pdf")

    # Tagged: one paragraph element over the marked text of the page, with its parent tree.
    with pikepdf.open("plain.pdf") as pdf:
        pg = pdf.pages[0]
        pg.obj.Contents = pdf.make_stream(
            b"/P <</MCID 0>> BDC BT /F1 14 Tf 72 760 Td (Tagged text) Tj ET EMC")
        font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                    BaseFont=pikepdf.Name.Helvetica,
                                                    Encoding=pikepdf.Name.WinAnsiEncoding))
        pg.obj.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
        pg.obj.StructParents = 0
        root = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot))
        doc = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Document, P=root))
        para = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.P, P=doc,
                                                    Pg=pg.obj, K=0))
        doc.K = pikepdf.Array([para])
        root.K = doc
        root.ParentTree = pdf.make_indirect(pikepdf.Dictionary(Nums=pikepdf.Array([0, pikepdf.Array([para])])))
        root.ParentTreeNextKey = 1
        pdf.Root.StructTreeRoot = root
        pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)
        pdf.Root.Lang = pikepdf.String("en")
        pdf.save("tagged.pdf")

    # The PDF/A-2b file with an EMC too many: a marked-content stack underflow.
    with pikepdf.open("pdfa2b.pdf") as pdf:
        pg = pdf.pages[0]
        pg.contents_add(pdf.make_stream(b"EMC"), prepend=False)
        pdf.save("underflow.pdf")

    # Many pages for the finding count.
    page("pages40.pdf", "Page", 40)


if __name__ == "__main__":
    main()
