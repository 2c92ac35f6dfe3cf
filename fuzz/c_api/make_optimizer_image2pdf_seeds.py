#!/usr/bin/env python3
"""Writes the seed corpora of capi_optimizer_fuzz and capi_image2pdf_fuzz into
corpus/capi_optimizer_fuzz/ and corpus/capi_image2pdf_fuzz/. Optimizer seeds are the five
header bytes of the target and a small reportlab and pikepdf document (a photo, thumbnails,
structure, threads, a PDF/A claim), one per profile and option set; image seeds are the
eight header bytes and an image made with ImageMagick, exiftool and opj_compress (JPEG,
progressive and CMYK JPEG, an Exif orientation, JPEG 2000, PNG of several kinds, G4 and LZW
TIFF). Run with /usr/bin/python3 (reportlab, pikepdf, PIL) from this folder; the seeds are
committed beside it."""
import os
import subprocess
import sys
import tempfile

import pikepdf
from PIL import Image
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def small_pdf(path, pdfa=False):
    c = canvas.Canvas(path, pagesize=(200, 200))
    c.setFont("Helvetica", 12)
    c.drawString(20, 170, "Seed")
    img = Image.new("RGB", (60, 40))
    for y in range(40):
        for x in range(60):
            img.putpixel((x, y), (x * 4, y * 6, 100))
    c.drawImage(ImageReader(img), 20, 20, width=30, height=20)
    c.showPage()
    c.save()
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        thumb = pikepdf.Stream(pdf, b"\x40" * 12)
        thumb.Width, thumb.Height, thumb.BitsPerComponent = 2, 2, 8
        thumb.ColorSpace = pikepdf.Name.DeviceRGB
        pdf.pages[0].obj.Thumb = pdf.make_indirect(thumb)
        root = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot))
        root.K = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Figure, P=root))
        pdf.Root.StructTreeRoot = root
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["dc:title"] = "Seed"
            if pdfa:
                meta["pdfaid:part"] = "2"
                meta["pdfaid:conformance"] = "B"
        pdf.save(path, compress_streams=True)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    opt = os.path.join(HERE, "corpus", "capi_optimizer_fuzz")
    img = os.path.join(HERE, "corpus", "capi_image2pdf_fuzz")
    os.makedirs(opt, exist_ok=True)
    os.makedirs(img, exist_ok=True)
    with tempfile.TemporaryDirectory() as d:
        p = lambda n: os.path.join(d, n)
        small_pdf(p("small.pdf"))
        small_pdf(p("pdfa.pdf"), pdfa=True)
        doc = open(p("small.pdf"), "rb").read()
        pdfa = open(p("pdfa.pdf"), "rb").read()
        # (name, header, document)
        for name, head, data in [
            ("web", [0, 2, 0xFE, 10, 12], doc),
            ("print", [1, 1, 0, 0, 14], doc),
            ("archive-metadata", [2 | 16, 1, 0, 0, 14], doc),
            ("archive-copy-off", [2 | 8 | 16, 1, 0, 0, 14], doc),
            ("minimal-threshold", [3, 3, 0xFF, 16 | 64, 10], doc),
            ("mrc", [4, 2, 0, 9 | 128, 0x4C], doc),
            ("mrc-alg1", [4, 1, 0, 0, 0xFC], doc),
            ("web-alg7-encrypted", [32, 7 | 0xC0, 0, 19, 8], doc),
            ("pdfa-encrypted", [2 | 32, 1, 0, 0, 14], pdfa),
            ("failing-write", [64, 2, 0, 10, 12], doc),
            ("sign-options", [128, 2, 0, 10, 12], doc),
        ]:
            write(opt, name, bytes(head) + data)

        src = Image.new("RGB", (48, 32))
        for y in range(32):
            for x in range(48):
                src.putpixel((x, y), (x * 5, y * 7, 90))
        src.save(p("src.png"))
        run("convert", p("src.png"), "-density", "150", "-units", "PixelsPerInch", p("a.jpg"))
        run("convert", p("src.png"), "-interlace", "JPEG", p("prog.jpg"))
        run("convert", p("src.png"), "-colorspace", "CMYK", p("cmyk.jpg"))
        run("convert", p("src.png"), p("o6.jpg"))
        run("exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", p("o6.jpg"))
        run("convert", p("src.png"), p("src.ppm"))
        run("opj_compress", "-i", p("src.ppm"), "-o", p("a.jp2"))
        run("convert", p("src.png"), "-colorspace", "Gray", "-depth", "16", "PNG:" + p("g16.png"))
        run("convert", p("src.png"), "-colors", "8", "PNG8:" + p("pal.png"))
        run("convert", p("src.png"), "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel",
            p("alpha.png"))
        bw = Image.new("1", (64, 48), 1)
        for x in range(10, 50):
            bw.putpixel((x, 20), 0)
        bw.save(p("bw.png"))
        run("convert", p("bw.png"), p("bw.png"), "-compress", "Group4", p("g4.tif"))
        run("convert", p("src.png"), "-compress", "LZW", p("lzw.tif"))
        A, D = 1, 0
        # header: b0 profile|conformance<<1|flags, b1 mapping|force|docs<<3|split|alts<<6,
        # page width/height in 16 pt, margins in 4 pt.
        for name, head, f in [
            ("jpeg-default-fit", [D | (7 << 1), 2, 37, 53, 14, 14, 0, 0], "a.jpg"),
            ("jpeg-auto", [D | (7 << 1), 0, 37, 53, 14, 14, 0, 0], "a.jpg"),
            ("progressive-page", [D | (7 << 1), 1, 37, 53, 5, 5, 0, 0], "prog.jpg"),
            ("cmyk-portrait", [D | (7 << 1), 3, 37, 53, 0, 0, 0, 0], "cmyk.jpg"),
            ("orientation-auto", [D | (7 << 1), 0, 20, 30, 2, 2, 0, 0], "o6.jpg"),
            ("jp2-pdf14", [D | (4 << 1), 2, 37, 53, 14, 14, 0, 0], "a.jp2"),
            ("jp2-pdfa1b", [A | (9 << 1), 2, 37, 53, 14, 14, 0, 0], "a.jp2"),
            ("gray16-pdfa1b", [A | (9 << 1), 2, 37, 53, 14, 14, 0, 0], "g16.png"),
            ("palette-pdfa2a", [A | (13 << 1), 2 | (1 << 6), 37, 53, 14, 14, 0, 0], "pal.png"),
            ("alpha-pdfa3u", [A | (15 << 1), 0, 37, 53, 14, 14, 0, 0], "alpha.png"),
            ("g4-multiple", [D | (7 << 1) | 128, 2 | (1 << 3), 37, 53, 14, 14, 0, 0], "g4.tif"),
            ("g4-pdfa2a-short", [A | (13 << 1), 2 | (1 << 6), 37, 53, 14, 14, 0, 0], "g4.tif"),
            ("lzw-split", [D | (7 << 1), 2 | (1 << 3) | 32, 37, 53, 14, 14, 0, 0], "lzw.tif"),
            ("encrypted-metadata", [D | (7 << 1) | 96, 2, 37, 53, 14, 14, 0, 0], "a.jpg"),
            ("archive-encrypted", [A | (11 << 1) | 32, 2, 37, 53, 14, 14, 0, 0], "a.jpg"),
            ("margins-no-room", [D | (7 << 1), 1, 10, 10, 60, 60, 0, 0], "a.jpg"),
            ("tiny-page", [D | (7 << 1), 0, 0, 1, 0, 0, 0, 0], "a.jpg"),
        ]:
            write(img, name, bytes(head) + open(p(f), "rb").read())
        # A TIFF whose second page cannot be read, as the C test makes it.
        sys.path.insert(0, os.path.join(HERE, "..", "..", "native", "c_api", "tests"))
        import optimizer_image2pdf_c_fixtures as fixtures
        fixtures.make_bad_second_page(p("bad.tif"))
        bad = open(p("bad.tif"), "rb").read()
        write(img, "tiff-bad-second-page", bytes([7 << 1, 2, 37, 53, 14, 14, 0, 0]) + bad)
        write(img, "tiff-bad-second-page-multiple", bytes([(7 << 1) | 128, 2 | (1 << 3), 37, 53, 14, 14, 0, 0]) + bad)
        # A PNG cut in half, twice in a list: it opens, its pixels cannot be read.
        cut = open(p("src.png"), "rb").read()
        write(img, "png-cut-multiple", bytes([(7 << 1) | 128, 2 | (1 << 3), 37, 53, 14, 14, 0, 0]) + cut[: len(cut) // 2])


if __name__ == "__main__":
    main()
