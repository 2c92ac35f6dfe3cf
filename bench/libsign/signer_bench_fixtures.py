#!/usr/bin/python3
"""Inputs of signer_bench: signer_bench_fixtures.py OUTDIR. Makes the test keys and NSS
database (as native/c_api/tests/sign/pdfsign_fixtures.py does), a document of about 100 MB (pages
with large uncompressed images) signed once by pdfsig as big-signed.pdf, and a 1,000-page
text document pages1000.pdf."""
import os
import subprocess
import sys

import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "native", "c_api", "tests", "sign"))
import pdfsign_fixtures  # noqa: E402


def big(path, megabytes=100):
    pdf = pikepdf.new()
    block = os.urandom(1 << 20)
    for i in range(megabytes // 4):
        pdf.add_blank_page(page_size=(612, 792))
        page = pdf.pages[i].obj
        image = pdf.make_stream(block * 4, Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Image, Width=1024,
                                Height=1024, ColorSpace=pikepdf.Name.DeviceRGB, BitsPerComponent=8)
        page.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=image))
        page.Contents = pdf.make_stream(b"q 500 0 0 500 50 150 cm /Im0 Do Q")
    pdf.save(path, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def pages(path, count=1000):
    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    for i in range(count):
        pdf.add_blank_page(page_size=(612, 792))
        page = pdf.pages[i].obj
        text = b"".join(b"BT /F1 10 Tf 50 %d Td (Page %d line %d of the benchmark document) Tj ET\n" % (750 - 14 * j, i + 1, j)
                        for j in range(50))
        page.Contents = pdf.make_stream(text)
        page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
    pdf.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    if not os.path.exists(p("signer.p12")):
        pdfsign_fixtures.make_keys(out)
    big(p("big.pdf"))
    subprocess.run(["pdfsig", "-add-signature", "-nssdir", "sql:" + p("nss"), "-nick", "signer",
                    "-new-signature-field-name", "First", p("big.pdf"), p("big-signed.pdf")], check=True)
    pages(p("pages1000.pdf"))


if __name__ == "__main__":
    main()
