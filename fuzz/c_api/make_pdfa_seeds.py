#!/usr/bin/env python3
"""Writes the seed corpus of capi_pdfa_fuzz into corpus/capi_pdfa_fuzz/: the two header
bytes of the target and a small document: a reportlab page, its PDF/A-2b form by gs, a
PDF/A-2b file embedding a PDF that embeds another, one embedding a text file, a chain three
deep, and a signed field. Run with /usr/bin/python3 (reportlab, pikepdf) from this folder;
the seeds are committed beside it."""
import os
import subprocess
import tempfile

import pikepdf
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))


def page(path, text):
    c = canvas.Canvas(path, pagesize=(200, 200))
    c.setFont("Helvetica", 12)
    c.drawString(20, 170, text)
    c.showPage()
    c.save()


def attach(src, dst, name, data, mime):
    with pikepdf.open(src) as pdf:
        pdf.attachments[name] = pikepdf.AttachedFileSpec(pdf, data, mime_type=mime, filename=name)
        pdf.save(dst)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    out = os.path.join(HERE, "corpus", "capi_pdfa_fuzz")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        t = lambda n: os.path.join(tmp, n)
        page(t("plain.pdf"), "Seed")
        subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                        "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-o", t("pdfa.pdf"), t("plain.pdf")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        page(t("b.pdf"), "b")
        page(t("a0.pdf"), "a")
        attach(t("a0.pdf"), t("a.pdf"), "b.pdf", read(t("b.pdf")), "application/pdf")
        attach(t("pdfa.pdf"), t("embedded.pdf"), "a.pdf", read(t("a.pdf")), "application/pdf")
        attach(t("pdfa.pdf"), t("text.pdf"), "notes.txt", b"text\n", "text/plain")
        attach(t("pdfa.pdf"), t("deep.pdf"), "embedded.pdf", read(t("embedded.pdf")), "application/pdf")
        with pikepdf.open(t("plain.pdf")) as pdf:
            sig = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"),
                                                       ByteRange=[0, 1, 2, 3], Contents=pikepdf.String(b"\0" * 8)))
            widget = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                                          FT=pikepdf.Name.Sig, T=pikepdf.String("S"), V=sig,
                                                          Rect=[0, 0, 0, 0], P=pdf.pages[0].obj))
            pdf.pages[0].obj["/Annots"] = pikepdf.Array([widget])
            pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array([widget]), SigFlags=3)
            pdf.save(t("signed.pdf"))
        seeds = [
            ("plain-2b", bytes([0x33, 0x03]), "plain.pdf"),
            ("plain-claimed", bytes([0x70, 0x00]), "plain.pdf"),
            ("pdfa-none", bytes([0x00, 0x06]), "pdfa.pdf"),
            ("pdfa-lax-1b", bytes([0x91, 0x01]), "pdfa.pdf"),
            ("embedded", bytes([0x33, 0x03]), "embedded.pdf"),
            ("text", bytes([0x23, 0x03]), "text.pdf"),
            ("deep", bytes([0x13, 0x04]), "deep.pdf"),
            ("signed", bytes([0x36, 0x0A]), "signed.pdf"),
            ("out-of-range", bytes([0x3C, 0x0F]), "plain.pdf"),
            ("convert-events", bytes([0x33, 0x53]), "pdfa.pdf"),
            ("convert-u", bytes([0x03, 0x63]), "embedded.pdf"),
            ("convert-3a", bytes([0x33, 0xB6]), "text.pdf"),
        ]
        for name, header, source in seeds:
            with open(os.path.join(out, name), "wb") as f:
                f.write(header + read(t(source)))


if __name__ == "__main__":
    main()
