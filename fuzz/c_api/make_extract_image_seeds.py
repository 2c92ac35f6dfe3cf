#!/usr/bin/env python3
"""Writes the seed corpus of capi_extract_image_fuzz into corpus/capi_extract_image_fuzz/.
Image seeds are a 0 byte and an image file (the image document tests' fixtures: JPEG with and
without resolution and with a turning Exif orientation, PNG, GIF, BMP, JPEG 2000, multi-page
and damaged TIFF); text seeds are a 1 byte, four control bytes and a two-page PDF made by
reportlab (document order, monospace with a line height, ranges, page 0, a failing stream).
Run with /usr/bin/python3 from this folder; the seeds are committed beside it."""
import io
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "capi_extract_image_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "native", "c_api", "tests", "document", "image_document_fixtures.py")


def pdf():
    from reportlab.pdfgen import canvas
    out = io.BytesIO()
    c = canvas.Canvas(out, pagesize=(300, 200), invariant=1, pageCompression=0)
    c.setFont("Helvetica", 12)
    c.drawString(20, 150, "First page, first line.")
    c.drawString(120, 120, "Second line further right")
    c.showPage()
    c.setFont("Times-Roman", 10)
    c.drawString(20, 150, "Second page")
    c.drawString(20, 130, "caf\u00e9 and na\u00efve")
    c.showPage()
    c.save()
    return out.getvalue()


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, FIXTURES, folder], check=True)
        for name in ["photo.jpg", "plain.jpg", "orient6.jpg", "image.png", "image.gif", "image.bmp", "image.jp2",
                     "three.tif", "nores.tif", "broken.tif"]:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            with open(os.path.join(OUT, "image-" + name.replace(".", "-")), "wb") as f:
                f.write(b"\x00" + data)
    document = pdf()
    controls = {
        "text-default": bytes([0, 0, 0, 0]),
        "text-order-range": bytes([1, 14, 2, 2]),
        "text-monospace-lineheight": bytes([2 | 8, 24, 0, 0]),
        "text-monospace-unset-width": bytes([2 | 4, 0, 1, 3]),
        "text-format7": bytes([3, 10, 0, 0]),
        "text-first-page-0": bytes([1, 0, 1, 0]),
        "text-first-after-last": bytes([1, 0, 3, 2]),
        "text-failing-stream": bytes([16 | 1, 14, 0, 0]),
    }
    for name, control in controls.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(b"\x01" + control + document)


if __name__ == "__main__":
    main()
