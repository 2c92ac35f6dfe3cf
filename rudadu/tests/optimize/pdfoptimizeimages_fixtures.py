#!/usr/bin/python3
"""Inputs of the image-stage tests, written with pikepdf into the folder given, and the
summary of what a PDF's pages paint.

    pdfoptimizeimages_fixtures.py make DIR      writes the fixtures below into DIR
    pdfoptimizeimages_fixtures.py images PDF    one line per image XObject of each page's
                                                resources, by page and name:
        page name filter w h bpc colorspace mask smask imagemask matte decode subtype

Fixtures (one page each unless said; images painted one after another along the page):
    rgb300.pdf     128 x 128 RGB, smooth with noise, painted at 300 dpi
    rgb200.pdf     the same painted at 200 dpi
    unpainted.pdf  a 64 x 64 RGB image in the resources that the content never paints
    bits.pdf       32 x 32 gray images of 1, 2, 4, 8 and 16 bits
    tiny.pdf       a 4 x 4 one-bit image
    smask.pdf      A and B share a soft mask of 0 and 255, C has one all 255, D one of
                   0 and 128 (a drop shadow)
    matte.pdf      an RGB image whose soft mask has Matte [1 1 1]
    badmatte.pdf   the same with an empty Matte array
    colorkey.pdf   an Indexed image over DeviceRGB with the colour key [0 0]
    bwpalette.pdf  a one-bit image over [/Indexed /DeviceRGB 1 <000000FFFFFF>]
    noise.pdf      64 x 64 RGB noise (page 1) and 64 x 64 one-bit noise
    deep.pdf       a 32 x 32 16-bit gray image
    short.pdf      a 64 x 64 RGB image whose Flate data ends after half the rows
    devicen.pdf    a 32 x 32 two-colorant DeviceN image
    decode.pdf     a 32 x 32 8-bit gray image with Decode [0 0.5]
    narrow.pdf     a 64 x 200 RGB image painted at 300 dpi
    fine.pdf       a 2048 x 2048 gray image of fine stripes, Flate (JPEG 2000 writes
                   several times its bytes)
    grain.pdf      a 2048 x 2048 gray gradient with grain, uncompressed
    grainjpx.pdf   the same stored as JPEG 2000 (opj_compress, ratio 40; only with it)
    scan.pdf       a 300-dpi colour scan (4 x 3 inches) of dark text lines beside a
                   photograph, wrapped by img2pdf; words.txt holds its words
    grayscan.pdf   the same in gray, without the photograph
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream


def image(pdf, w, h, data, cs, bpc=8, compress=True, **extra):
    s = Stream(pdf, zlib.compress(data) if compress else data)
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = w
    s.Height = h
    s.ColorSpace = cs
    s.BitsPerComponent = bpc
    if compress:
        s.Filter = Name.FlateDecode
    for k, v in extra.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def mask(pdf, w, h, data, **extra):
    return image(pdf, w, h, data, Name.DeviceGray, **extra)


def page(pdf, images, dpi=72, box=(612, 792)):
    """images: (name, object, width px, height px); each painted at dpi, left to right."""
    xobjects = Dictionary()
    content = b""
    x = 10.0
    for name, obj, w, h in images:
        xobjects[Name("/" + name)] = obj
        pw = w * 72.0 / dpi
        ph = h * 72.0 / dpi
        content += b"q %.4f 0 0 %.4f %.4f 400 cm /%s Do Q\n" % (pw, ph, x, name.encode())
        x += pw + 10
    pdf.add_blank_page(page_size=box)
    p = pdf.pages[-1]
    p.Resources = Dictionary(XObject=xobjects)
    p.Contents = pdf.make_stream(content)


def rgb_smooth(w, h, rnd):
    return bytes(v for y in range(h) for x in range(w)
                 for v in ((x * 2 + rnd.randrange(8)) % 256, (y * 2 + rnd.randrange(8)) % 256,
                           ((x + y) + rnd.randrange(8)) % 256))


def pack(values, bits):
    """One row of samples packed from the most significant bit."""
    out = bytearray()
    acc = n = 0
    for v in values:
        acc = acc << bits | v
        n += bits
        while n >= 8:
            n -= 8
            out.append((acc >> n) & 0xFF)
    if n:
        out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def gray(w, h, bits):
    top = (1 << bits) - 1
    rows = b""
    for y in range(h):
        vals = [((x + y) * top // (w + h - 2)) for x in range(w)]
        if bits == 16:
            rows += b"".join(v.to_bytes(2, "big") for v in vals)
        else:
            rows += pack(vals, bits)
    return rows


def make(out):
    rnd = random.Random(7)

    for name, dpi in (("rgb300.pdf", 300), ("rgb200.pdf", 200)):
        pdf = pikepdf.new()
        page(pdf, [("Im0", image(pdf, 128, 128, rgb_smooth(128, 128, random.Random(3)), Name.DeviceRGB), 128, 128)],
             dpi)
        pdf.save(out + "/" + name)

    pdf = pikepdf.new()
    pdf.add_blank_page()
    p = pdf.pages[0]
    p.Resources = Dictionary(XObject=Dictionary(Im0=image(pdf, 64, 64, rgb_smooth(64, 64, rnd), Name.DeviceRGB)))
    p.Contents = pdf.make_stream(b"0 0 m 10 10 l S\n")
    pdf.save(out + "/unpainted.pdf")

    pdf = pikepdf.new()
    page(pdf, [("B%d" % b, image(pdf, 32, 32, gray(32, 32, b), Name.DeviceGray, bpc=b), 32, 32)
               for b in (1, 2, 4, 8, 16)])
    pdf.save(out + "/bits.pdf")

    pdf = pikepdf.new()
    page(pdf, [("Im0", image(pdf, 4, 4, bytes([0x90, 0x60, 0x60, 0x90]), Name.DeviceGray, bpc=1), 4, 4)])
    pdf.save(out + "/tiny.pdf")

    pdf = pikepdf.new()
    w = h = 48
    hard = bytes(255 if (x // 8 + y // 8) % 2 else 0 for y in range(h) for x in range(w))
    opaque = bytes([255]) * (w * h)
    shadow = bytes(128 if (x // 8 + y // 8) % 2 else 0 for y in range(h) for x in range(w))
    s1 = mask(pdf, w, h, hard)
    s2 = mask(pdf, w, h, opaque)
    s3 = mask(pdf, w, h, shadow)
    imgs = []
    for name, sm, seed in (("A", s1, 1), ("B", s1, 2), ("C", s2, 3), ("D", s3, 4)):
        imgs.append((name, image(pdf, w, h, rgb_smooth(w, h, random.Random(seed)), Name.DeviceRGB, SMask=sm), w, h))
    page(pdf, imgs)
    pdf.save(out + "/smask.pdf")

    pdf = pikepdf.new()
    sm = mask(pdf, 32, 32, bytes((x * 8) % 256 for y in range(32) for x in range(32)), Matte=Array([1, 1, 1]))
    page(pdf, [("Im0", image(pdf, 32, 32, rgb_smooth(32, 32, rnd), Name.DeviceRGB, SMask=sm), 32, 32)])
    pdf.save(out + "/matte.pdf")

    pdf = pikepdf.new()
    sm = mask(pdf, 32, 32, bytes((x * 8) % 256 for y in range(32) for x in range(32)), Matte=Array([]))
    page(pdf, [("Im0", image(pdf, 32, 32, rgb_smooth(32, 32, rnd), Name.DeviceRGB, SMask=sm), 32, 32)])
    pdf.save(out + "/badmatte.pdf")

    pdf = pikepdf.new()
    palette = Array([Name.Indexed, Name.DeviceRGB, 3, pikepdf.String(bytes([255, 255, 255, 255, 0, 0, 0, 128, 0,
                                                                           0, 0, 255]))])
    data = bytes(((x // 8) + (y // 8)) % 4 for y in range(32) for x in range(32))
    page(pdf, [("Im0", image(pdf, 32, 32, data, palette, Mask=Array([0, 0])), 32, 32)])
    pdf.save(out + "/colorkey.pdf")

    pdf = pikepdf.new()
    bw = Array([Name.Indexed, Name.DeviceRGB, 1, pikepdf.String(bytes([0, 0, 0, 255, 255, 255]))])
    rows = b"".join(pack([(x // 4 + y // 4) % 2 for x in range(64)], 1) for y in range(64))
    page(pdf, [("Im0", image(pdf, 64, 64, rows, bw, bpc=1), 64, 64)])
    pdf.save(out + "/bwpalette.pdf")

    pdf = pikepdf.new()
    noise = bytes(rnd.randrange(256) for _ in range(64 * 64 * 3))
    bits = bytes(rnd.randrange(256) for _ in range(8 * 64))
    page(pdf, [("Rgb", image(pdf, 64, 64, noise, Name.DeviceRGB), 64, 64),
               ("Bit", image(pdf, 64, 64, bits, Name.DeviceGray, bpc=1), 64, 64)])
    pdf.save(out + "/noise.pdf")

    pdf = pikepdf.new()
    page(pdf, [("Im0", image(pdf, 32, 32, gray(32, 32, 16), Name.DeviceGray, bpc=16), 32, 32)])
    pdf.save(out + "/deep.pdf")

    pdf = pikepdf.new()
    full = zlib.compress(rgb_smooth(64, 64, rnd))
    cut = zlib.decompressobj().decompress(full)[: 64 * 3 * 32]
    s = image(pdf, 64, 64, cut, Name.DeviceRGB)
    page(pdf, [("Im0", s, 64, 64)])
    pdf.save(out + "/short.pdf")

    pdf = pikepdf.new()
    tint = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0]), C1=Array([1]), N=1))
    devn = Array([Name.DeviceN, Array([Name("/Cyan"), Name("/Spot")]), Name.DeviceGray,
                  pdf.make_indirect(Dictionary(FunctionType=4, Domain=Array([0, 1, 0, 1]), Range=Array([0, 1]))
                                    if False else tint)])
    page(pdf, [("Im0", image(pdf, 32, 32, bytes(rnd.randrange(256) for _ in range(32 * 32 * 2)), devn), 32, 32)])
    pdf.save(out + "/devicen.pdf")

    pdf = pikepdf.new()
    page(pdf, [("Im0", image(pdf, 32, 32, gray(32, 32, 8), Name.DeviceGray, Decode=Array([0, 0.5])), 32, 32)])
    pdf.save(out + "/decode.pdf")

    pdf = pikepdf.new()
    page(pdf, [("Im0", image(pdf, 64, 200, rgb_smooth(64, 200, rnd), Name.DeviceRGB), 64, 200)], 300)
    pdf.save(out + "/narrow.pdf")

    large(out)
    scan(out)


def large(out):
    import numpy
    w = h = 2048
    x = numpy.arange(w)
    fine = numpy.stack([numpy.roll((x * 7) & 0xFF, -(y % 97)) for y in range(h)]).astype(numpy.uint8)
    pdf = pikepdf.new()
    page(pdf, [("Im0", image(pdf, w, h, fine.tobytes(), Name.DeviceGray), w, h)], 600)
    pdf.save(out + "/fine.pdf")
    yy, xx = numpy.mgrid[0:h, 0:w]
    noise = numpy.random.default_rng(5).integers(-6, 7, size=(h, w))
    grain = numpy.clip(40 + (xx + yy) * 170 // (w + h) + noise, 0, 255).astype(numpy.uint8)
    pdf = pikepdf.new()
    page(pdf, [("Im0", image(pdf, w, h, grain.tobytes(), Name.DeviceGray, compress=False), w, h)], 600)
    pdf.save(out + "/grain.pdf")
    if not shutil.which("opj_compress"):
        return
    with tempfile.TemporaryDirectory() as t:
        with open(os.path.join(t, "g.pgm"), "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h) + grain.tobytes())
        subprocess.run(["opj_compress", "-i", os.path.join(t, "g.pgm"), "-o", os.path.join(t, "g.j2k"), "-r", "40",
                        "-I"], check=True, stdout=subprocess.DEVNULL)
        data = open(os.path.join(t, "g.j2k"), "rb").read()
    pdf = pikepdf.new()
    s = Stream(pdf, data)
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = w
    s.Height = h
    s.ColorSpace = Name.DeviceGray
    s.BitsPerComponent = 8
    s.Filter = Name.JPXDecode
    page(pdf, [("Im0", pdf.make_indirect(s), w, h)], 600)
    pdf.save(out + "/grainjpx.pdf")


WORDS = ("optimizer layers mixed raster content scanned pages photographs background foreground "
         "mask resolution quality pictures").split()


def scan(out):
    import img2pdf
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40)
    words = []
    for name, mode, photo in (("scan", "RGB", True), ("grayscan", "L", False)):
        img = Image.new("RGB", (1200, 900), (250, 248, 240))
        d = ImageDraw.Draw(img)
        rnd = random.Random(11)
        y = 40
        lines = []
        while y < 860:
            line = " ".join(rnd.choice(WORDS) for _ in range(2))
            lines.append(line)
            d.text((40, y), line, font=font, fill=(20, 20, 30))
            y += 70
        if photo:
            ph = Image.new("RGB", (420, 300))
            px = ph.load()
            for j in range(300):
                for i in range(420):
                    n = rnd.randrange(-60, 60)
                    px[i, j] = (max(0, min(255, (i * 255) // 420 + n)), max(0, min(255, (j * 255) // 300 - n)),
                                max(0, min(255, 128 + n)))
            img.paste(ph, (720, 300))
        img = img.convert(mode)
        png = out + "/" + name + ".png"
        img.save(png, dpi=(300, 300))
        with open(out + "/" + name + ".pdf", "wb") as f:
            f.write(img2pdf.convert(png))
        if name == "scan":
            words = lines
    with open(out + "/words.txt", "w") as f:
        f.write("\n".join(words) + "\n")


def name_of(v):
    if v is None:
        return "-"
    if isinstance(v, pikepdf.Name):
        return str(v)[1:]
    if isinstance(v, pikepdf.Array):
        return "[" + " ".join(name_of(e) for e in v) + "]"
    if isinstance(v, pikepdf.Stream) or isinstance(v, pikepdf.Dictionary):
        return "stream" if isinstance(v, pikepdf.Stream) else "dict"
    if isinstance(v, pikepdf.String):
        return "string"
    return "%g" % float(v) if not isinstance(v, bool) else str(v).lower()


def images(path):
    pdf = pikepdf.open(path)
    for n, p in enumerate(pdf.pages, 1):
        xo = p.Resources.get("/XObject", Dictionary())
        for key in sorted(xo.keys()):
            s = xo[key]
            g = s.get
            m = g("/Mask")
            if isinstance(m, pikepdf.Stream):
                m = "%s:%d" % ("stencil" if m.get("/ImageMask") else "image", m.objgen[0])
            else:
                m = name_of(m)
            print(n, key[1:], name_of(g("/Filter")), sep="\t", end="\t")
            print( name_of(g("/Width")), name_of(g("/Height")),
                  name_of(g("/BitsPerComponent")), name_of(g("/ColorSpace")), m,
                  name_of(g("/SMask")), name_of(g("/ImageMask")),
                  name_of(g("/SMask").get("/Matte")) if g("/SMask") is not None else "-",
                  name_of(g("/Decode")), name_of(g("/Subtype")), sep="\t")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        images(sys.argv[2])
