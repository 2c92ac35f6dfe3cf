#!/usr/bin/python3
"""Fixtures of the optimization and image-to-PDF C test, made into the folder given:
reportlab and pikepdf documents (300 DPI photos, a bitonal scan, thumbnails, structure,
article threads, piece info, XMP metadata, standard fonts, a PDF/A claim) and images made
with ImageMagick, exiftool and opj_compress (baseline, progressive and CMYK JPEG, Exif
orientations 5 to 8, JPEG 2000, 8-bit, 16-bit gray, palette and alpha PNG, multi-page G4 and
LZW TIFF, an image without resolution, a 300 DPI A4 scan).
Usage: optimizer_image2pdf_c_fixtures.py <folder>"""
import os
import random
import struct
import subprocess
import sys

import pikepdf
from PIL import Image
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas


XMP = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Photo fixture</rdf:li></rdf:Alt></dc:title>
   <xmp:CreatorTool>fixture script</xmp:CreatorTool>
   <xmpMM:InstanceID>uuid:0a1b2c3d-0000-4000-8000-000000000001</xmpMM:InstanceID>
   <xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource"><stEvt:action>created</stEvt:action>
    <stEvt:instanceID>uuid:0a1b2c3d-0000-4000-8000-000000000001</stEvt:instanceID></rdf:li></rdf:Seq></xmpMM:History>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def photo(w, h, seed):
    """A smooth picture with some noise: JPEG-like content."""
    rnd = random.Random(seed)
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            n = rnd.randint(-12, 12)
            px[x, y] = (max(0, min(255, (x * 255) // w + n)), max(0, min(255, (y * 255) // h + n)),
                        max(0, min(255, 128 + ((x + y) % 64) + n)))
    return img


def make_photos(path, pages):
    # Each page holds a 300 DPI photo 3 by 2 inches (900 by 600 samples) and a bitonal scan.
    c = canvas.Canvas(path, pagesize=(612, 792))
    for i in range(pages):
        c.setFont("Helvetica", 18)
        c.drawString(72, 740, "Photo page %d" % (i + 1))
        c.setFont("Times-Roman", 12)
        c.drawString(72, 720, "Standard fonts only.")
        c.drawImage(ImageReader(photo(900, 600, i)), 72, 400, width=216, height=144)
        c.showPage()
    c.save()
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        thumb = pikepdf.Stream(pdf, b"\x80" * (8 * 8 * 3))
        thumb.Width, thumb.Height, thumb.BitsPerComponent = 8, 8, 8
        thumb.ColorSpace = pikepdf.Name.DeviceRGB
        for page in pdf.pages:
            page.obj.Thumb = pdf.make_indirect(thumb)
            page.obj.PieceInfo = pikepdf.Dictionary(App=pikepdf.Dictionary(LastModified="D:20240101000000Z",
                                                                            Private=1))
        bead = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Bead, P=pdf.pages[0].obj,
                                                    R=pikepdf.Array([72, 400, 288, 544])))
        bead.N = bead
        bead.V = bead
        thread = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Thread, F=bead,
                                                      I=pikepdf.Dictionary(Title="Story")))
        bead.T = thread
        pdf.Root.Threads = pikepdf.Array([thread])
        root = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot))
        elem = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Figure, P=root,
                                                    Pg=pdf.pages[0].obj, Alt="A photo"))
        root.K = elem
        pdf.Root.StructTreeRoot = root
        pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)
        # Media management with a history: a plain PDF's history grows only where it has one.
        pdf.Root.Metadata = pdf.make_stream(XMP.encode("utf-8"), Type=pikepdf.Name.Metadata,
                                            Subtype=pikepdf.Name.XML)
        pdf.save(path)


def make_pdfa_claim(path):
    c = canvas.Canvas(path, pagesize=(300, 300))
    c.setFont("Helvetica", 14)
    c.drawString(30, 150, "Claims PDF/A-2b")
    c.showPage()
    c.save()
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["pdfaid:part"] = "2"
            meta["pdfaid:conformance"] = "B"
        pdf.save(path)


