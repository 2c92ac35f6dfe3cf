#!/usr/bin/python3
"""Fixtures of the resource tests: PDF files with images, masks and soft masks, forms,
groups, tiling patterns and graphics states, made by the usual producers.

    pdfcontext_resources_fixtures.py images DIR   writes the files into DIR and prints one
                                                  line per file: its name, or "skip NAME
                                                  REASON" when a producer is missing.
"""
import io
import os
import subprocess
import sys


def skip(name, reason):
    print("skip %s %s" % (name, reason))


def pillow_images(folder):
    from PIL import Image

    rgb = Image.new("RGB", (16, 12))
    for x in range(16):
        for y in range(12):
            rgb.putpixel((x, y), (x * 16, y * 20, 128))
    rgba = Image.new("RGBA", (16, 12))
    for x in range(16):
        for y in range(12):
            rgba.putpixel((x, y), (x * 16, 64, y * 20, (x * y * 3) % 256))
    paths = {}
    for name, image, fmt in (("rgb.png", rgb, "PNG"), ("rgb.jpg", rgb, "JPEG"), ("gray.png", rgb.convert("L"), "PNG"),
                             ("rgba.png", rgba, "PNG"), ("bw.png", rgb.convert("1"), "PNG")):
        paths[name] = os.path.join(folder, name)
        image.save(paths[name], fmt)
    return paths


def make_img2pdf(folder, images):
    try:
        import img2pdf
    except ImportError:
        return skip("img2pdf.pdf", "img2pdf missing")
    path = os.path.join(folder, "img2pdf.pdf")
    with open(path, "wb") as out:
        out.write(img2pdf.convert([images["rgb.png"], images["rgb.jpg"], images["gray.png"], images["bw.png"]]))
    print("img2pdf.pdf")


def make_reportlab(folder, images):
    try:
        from reportlab.pdfgen import canvas
    except ImportError:
        return skip("reportlab.pdf", "reportlab missing")
    path = os.path.join(folder, "reportlab.pdf")
    c = canvas.Canvas(path, pageCompression=1)
    # A soft mask from the alpha channel, a colour-key mask, a plain image.
    c.drawImage(images["rgba.png"], 10, 10, 64, 48, mask="auto")
    c.drawImage(images["rgb.png"], 100, 10, 64, 48, mask=[0, 40, 0, 40, 0, 255])
    c.drawImage(images["rgb.jpg"], 200, 10, 64, 48)
    # An image inside a form drawn on two pages.
    c.beginForm("logo")
    c.drawImage(images["gray.png"], 0, 0, 32, 24)
    c.endForm()
    c.doForm("logo")
    c.showPage()
    c.doForm("logo")
    c.drawImage(images["rgba.png"], 10, 100, 64, 48, mask="auto")
    c.showPage()
    c.save()
    print("reportlab.pdf")


