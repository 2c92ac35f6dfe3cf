#!/usr/bin/python3
"""Inputs of the tests across the optimizer's stages, written into the folder given.

    pdfoptimizestages_fixtures.py make DIR    writes the fixtures below into DIR

Fixtures:
    scan.pdf     a 300-dpi colour scan (5 x 4 inches, img2pdf) of dark text lines on tinted
                 paper with two photographs; words.txt holds its words
    photos.pdf   two 300-dpi photographs of 5 x 3.5 inches, one page each (img2pdf)
    cut.pdf      a 200 x 100 RGB image painted 200 x 100 points under a clip that shows its
                 left half only
    colour.pdf   an RGB image, an Indexed image, a JPEG photograph (smaller than any Flate
                 form of its gray samples) and RGB vector fills on one page
"""
import random
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name

WORDS = ("optimizer layers mixed raster content scanned pages photographs background foreground "
         "mask resolution quality pictures compression document").split()


def photo(w, h, seed):
    """A photograph-like picture: smooth shapes in colour under grain."""
    from PIL import Image, ImageDraw, ImageFilter
    rnd = random.Random(seed)
    img = Image.new("RGB", (w, h), (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    d = ImageDraw.Draw(img)
    for _ in range(40):
        x, y = rnd.randrange(w), rnd.randrange(h)
        r = rnd.randrange(w // 12, w // 3)
        d.ellipse((x - r, y - r, x + r, y + r), fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    img = img.filter(ImageFilter.GaussianBlur(w / 60))
    grain = Image.effect_noise((w, h), 24).convert("RGB")
    return Image.blend(img, grain, 0.12)


def scan(out):
    import img2pdf
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40)
    img = Image.new("RGB", (1500, 1200), (250, 247, 238))
    d = ImageDraw.Draw(img)
    rnd = random.Random(5)
    lines = []
    for y in range(40, 1140, 68):
        line = " ".join(rnd.choice(WORDS) for _ in range(2))
        lines.append(line)
        d.text((40, y), line, font=font, fill=(25, 25, 35))
    img.paste(photo(480, 340, 1), (960, 80))
    img.paste(photo(480, 340, 2), (960, 720))
    png = out + "/scan.png"
    img.save(png, dpi=(300, 300))
    with open(out + "/scan.pdf", "wb") as f:
        f.write(img2pdf.convert(png))
    with open(out + "/words.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


def photos(out):
    import img2pdf
    pngs = []
    for seed in (3, 4):
        png = out + "/photo-%d.png" % seed
        photo(1500, 1050, seed).save(png, dpi=(300, 300))
        pngs.append(png)
    with open(out + "/photos.pdf", "wb") as f:
        f.write(img2pdf.convert(pngs))


def rgb(w, h):
    return bytes(v for y in range(h) for x in range(w)
                 for v in ((40 + 7 * x) % 256, (200 + 5 * y) % 256, 230 if (x // 10 + y // 10) % 2 else 20))


def image(pdf, w, h, data, cs, bpc=8):
    s = pikepdf.Stream(pdf, zlib.compress(data))
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = w
    s.Height = h
    s.ColorSpace = cs
    s.BitsPerComponent = bpc
    s.Filter = Name.FlateDecode
    return pdf.make_indirect(s)


def one_page(pdf, content, xobjects, box=(300, 300)):
    pdf.add_blank_page(page_size=box)
    p = pdf.pages[-1]
    p.Resources = Dictionary(XObject=xobjects)
    p.Contents = pdf.make_stream(content)


def make(out):
    scan(out)
    photos(out)

    pdf = pikepdf.new()
    one_page(pdf, b"q 0 0 100 100 re W n 200 0 0 100 0 0 cm /Im Do Q\n",
             Dictionary(Im=image(pdf, 200, 100, rgb(200, 100), Name.DeviceRGB)), (200, 100))
    pdf.save(out + "/cut.pdf")

    pdf = pikepdf.new()
    palette = Array([Name.Indexed, Name.DeviceRGB, 3,
                     pikepdf.String(bytes([230, 40, 40, 40, 160, 60, 30, 60, 200, 250, 220, 60]))])
    indexed = bytes(((x // 12) + (y // 12)) % 4 for y in range(96) for x in range(96))
    import io
    jpeg = io.BytesIO()
    photo(160, 160, 6).save(jpeg, "JPEG", quality=40)
    jpg = pikepdf.Stream(pdf, jpeg.getvalue())
    jpg.Type = Name.XObject
    jpg.Subtype = Name.Image
    jpg.Width = jpg.Height = 160
    jpg.ColorSpace = Name.DeviceRGB
    jpg.BitsPerComponent = 8
    jpg.Filter = Name.DCTDecode
    one_page(pdf,
             b"0.9 0.2 0.1 rg 10 200 80 80 re f 0.1 0.5 0.9 rg 110 200 80 80 re f "
             b"q 120 0 0 120 10 10 cm /Rgb Do Q q 96 0 0 96 150 20 cm /Pal Do Q "
             b"q 80 0 0 80 210 200 cm /Jpg Do Q\n",
             Dictionary(Rgb=image(pdf, 120, 120, rgb(120, 120), Name.DeviceRGB),
                        Pal=image(pdf, 96, 96, indexed, palette), Jpg=pdf.make_indirect(jpg)))
    pdf.save(out + "/colour.pdf")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
