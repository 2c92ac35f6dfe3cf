#!/usr/bin/env python3
"""Writes the seed corpus of capi_pdf2image_fuzz into corpus/capi_pdf2image_fuzz/. Each seed
is the six header bytes of the target (profile, action, options, colour space, background,
quality, mapping, resolution or size) and a PDF: the page-to-image C test's fixtures (text,
vector and image pages, a rotated and cropped page, odd sizes, transparency, annotations with
open and closed pop-ups, a portfolio with a placeholder cover, XFA, pages too large to
render), each with the settings that exercise it. Run with /usr/bin/python3 (reportlab,
pikepdf) from this folder; the seeds are committed beside it."""
import importlib.util
import os
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "capi_pdf2image_fuzz")
SCRIPT = os.path.join(HERE, "..", "..", "native", "c_api", "tests", "pdf2image", "pdf2image_c_fixtures.py")

FAX, ARCHIVE, VIEWING = 0, 1, 2
DOCUMENT, POPUPS, NOTEXT = 4, 8, 16


def seed(b0, page, b2, b3, x, y, data):
    return bytes([b0, page & 0xFF, b2, b3, x, y]) + data


def main():
    spec = importlib.util.spec_from_file_location("fixtures", SCRIPT)
    fixtures = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fixtures)
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        import sys
        sys.argv = ["fixtures", folder]
        fixtures.main()

        def read(name):
            with open(os.path.join(folder, name), "rb") as f:
                return f.read()
        seeds = {
            "fax-page": seed(FAX | (1 << 5), 1, 0, 0, 0, 0, read("narrow.pdf")),
            "fax-g4-document": seed(FAX | DOCUMENT | (6 << 5), 0, 0, 0, 0, 0, read("rotated.pdf")),
            "archive-lzw-cmyk": seed(ARCHIVE | (1 << 5), 1, 3 | (2 << 3), 0, 20, 20, read("transparency.pdf")),
            "archive-flate-document": seed(ARCHIVE | DOCUMENT | (2 << 5), 0, 4, 0, 12, 24, read("basic.pdf")),
            "archive-tiffjpeg-gray": seed(ARCHIVE, 2, 2 | (3 << 5), 0, 30, 30, read("basic.pdf")),
            "viewing-png-alpha": seed(VIEWING | POPUPS, 1, 1 | (2 << 3), 0, 36, 36, read("annots.pdf")),
            "viewing-png-notext": seed(VIEWING | NOTEXT, 1, 2 | (1 << 3), 0, 24, 24, read("odd.pdf")),
            "viewing-jpeg-size": seed(VIEWING | (1 << 5), 3, 4 | (7 << 5), 1, 200, 90, read("basic.pdf")),
            "viewing-jpeg-document": seed(VIEWING | DOCUMENT | (1 << 5), 0, 1, 0, 8, 8, read("wide.pdf")),
            "viewing-page-zero": seed(VIEWING, 0, 1, 0, 10, 10, read("basic.pdf")),
            "viewing-page-negative": seed(VIEWING, -3, 1, 0, 10, 10, read("basic.pdf")),
            "portfolio": seed(ARCHIVE | DOCUMENT, 0, 1, 0, 10, 10, read("portfolio.pdf")),
            "xfa": seed(VIEWING, 1, 1, 0, 10, 10, read("xfa.pdf")),
            "big-page": seed(VIEWING, 1, 1, 0, 63, 63, read("big.pdf")),
            "huge-page": seed(FAX, 1, 0, 0, 0, 0, read("huge.pdf")),
            "huge-size": seed(VIEWING, 1, 1, 1, 255, 255, read("huge.pdf")),
        }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