def make_pikepdf(folder):
    try:
        import pikepdf
        from pikepdf import Array, Dictionary, Name
    except ImportError:
        return skip("pikepdf.pdf", "pikepdf missing")
    pdf = pikepdf.new()

    def image(width, height, data, **entries):
        stream = pikepdf.Stream(pdf, data)
        stream.Type = Name.XObject
        stream.Subtype = Name.Image
        stream.Width = width
        stream.Height = height
        for key, value in entries.items():
            stream[Name("/" + key)] = value
        return pdf.make_indirect(stream)

    gray = bytes(range(0, 256, 16))  # 4 x 4, 8 bits
    rgb = bytes((i * 7) % 256 for i in range(4 * 4 * 3))
    stencil_bits = bytes([0b10100000, 0b01010000, 0b10100000, 0b01010000])
    # An explicit mask (a stencil stream under Mask), a soft mask, a colour-key mask, a
    # stencil drawn on its own, a JBIG2-free DecodeParms array and an image with alternates.
    mask = image(4, 4, stencil_bits, ImageMask=True)
    smask = image(4, 4, gray, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    masked = image(4, 4, rgb, ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Mask=mask)
    softened = image(4, 4, rgb, ColorSpace=Name.DeviceRGB, BitsPerComponent=8, SMask=smask)
    keyed = image(4, 4, rgb, ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Mask=Array([0, 10, 0, 10, 0, 10]))
    stencil = image(4, 4, stencil_bits, ImageMask=True, Decode=Array([1, 0]))
    alternate = image(4, 4, gray, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    with_alternates = image(4, 4, rgb, ColorSpace=Name.DeviceRGB, BitsPerComponent=8,
                            Alternates=Array([Dictionary(Image=alternate, DefaultsForPrinting=True)]))
    indexed = image(4, 4, bytes(16), BitsPerComponent=8,
                    ColorSpace=Array([Name.Indexed, Name.DeviceRGB, 1, pikepdf.String(b"\x00\x00\x00\xff\x00\x00")]))
    # An image in a tiling pattern's resources and in a transparency group's resources.
    tiled = image(4, 4, gray, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    pattern = pikepdf.Stream(pdf, b"q 4 0 0 4 0 0 cm /Im0 Do Q")
    pattern.PatternType = 1
    pattern.PaintType = 1
    pattern.TilingType = 1
    pattern.BBox = Array([0, 0, 4, 4])
    pattern.XStep = 4
    pattern.YStep = 4
    pattern.Resources = Dictionary(XObject=Dictionary(Im0=tiled))
    pattern = pdf.make_indirect(pattern)
    grouped = image(4, 4, rgb, ColorSpace=Name.DeviceRGB, BitsPerComponent=8)
    group = pikepdf.Stream(pdf, b"q 20 0 0 20 0 0 cm /Im0 Do Q")
    group.Type = Name.XObject
    group.Subtype = Name.Form
    group.BBox = Array([0, 0, 20, 20])
    group.Group = Dictionary(S=Name.Transparency, CS=Name.DeviceRGB)
    group.Resources = Dictionary(XObject=Dictionary(Im0=grouped))
    group = pdf.make_indirect(group)
    # A graphics state with a luminosity soft mask whose group draws an image too.
    masking_image = image(4, 4, gray, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    mask_group = pikepdf.Stream(pdf, b"q 100 0 0 100 0 0 cm /Im0 Do Q")
    mask_group.Type = Name.XObject
    mask_group.Subtype = Name.Form
    mask_group.BBox = Array([0, 0, 100, 100])
    mask_group.Group = Dictionary(S=Name.Transparency, CS=Name.DeviceGray)
    mask_group.Resources = Dictionary(XObject=Dictionary(Im0=masking_image))
    mask_group = pdf.make_indirect(mask_group)
    gstate = pdf.make_indirect(Dictionary(Type=Name.ExtGState, SMask=Dictionary(S=Name.Luminosity, G=mask_group)))

    content = (b"q 20 0 0 20 10 10 cm /Im0 Do Q q 20 0 0 20 40 10 cm /Im1 Do Q q 20 0 0 20 70 10 cm /Im2 Do Q "
               b"q 20 0 0 20 100 10 cm /Im3 Do Q q 20 0 0 20 130 10 cm /Im4 Do Q q 20 0 0 20 160 10 cm /Im5 Do Q "
               b"q 40 0 0 40 0 0 cm /Fm0 Do Q q /Pattern cs /P0 scn 0 50 40 40 re f Q "
               b"q /GS0 gs 0 100 40 40 re f Q")
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200])))
    page.obj.Contents = pdf.make_stream(content)
    page.obj.Resources = Dictionary(
        XObject=Dictionary(Im0=masked, Im1=softened, Im2=keyed, Im3=stencil, Im4=with_alternates, Im5=indexed,
                           Fm0=group),
        Pattern=Dictionary(P0=pattern), ExtGState=Dictionary(GS0=gstate), ProcSet=Array([Name.PDF, Name.ImageC]))
    pdf.pages.append(page)
    path = os.path.join(folder, "pikepdf.pdf")
    pdf.save(path)
    print("pikepdf.pdf")


# Images large enough that ghostscript writes them as XObjects, not inline: a colour
# image, a stencil mask and a grey image, their data read again and again from one string.
POSTSCRIPT = b"""%!PS
/rgb 192 string def 0 1 191 { rgb exch dup 7 mul 256 mod put } for
/bits 32 string def 0 1 31 { bits exch dup 2 mod 0 eq { 240 } { 15 } ifelse put } for
/DeviceRGB setcolorspace
gsave 50 100 translate 128 128 scale
64 64 8 [64 0 0 64 0 0] { rgb } false 3 colorimage grestore
gsave 200 100 translate 128 128 scale 1 0 0 setrgbcolor
256 256 true [256 0 0 256 0 0] { bits } imagemask grestore
gsave 350 100 translate 128 128 scale /DeviceGray setcolorspace
96 96 8 [96 0 0 96 0 0] { rgb } image grestore
showpage
"""


def make_ps2pdf(folder):
    from shutil import which
    if not which("ps2pdf"):
        return skip("ps2pdf.pdf", "ps2pdf missing")
    source = os.path.join(folder, "images.ps")
    with open(source, "wb") as out:
        out.write(POSTSCRIPT)
    path = os.path.join(folder, "ps2pdf.pdf")
    result = subprocess.run(["ps2pdf", source, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0 or not os.path.exists(path):
        return skip("ps2pdf.pdf", "ps2pdf failed")
    print("ps2pdf.pdf")


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "images":
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    try:
        images = pillow_images(folder)
    except ImportError:
        for name in ("img2pdf.pdf", "reportlab.pdf"):
            skip(name, "Pillow missing")
        images = None
    if images:
        make_img2pdf(folder, images)
        make_reportlab(folder, images)
    make_pikepdf(folder)
    make_ps2pdf(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
