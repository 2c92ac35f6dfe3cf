#!/usr/bin/python3
"""Writes the documents the PDF/A conversion test of the C API converts: the file
converter's fixtures (rudadu/tests/pdfa/pdffileconverter_fixtures.py: plain.pdf, text.pdf,
tagged.pdf, inner_a{1,2,3}b.pdf, mixed.pdf, nest9.pdf, invoice.xml, transparent.pdf and the
rest), and besides them:

three.pdf       reportlab: three pages of Helvetica text
twofiles.pdf    pikepdf: one page whose EmbeddedFiles tree holds a.txt and b.txt
badinner.pdf    pikepdf: one page embedding text.pdf (a PDF that is not PDF/A) as inner.pdf
brokenxref.pdf  text.pdf with its startxref offset pointing nowhere (the reader rebuilds
                the cross-reference table)
note.txt        a small text file to associate

    /usr/bin/python3 pdfa_conversion_c_fixtures.py <folder>
"""
import os
import re
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE_FIXTURES = os.path.join(HERE, "..", "..", "..", "rudadu", "tests", "pdfa", "pdffileconverter_fixtures.py")


def one_page(pdf):
    page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]),
                      Contents=pdf.make_indirect(Stream(pdf, b"0 0 1 rg 10 10 100 100 re f\n")),
                      Resources=Dictionary())
    pdf.pages.append(pikepdf.Page(page))


def embedding(path, files):
    pdf = Pdf.new()
    one_page(pdf)
    names = []
    for name, data, subtype in sorted(files):
        s = Stream(pdf, data)
        s.Type = Name.EmbeddedFile
        if subtype:
            s.Subtype = Name("/" + subtype)
        s = pdf.make_indirect(s)
        spec = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                            EF=Dictionary(F=s, UF=s)))
        names += [String(name), spec]
    pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array(names)))
    pdf.save(path)


def three_pdf(path):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(path, pagesize=A4)
    for i in range(3):
        c.setFont("Helvetica", 14)
        c.drawString(72, 760, "Page %d of the conversion fixtures" % (i + 1))
        c.showPage()
    c.save()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    subprocess.run(["/usr/bin/python3", ENGINE_FIXTURES, out], check=True)
    three_pdf(os.path.join(out, "three.pdf"))
    embedding(os.path.join(out, "twofiles.pdf"), [("a.txt", b"alpha\n", "text/plain"),
                                                  ("b.txt", b"beta\n", "text/plain")])
    with open(os.path.join(out, "text.pdf"), "rb") as f:
        text = f.read()
    embedding(os.path.join(out, "badinner.pdf"), [("inner.pdf", text, "application/pdf")])
    broken = re.sub(rb"startxref\s+(\d+)", lambda m: b"startxref\n" + b"9" * len(m.group(1)), text)
    with open(os.path.join(out, "brokenxref.pdf"), "wb") as f:
        f.write(broken)
    with open(os.path.join(out, "note.txt"), "wb") as f:
        f.write(b"An associated note.\n")


if __name__ == "__main__":
    main()