def make_images(d):
    p = lambda n: os.path.join(d, n)
    photo(400, 300, 7).save(p("src.png"))
    # JPEGs (baseline, progressive, CMYK) at 150 DPI; orientations 5 to 8 from one 300 by 200 JPEG.
    run("convert", p("src.png"), "-density", "150", "-units", "PixelsPerInch", "-quality", "90", p("baseline.jpg"))
    run("convert", p("src.png"), "-density", "150", "-units", "PixelsPerInch", "-interlace", "JPEG", p("progressive.jpg"))
    run("convert", p("src.png"), "-colorspace", "CMYK", "-density", "150", "-units", "PixelsPerInch", p("cmyk.jpg"))
    # Two zero bytes before the end marker: libjpeg warns of extraneous data, the samples are whole.
    with open(p("baseline.jpg"), "rb") as f:
        data = f.read()
    with open(p("extraneous.jpg"), "wb") as f:
        f.write(data[:-2] + b"\x00\x00" + data[-2:])
    for o in range(5, 9):
        run("convert", p("src.png"), "-resize", "300x200!", "-density", "72", "-units", "PixelsPerInch",
            p("orient%d.jpg" % o))
        run("exiftool", "-q", "-overwrite_original", "-n", "-Orientation=%d" % o, p("orient%d.jpg" % o))
    # JPEG 2000 from a PPM.
    run("convert", p("src.png"), p("src.ppm"))
    run("opj_compress", "-i", p("src.ppm"), "-o", p("photo.jp2"))
    # PNGs: 8-bit gray (lossless check), 16-bit RGB, palette, alpha; one without resolution.
    run("convert", p("src.png"), "-colorspace", "Gray", "-density", "100", "-units", "PixelsPerInch", p("gray8.png"))
    run("convert", p("src.png"), "-colorspace", "Gray", "-depth", "16", "-density", "100", "-units", "PixelsPerInch",
        "PNG:" + p("gray16.png"))
    run("convert", p("src.png"), "-colors", "16", "-density", "100", "-units", "PixelsPerInch", "PNG8:" + p("palette.png"))
    run("convert", p("src.png"), "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
        "-density", "100", "-units", "PixelsPerInch", p("alpha.png"))
    Image.open(p("src.png")).convert("RGB").save(p("nores.png"))
    # A three-page G4 TIFF with distinct pages and an LZW TIFF, 200 DPI.
    pages = []
    for i in range(3):
        img = Image.new("1", (400, 300), 1)
        for y in range(20 + 60 * i, 60 + 60 * i):
            for x in range(40, 360):
                img.putpixel((x, y), 0)
        name = p("bw%d.png" % i)
        img.save(name)
        pages.append(name)
    run("convert", *pages, "-density", "200", "-units", "PixelsPerInch", "-compress", "Group4", p("g4.tif"))
    run("convert", p("src.png"), "-density", "200", "-units", "PixelsPerInch", "-compress", "LZW", p("lzw.tif"))
    # A 300 DPI A4 scan (2480 by 3508 samples, gray).
    run("convert", "-size", "2480x3508", "gradient:white-gray70", "-density", "300", "-units", "PixelsPerInch",
        "-quality", "85", p("scan_a4.jpg"))
    # A wide 1000 by 500 point image (72 DPI) and a small 100 by 100 point one.
    run("convert", "-size", "1000x500", "xc:skyblue", "-density", "72", "-units", "PixelsPerInch", p("wide.png"))
    run("convert", "-size", "100x100", "xc:orange", "-density", "72", "-units", "PixelsPerInch", p("small.png"))
    for n in ("src.ppm", "bw0.png", "bw1.png", "bw2.png"):
        os.remove(p(n))


def make_bad_second_page(path):
    """A two-page TIFF whose second page has no width and a strip past the end."""
    def ifd(entries, next_off):
        b = struct.pack("<H", len(entries))
        for tag, typ, cnt, val in sorted(entries):
            b += struct.pack("<HHII", tag, typ, cnt, val)
        return b + struct.pack("<I", next_off)
    data = bytes(range(0, 256, 16))
    first = [(256, 3, 1, 4), (257, 3, 1, 4), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1), (273, 4, 1, 8),
             (277, 3, 1, 1), (278, 3, 1, 4), (279, 4, 1, 16), (282, 5, 1, 0), (283, 5, 1, 0)]
    second = [(256, 3, 1, 0), (257, 3, 1, 4), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1), (273, 4, 1, 100000),
              (277, 3, 1, 1), (278, 3, 1, 4), (279, 4, 1, 16)]
    first = [e for e in first if e[0] not in (282, 283)]
    off1 = 8 + len(data)
    off2 = off1 + 2 + 12 * len(first) + 4
    with open(path, "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", off1) + data + ifd(first, off2) + ifd(second, 0))


def main():
    d = sys.argv[1]
    make_bad_second_page(os.path.join(d, "badpage2.tif"))
    make_photos(os.path.join(d, "photos.pdf"), 3)
    make_pdfa_claim(os.path.join(d, "pdfa.pdf"))
    make_images(d)


if __name__ == "__main__":
    main()
