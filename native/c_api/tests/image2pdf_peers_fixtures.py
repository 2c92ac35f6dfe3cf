#!/usr/bin/env python3
"""Fixtures and checks of optimizer_image2pdf_peers_test.

make DIR        images cut from a desktop-base photograph by ImageMagick: photo.png (RGB,
                96 dpi), photo.bmp, photo_lzw.tif, gray.png, p300.png and p72.png (RGB at
                300 and 72 dpi), bw.pbm (1 bit); keep.pdf, a page with a four-colour palette
                image and a flat RGB image that no JPEG form makes smaller; broken-idat.png,
                broken-cut.png and broken-cut.gif, images that open but whose data cannot
                be read
dpi PNG         the resolution its pHYs chunk gives (pixels per metre x 0.0254)
diff A B        the number of pixels in which two images of one size differ, or "size"
orphans PDF     the objects no chain of references from the trailer reaches
images PDF      one line per image XObject, sorted: width, height, filter and stored length
"""
import struct
import subprocess
import sys

PHOTO = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png"


def convert(*args):
    subprocess.run(["/usr/bin/convert"] + list(args), check=True)


def make(d):
    crop = ["-crop", "320x180+700+400", "+repage", "-units", "PixelsPerInch"]
    convert(PHOTO, *crop, "-density", "96", d + "/photo.png")
    convert(d + "/photo.png", d + "/photo.bmp")
    convert(d + "/photo.png", "-compress", "LZW", d + "/photo_lzw.tif")
    convert(d + "/photo.png", "-colorspace", "Gray", d + "/gray.png")
    convert(PHOTO, "-crop", "333x217+900+480", "+repage", "-units", "PixelsPerInch", "-density", "300",
            d + "/p300.png")
    convert(d + "/p300.png", "-units", "PixelsPerInch", "-density", "72", d + "/p72.png")
    # Dithered: black and white pixels side by side all over the page.
    convert(d + "/photo.png", "-colorspace", "Gray", "-monochrome", d + "/bw.pbm")

    import pikepdf
    from pikepdf import Array, Dictionary, Name
    pdf = pikepdf.new()
    palette = Array([Name.Indexed, Name.DeviceRGB, 3,
                     pikepdf.String(bytes([230, 40, 40, 40, 160, 60, 30, 60, 200, 250, 220, 60]))])
    import zlib

    def image(w, h, data, space, bpc=8):
        s = pikepdf.Stream(pdf, zlib.compress(data, 9))
        s.Type = Name.XObject
        s.Subtype = Name.Image
        s.Width = w
        s.Height = h
        s.ColorSpace = space
        s.BitsPerComponent = bpc
        s.Filter = Name.FlateDecode
        return pdf.make_indirect(s)

    indexed = bytes(((x // 24) + (y // 24)) % 4 for y in range(96) for x in range(96))
    flat = bytes(c for y in range(64) for x in range(64) for c in ((200, 30, 30) if x < 32 else (30, 30, 200)))
    content = b"q 96 0 0 96 20 20 cm /Pal Do Q q 64 0 0 64 140 20 cm /Flat Do Q\n"
    page = pdf.add_blank_page(page_size=(240, 140))
    page.Resources = Dictionary(XObject=Dictionary(Pal=image(96, 96, indexed, palette),
                                                   Flat=image(64, 64, flat, Name.DeviceRGB)))
    page.Contents = pdf.make_stream(content)
    pdf.save(d + "/keep.pdf")

    # Images whose headers read but whose data does not: a PNG whose image data is
    # scrambled (its checksum made to match), a PNG and a GIF cut short.
    png = open(d + "/photo.png", "rb").read()
    at = png.find(b"IDAT")
    n = struct.unpack(">I", png[at - 4:at])[0]
    data = bytearray(png[at + 4:at + 4 + n])
    for k in range(200, 400):
        data[k] ^= 0xA5
    crc = struct.pack(">I", zlib.crc32(b"IDAT" + bytes(data)) & 0xFFFFFFFF)
    open(d + "/broken-idat.png", "wb").write(png[:at + 4] + bytes(data) + crc + png[at + 8 + n:])
    open(d + "/broken-cut.png", "wb").write(png[:len(png) * 2 // 3])
    convert(d + "/photo.png", d + "/photo.gif")
    gif = open(d + "/photo.gif", "rb").read()
    open(d + "/broken-cut.gif", "wb").write(gif[:len(gif) // 2])


def dpi(path):
    data = open(path, "rb").read()
    i = data.find(b"pHYs")
    print(repr(struct.unpack(">I", data[i + 4:i + 8])[0] * 0.0254))


def diff(a, b):
    from PIL import Image
    x = Image.open(a).convert("RGB")
    y = Image.open(b).convert("RGB")
    if x.size != y.size:
        print("size %dx%d %dx%d" % (x.size + y.size))
        return
    print(sum(1 for p, q in zip(x.getdata(), y.getdata()) if p != q))


def orphans(path):
    import pikepdf
    pdf = pikepdf.open(path)
    seen = set()
    stack = [pdf.trailer]
    while stack:
        o = stack.pop()
        if isinstance(o, (pikepdf.Dictionary, pikepdf.Stream)):
            values = [o[k] for k in o.keys()]
        elif isinstance(o, pikepdf.Array):
            values = list(o)
        else:
            continue
        for v in values:
            if isinstance(v, (pikepdf.Dictionary, pikepdf.Stream, pikepdf.Array)):
                if v.is_indirect:
                    if v.objgen in seen:
                        continue
                    seen.add(v.objgen)
                stack.append(v)
    left = []
    for o in pdf.objects:
        if not isinstance(o, (pikepdf.Dictionary, pikepdf.Stream, pikepdf.Array)) or o.objgen in seen:
            continue
        if isinstance(o, pikepdf.Stream) and o.get("/Type") in (pikepdf.Name.ObjStm, pikepdf.Name.XRef):
            continue
        left.append("%d %d" % o.objgen)
    print(" ".join(left))


def images(path):
    import pikepdf
    pdf = pikepdf.open(path)
    lines = []
    for page in pdf.pages:
        xobjects = page.Resources.get("/XObject", {})
        for name in xobjects.keys():
            x = xobjects[name]
            if x.get("/Subtype") == pikepdf.Name.Image:
                lines.append("%d %d %s %d" % (int(x.Width), int(x.Height), x.get("/Filter"), len(x.read_raw_bytes())))
    print("\n".join(sorted(lines)))


if __name__ == "__main__":
    {"make": make, "dpi": dpi, "diff": diff, "orphans": orphans, "images": images}[sys.argv[1]](*sys.argv[2:])
