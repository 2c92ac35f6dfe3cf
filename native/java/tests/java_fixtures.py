#!/usr/bin/python3
"""Fixtures of the Java binding's tests: java_fixtures.py OUTDIR.

Documents with metadata at several time-zone offsets (reportlab, then pikepdf for the Info
dates), a page whose text is non-ASCII through its ToUnicode map (intl.pdf), an encrypted
and a linearized copy (pikepdf, qpdf), the signed documents of the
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


# What intl.pdf shows, code by code: accents, a ligature, the Euro sign, CJK and a
# character beyond the BMP (a surrogate pair in UTF-16).
INTL = "Gr\u00fc\u00dfe \ufb01ne \u20ac5 \u4e2d\u6587 \U0001f600"


def intl_doc(path):
    codes = {}
    for ch in INTL:
        if ch != " " and ch not in codes:
            codes[ch] = 0x41 + len(codes)
    cmap = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
            "/CMapName /Intl def /CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange",
            "%d beginbfchar" % (len(codes) + 1), "<20> <0020>"]
    for ch, code in codes.items():
        cmap.append("<%02X> <%s>" % (code, ch.encode("utf-16-be").hex().upper()))
    cmap += ["endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"]
    pdf = pikepdf.new()
    font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica,
                              ToUnicode=pdf.make_stream("\n".join(cmap).encode()))
    shown = bytes(0x20 if ch == " " else codes[ch] for ch in INTL)
    content = b"BT /F1 18 Tf 72 720 Td (" + shown + b") Tj ET"
    page = pdf.add_blank_page(page_size=(612, 792))
    page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
    page.Contents = pdf.make_stream(content)
    pdf.save(path)


def main(out):
    os.makedirs(out, exist_ok=True)
    meta = os.path.join(out, "meta.pdf")
    reportlab_doc(meta, 3, "Java Title \u00fc\u20ac")
    with_dates(meta, "D:20240102030405+05'30'", "D:20231231235959-02'00'", "Binding Producer")
    intl_doc(os.path.join(out, "intl.pdf"))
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
