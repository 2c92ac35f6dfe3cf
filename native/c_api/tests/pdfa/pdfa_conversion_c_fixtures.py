#!/usr/bin/python3
"""Writes the documents the PDF/A conversion test of the C API converts: the file
converter's fixtures (rudadu/tests/pdfaconv/pdffileconverter_fixtures.py: plain.pdf, text.pdf,
tagged.pdf, inner_a{1,2,3}b.pdf, mixed.pdf, nest9.pdf, invoice.xml, transparent.pdf and the
rest), and besides them:

Each document below carries the sRGB output intent of inner_a2b.pdf, so that its device
colours may stay:

plainoi.pdf     pikepdf: one page of vector drawing
titled.pdf      pikepdf: plainoi.pdf with the title "Input title" in its document information
taggedoi.pdf    pikepdf: tagged.pdf (a structure tree, MarkInfo Marked true)
threeoi.pdf     pikepdf: three pages of vector drawing
twofiles.pdf    pikepdf: plainoi.pdf whose EmbeddedFiles tree holds a.txt and b.txt
goodinner.pdf   pikepdf: plainoi.pdf embedding brokenxref.pdf (a PDF that claims no PDF/A
                conformance and whose cross-reference table is rebuilt, which a nested
                conversion makes conforming) as inner.pdf
badinner.pdf    pikepdf: plainoi.pdf embedding a PDF without pages (which no conversion
                can make conforming) as inner.pdf
signed.pdf      pikepdf: plainoi.pdf with a signed, visible signature field whose widget has
                an appearance (the signature value itself is not checked)
xfa.pdf         pikepdf: plainoi.pdf with an XFA form stream and NeedsRendering true
                (unrendered XFA fields, which the conversion refuses)
brokenxref.pdf  plainoi.pdf with its startxref offset pointing nowhere (the reader
                rebuilds the cross-reference table)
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
ENGINE_FIXTURES = os.path.join(HERE, "..", "..", "..", "..", "rudadu", "tests", "pdfaconv", "pdffileconverter_fixtures.py")


def with_intent(pdf, out):
    """Copies the output intents of inner_a2b.pdf into the document."""
    with pikepdf.open(os.path.join(out, "inner_a2b.pdf")) as src:
        intents = Array()
        for intent in src.Root.OutputIntents:
            if intent.is_indirect:
                intents.append(pdf.copy_foreign(intent))
                continue
            copy = Dictionary()
            for key, value in intent.items():
                copy[key] = pdf.copy_foreign(value) if key == "/DestOutputProfile" else value
            intents.append(copy)
        pdf.Root.OutputIntents = intents


def pages(out, path, n):
    pdf = Pdf.new()
    for _ in range(n):
        page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]),
                          Contents=pdf.make_indirect(Stream(pdf, b"0 0 1 rg 10 10 100 100 re f\n")),
                          Resources=Dictionary())
        pdf.pages.append(pikepdf.Page(page))
    with_intent(pdf, out)
    pdf.save(path)


def embedding(out, path, files):
    pdf = Pdf.open(os.path.join(out, "plainoi.pdf"))
    names = []
    for name, data, subtype in sorted(files):
        s = Stream(pdf, data)
        s.Type = Name.EmbeddedFile
        if subtype:
            s.Subtype = Name("/" + subtype)
        s = pdf.make_indirect(s)
        filespec = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                            EF=Dictionary(F=s, UF=s)))
        names += [String(name), filespec]
    pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array(names)))
    pdf.save(path)


def read(out, name):
    with open(os.path.join(out, name), "rb") as f:
        return f.read()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    subprocess.run(["/usr/bin/python3", ENGINE_FIXTURES, out], check=True)
    pages(out, os.path.join(out, "plainoi.pdf"), 1)
    pages(out, os.path.join(out, "threeoi.pdf"), 3)
    with pikepdf.open(os.path.join(out, "plainoi.pdf")) as pdf:
        pdf.docinfo["/Title"] = "Input title"
        pdf.save(os.path.join(out, "titled.pdf"))
    with pikepdf.open(os.path.join(out, "tagged.pdf")) as pdf:
        with_intent(pdf, out)
        pdf.save(os.path.join(out, "taggedoi.pdf"))
    embedding(out, os.path.join(out, "twofiles.pdf"), [("a.txt", b"alpha\n", "text/plain"),
                                                       ("b.txt", b"beta\n", "text/plain")])
    with pikepdf.open(os.path.join(out, "plainoi.pdf")) as pdf:
        sig = pdf.make_indirect(Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"),
                                           SubFilter=Name("/adbe.pkcs7.detached"), ByteRange=Array([0, 10, 20, 30]),
                                           Contents=String(b"\0" * 64), Name=String("Signer")))
        ap = Stream(pdf, b"0 0 1 rg 0 0 80 30 re f\n")
        ap.Type = Name.XObject
        ap.Subtype = Name.Form
        ap.BBox = Array([0, 0, 80, 30])
        widget = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Sig,
                                              T=String("Signature1"), V=sig, Rect=Array([20, 150, 100, 180]),
                                              F=4, P=pdf.pages[0].obj,
                                              AP=Dictionary(N=pdf.make_indirect(ap))))
        pdf.pages[0].obj.Annots = Array([widget])
        pdf.Root.AcroForm = Dictionary(Fields=Array([widget]), SigFlags=3)
        pdf.save(os.path.join(out, "signed.pdf"))
    with pikepdf.open(os.path.join(out, "plainoi.pdf")) as pdf:
        xfa = pdf.make_indirect(Stream(pdf, b'<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"/>'))
        pdf.Root.AcroForm = Dictionary(Fields=Array(), XFA=xfa)
        pdf.Root.NeedsRendering = True
        pdf.save(os.path.join(out, "xfa.pdf"))
    plain = read(out, "plainoi.pdf")
    broken = re.sub(rb"startxref\s+(\d+)", lambda m: b"startxref\n" + b"9" * len(m.group(1)), plain)
    with open(os.path.join(out, "brokenxref.pdf"), "wb") as f:
        f.write(broken)
    embedding(out, os.path.join(out, "goodinner.pdf"), [("inner.pdf", broken, "application/pdf")])
    empty = Pdf.new()
    empty.save(os.path.join(out, "nopages.pdf"))
    embedding(out, os.path.join(out, "badinner.pdf"), [("inner.pdf", read(out, "nopages.pdf"), "application/pdf")])
    with open(os.path.join(out, "note.txt"), "wb") as f:
        f.write(b"An associated note.\n")


if __name__ == "__main__":
    main()
