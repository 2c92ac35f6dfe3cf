#!/usr/bin/python3
"""Inputs of appearance_draw_bench: appearance_draw_bench_fixtures.py OUTDIR.

OUTDIR receives signer.p12 (password "secret", a self-signed RSA-2048 certificate), page.pdf
(one US Letter page with a line of text), logo.png (600 x 200 RGB with a gradient and some
noise, as a scanned signature or logo is) and logo.pdf (that image as the one page of a PDF,
600 x 200 points, for qpdf --overlay), and the same image as logo.jpg (quality 90) with its page
logo-jpg.pdf, whose image is the JPEG's own bytes.
"""
import os
import random
import subprocess
import sys

import pikepdf
from PIL import Image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("key.pem"),
                    "-out", p("cert.pem"), "-days", "3650", "-subj", "/CN=Vorlex Bench Signer"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", p("key.pem"), "-in", p("cert.pem"), "-name", "signer",
                    "-passout", "pass:secret", "-out", p("signer.p12")], check=True, capture_output=True)

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    page.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (A page to sign) Tj ET")
    page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)))
    pdf.save(p("page.pdf"))

    rng = random.Random(7)
    image = Image.new("RGB", (600, 200))
    pixels = image.load()
    for y in range(200):
        for x in range(600):
            n = rng.randint(-12, 12)
            pixels[x, y] = (max(0, min(255, x * 255 // 600 + n)), max(0, min(255, y + n)), 128)
    image.save(p("logo.png"))
    image.save(p("logo.pdf"), resolution=72.0)
    image.save(p("logo.jpg"), quality=90)
    # The JPEG's own bytes as the page's image (PIL would encode it again).
    jpeg = pikepdf.new()
    jpeg.add_blank_page(page_size=(600, 200))
    picture = jpeg.make_stream(open(p("logo.jpg"), "rb").read(), Type=pikepdf.Name.XObject,
                               Subtype=pikepdf.Name.Image, Width=600, Height=200,
                               ColorSpace=pikepdf.Name.DeviceRGB, BitsPerComponent=8, Filter=pikepdf.Name.DCTDecode)
    jpeg.pages[0].obj.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=picture))
    jpeg.pages[0].obj.Contents = jpeg.make_stream(b"q 600 0 0 200 0 0 cm /Im0 Do Q")
    jpeg.save(p("logo-jpg.pdf"))


if __name__ == "__main__":
    main()
