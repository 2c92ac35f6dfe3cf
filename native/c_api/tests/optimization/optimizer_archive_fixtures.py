#!/usr/bin/env python3
"""Fixtures and checks of optimizer_archive_test.

make DIR        one-page PDFs written by img2pdf from images that Pillow makes of a
                desktop-base photograph, each page the image's size at 100 dpi:
                colour.pdf, a colour JPEG scan (text lines on tinted paper above the
                photograph); grayish.pdf, the same scan made gray but for a red 8 x 8
                mark at (400, 100); coarse.pdf, the colour scan at JPEG quality 20 (no
                JPEG 2000 at the profile's quality is smaller); gray-rgb.pdf, an RGB JPEG
                whose every pixel is gray; photo.pdf, the photograph as PNG (Flate); and
                flat.pdf (pikepdf), a page of flat colour bands stored by Flate at level 1
                without a predictor, which Flate with the PNG predictors makes smaller
images PDF      one line per image XObject: width, height, components, filter, stored length
pixel PDF X Y   the colour "R G B" of the page rendered at 100 dpi (pdftoppm) at X, Y
diff A B        the number of pixels in which the pages of A and B rendered at 100 dpi
                differ, or "size"
"""
import io
import subprocess
import sys
import zlib

PHOTO = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png"


def make(d):
    import img2pdf
    import pikepdf
    from PIL import Image, ImageDraw

    photo = Image.open(PHOTO).convert("RGB").resize((850, 480))
    page = Image.new("RGB", (850, 1100), (244, 238, 226))
    page.paste(photo, (0, 300))
    draw = ImageDraw.Draw(page)
    for y in range(60, 280, 18):
        draw.line((60, y, 60 + (y * 37) % 700, y), fill=(30, 30, 40), width=3)
    gray = page.convert("L").convert("RGB")
    mark = gray.copy()
    ImageDraw.Draw(mark).rectangle((400, 100, 407, 107), fill=(210, 20, 20))

    def jpeg(image, quality):
        out = io.BytesIO()
        image.save(out, "JPEG", quality=quality, dpi=(100, 100))
        return out.getvalue()

    def pdf(name, data):
        with open(d + "/" + name, "wb") as f:
            f.write(img2pdf.convert(data))

    pdf("colour.pdf", jpeg(page, 85))
    pdf("grayish.pdf", jpeg(mark, 85))
    pdf("coarse.pdf", jpeg(page, 20))
    pdf("gray-rgb.pdf", jpeg(gray, 85))
    out = io.BytesIO()
    photo.save(out, "PNG", dpi=(100, 100))
    pdf("photo.pdf", out.getvalue())

    w, h = 600, 400
    colours = [(200, 40, 40), (40, 160, 60), (30, 60, 200), (250, 220, 60), (255, 255, 255)]
    rows = b"".join(bytes(c for x in range(w) for c in colours[(x // 50 + y // 40) % 5]) for y in range(h))
    doc = pikepdf.new()
    image = pikepdf.Stream(doc, zlib.compress(rows, 1))
    image.Type = pikepdf.Name.XObject
    image.Subtype = pikepdf.Name.Image
    image.Width = w
    image.Height = h
    image.ColorSpace = pikepdf.Name.DeviceRGB
    image.BitsPerComponent = 8
    image.Filter = pikepdf.Name.FlateDecode
    sheet = doc.add_blank_page(page_size=(w * 0.72, h * 0.72))
    sheet.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im=doc.make_indirect(image)))
    sheet.Contents = doc.make_stream(b"q %g 0 0 %g 0 0 cm /Im Do Q\n" % (w * 0.72, h * 0.72))
    doc.save(d + "/flat.pdf")


def images(path):
    import pikepdf
    lines = []
    with pikepdf.open(path) as doc:
        for obj in doc.objects:
            if isinstance(obj, pikepdf.Stream) and obj.get("/Subtype") == "/Image":
                space = obj.get("/ColorSpace")
                n = {"/DeviceGray": 1, "/DeviceRGB": 3, "/DeviceCMYK": 4}.get(str(space), 0)
                filt = obj.get("/Filter")
                if isinstance(filt, pikepdf.Array):
                    filt = " ".join(str(f) for f in filt)
                lines.append("%d %d %d %s %d" % (obj.Width, obj.Height, n, filt, len(obj.read_raw_bytes())))
    print("\n".join(sorted(lines)))


def render(path):
    from PIL import Image
    png = subprocess.run(["pdftoppm", "-r", "100", "-png", "-singlefile", path], check=True,
                         stdout=subprocess.PIPE).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "images":
        images(sys.argv[2])
    elif sys.argv[1] == "pixel":
        print("%d %d %d" % render(sys.argv[2]).getpixel((int(sys.argv[3]), int(sys.argv[4]))))
    elif sys.argv[1] == "diff":
        from PIL import ImageChops
        a, b = render(sys.argv[2]), render(sys.argv[3])
        if a.size != b.size:
            print("size")
            return
        box = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
        print(box.histogram()[255])


if __name__ == "__main__":
    main()
