#!/usr/bin/python3
"""Inputs of sign_capi_bench: sign_capi_bench_fixtures.py OUTDIR [COUNT]. Makes the test keys
and NSS database (RSA-2048, as native/c_api/tests/sign/pdfsign_fixtures.py does: signer.p12 with
the password "secret", nss/ with the signer as "signer") and COUNT (default 100) one-page
documents in-000.pdf, in-001.pdf, ..., each with a line of text of its own."""
import os
import sys

import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "native", "c_api", "tests", "sign"))
import pdfsign_fixtures  # noqa: E402


def one_page(path, n):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    page.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Document %d) Tj ET" % n)
    page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)))
    pdf.save(path, min_version="1.4", object_stream_mode=pikepdf.ObjectStreamMode.disable)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    os.makedirs(out, exist_ok=True)
    pdfsign_fixtures.make_keys(out)
    for i in range(count):
        one_page(os.path.join(out, "in-%03d.pdf" % i), i)


if __name__ == "__main__":
    main()
