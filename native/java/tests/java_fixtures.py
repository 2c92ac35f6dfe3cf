#!/usr/bin/python3
"""Fixtures of the Java binding's tests: java_fixtures.py OUTDIR.

Documents with metadata at several time-zone offsets (reportlab, then pikepdf for the Info
dates), an encrypted and a linearized copy (pikepdf, qpdf), the signed documents of the
signature field tests (sig/), and images made by ImageMagick: a PNG at 150 dpi, a JPEG
without a resolution and a TIFF of two pages; a document with an embedded PDF file.
"""
import os
import subprocess
import sys

import pikepdf
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
SIGNED = os.path.join(HERE, "..", "..", "..", "rudadu", "tests", "signature", "pdfsignaturefield_fixtures.py")


def reportlab_doc(path, pages, title=None):
    c = canvas.Canvas(path)
    if title:
        c.setTitle(title)
        c.setAuthor("Ada Lovelace")
        c.setSubject("Binding tests")
        c.setKeywords("java, jni")
        c.setCreator("reportlab canvas")
    for i in range(pages):
        c.drawString(72, 720, "Page %d" % (i + 1))
        c.showPage()
    c.save()


def with_dates(path, creation, modification, producer=None):
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        info = pdf.docinfo
        if creation is None:
            if "/CreationDate" in info:
                del info["/CreationDate"]
        else:
            info["/CreationDate"] = creation
        if modification is None:
            if "/ModDate" in info:
                del info["/ModDate"]
        else:
            info["/ModDate"] = modification
        if producer:
            info["/Producer"] = producer
        pdf.save(path)


def main(out):
    os.makedirs(out, exist_ok=True)
    meta = os.path.join(out, "meta.pdf")
    reportlab_doc(meta, 3, "Java Title \u00fc\u20ac")
    with_dates(meta, "D:20240102030405+05'30'", "D:20231231235959-02'00'", "Binding Producer")
    utc = os.path.join(out, "utc.pdf")
    reportlab_doc(utc, 1, "UTC")
    with_dates(utc, "D:20200101000000Z", None)
    bare = os.path.join(out, "bare.pdf")
    reportlab_doc(bare, 2)
    with_dates(bare, None, None)
    with pikepdf.open(meta) as pdf:
        pdf.save(os.path.join(out, "enc.pdf"), encryption=pikepdf.Encryption(user="user", owner="owner", R=6))
    subprocess.run(["qpdf", "--linearize", meta, os.path.join(out, "lin.pdf")], check=True)
    subprocess.run([sys.executable, SIGNED, os.path.join(out, "sig")], check=True, capture_output=True)
    sig = os.path.join(out, "sig")
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", os.path.join(sig, "signer.key"), "-in",
                    os.path.join(sig, "signer.crt"), "-out", os.path.join(sig, "signer.p12"), "-passout",
                    "pass:secret"], check=True, capture_output=True)
    subprocess.run(["convert", "-size", "120x80", "xc:red", "-units", "PixelsPerInch", "-density", "150",
                    os.path.join(out, "img.png")], check=True)
    subprocess.run(["convert", "-size", "40x30", "xc:blue", "-strip", os.path.join(out, "img.jpg")], check=True)
    subprocess.run(["convert", "-size", "64x32", "xc:blue", "-size", "30x20", "xc:green", "-units",
                    "PixelsPerInch", "-density", "72", os.path.join(out, "multi.tif")], check=True)
    # A document that embeds another PDF (converted with it, its events under its data part).
    with pikepdf.open(meta) as pdf:
        with open(bare, "rb") as f:
            attached = pikepdf.AttachedFileSpec(pdf, f.read(), mime_type="application/pdf")
        pdf.attachments["inner.pdf"] = attached
        pdf.save(os.path.join(out, "attach.pdf"))


if __name__ == "__main__":
    main(sys.argv[1])
