#!/usr/bin/env python3
"""Writes the seed corpus of capi_obfuscate_fuzz into corpus/capi_obfuscate_fuzz/. Each seed
is a flags byte (the four profile switches, encryption and its permissions), a byte with
the user password's length, the password and a PDF: the obfuscation tests' fixtures
(text in an embedded simple, composite and Type 3 font, direct fonts, ActualText, links, embedded
files, a portfolio, invisible text over a scan, a visibly signed page, XFA), each with the
switches that exercise it, plain and encrypted. Run with /usr/bin/python3 (pikepdf,
reportlab, img2pdf, openssl) from this folder; the seeds are committed beside it."""
import importlib.util
import os
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "capi_obfuscate_fuzz")
SCRIPT = os.path.join(HERE, "..", "..", "native", "c_api", "tests", "obfuscation", "obfuscation_fixtures.py")

URI, TEXT, FILES, SIGNATURES, ENCRYPT = 1, 2, 4, 8, 16


def seed(flags, password, data):
    password = password.encode("latin-1")
    return bytes([flags, len(password)]) + password + data


def main():
    spec = importlib.util.spec_from_file_location("fixtures", SCRIPT)
    fixtures = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fixtures)
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        fixtures.main(folder)

        def read(name):
            with open(os.path.join(folder, name), "rb") as f:
                return f.read()
        seeds = {
            "copy": seed(0, "", read("type3.pdf")),
            "text-type3": seed(TEXT, "", read("type3.pdf")),
            "text-type3-encrypted": seed(TEXT | ENCRYPT | (3 << 5), "user", read("type3.pdf")),
            "text-truetype": seed(TEXT, "", read("a2b.pdf")),
            "text-composite": seed(TEXT, "", read("cid.pdf")),
            "text-level-a": seed(TEXT | ENCRYPT, "", read("a2a.pdf")),
            "text-not-embedded": seed(TEXT, "", read("helvetica.pdf")),
            "text-not-pdfa": seed(TEXT, "", read("plain.pdf")),
            "direct-fonts": seed(TEXT, "", read("direct.pdf")),
            "actualtext": seed(TEXT, "", read("actualtext.pdf")),
            "links": seed(URI, "", read("links.pdf")),
            "files": seed(FILES, "", read("files.pdf")),
            "portfolio": seed(FILES, "", read("portfolio.pdf")),
            "portfolio-kept": seed(ENCRYPT | (1 << 5), "pw", read("portfolio.pdf")),
            "scan": seed(TEXT | URI | FILES, "", read("scan.pdf")),
            "signed-stamp": seed(0, "", read("signed.pdf")),
            "signed-removed": seed(SIGNATURES | ENCRYPT, "sixteen-letters!", read("signed.pdf")),
            "xfa": seed(0, "", read("xfa.pdf")),
        }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
