#!/usr/bin/python3
"""Fixtures and peers of the toolbox resource and text tests.

  fonts DIR             copies of Liberation Sans renamed to the family Arial (Regular and
                        Bold), for lookups of a family that only some machines have
  images DIR            image files made by PIL and ImageMagick: an RGB JPEG, a gray JPEG,
                        an RGB PNG, an LZW RGB TIFF, one-bit PNG and TIFF (G4) files, a
                        JPEG 2000 file when PIL can write one; and img2pdf's PDF of each
  widths FONT SIZE TC TW TH TEXT...
                        reportlab's advance of each text (UTF-8) in the TrueType file at the
                        size, with Tc per character, Tw per space and the scaling applied
  lines OUT FONT SIZE X Y LEADING TEXT...
                        reportlab's page (612 x 792) with the texts as lines from (X, Y),
                        each a leading below the one before
"""
import io
import os
import subprocess
import sys


def fonts(folder):
    from fontTools.ttLib import TTFont

    base = "/usr/share/fonts/truetype/liberation2/"
    for src, style, ps, full in (
        ("LiberationSans-Regular.ttf", "Regular", "ArialMT", "Arial"),
        ("LiberationSans-Bold.ttf", "Bold", "Arial-BoldMT", "Arial Bold"),
    ):
        font = TTFont(base + src)
        name = font["name"]
        keep = []
        for record in name.names:
            if record.nameID in (1, 2, 4, 6, 16, 17):
                continue
            keep.append(record)
        name.names = keep
        for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
            name.setName("Arial", 1, platform, encoding, language)
            name.setName(style, 2, platform, encoding, language)
            name.setName(full, 4, platform, encoding, language)
            name.setName(ps, 6, platform, encoding, language)
        font.save(os.path.join(folder, ps + ".ttf"))


def images(folder):
    from PIL import Image, ImageDraw

    def picture(mode, size=(120, 80)):
        image = Image.new(mode, size, "white")
        draw = ImageDraw.Draw(image)
        draw.rectangle((10, 10, 70, 50), fill="red" if mode == "RGB" else 0)
        draw.ellipse((60, 20, 110, 70), fill="blue" if mode == "RGB" else 128)
        return image

    picture("RGB").save(os.path.join(folder, "rgb.jpg"), quality=90)
    picture("L").save(os.path.join(folder, "gray.jpg"), quality=90)
    picture("RGB").save(os.path.join(folder, "rgb.png"))
    try:
        picture("RGB").save(os.path.join(folder, "rgb.jp2"))
    except Exception:
        pass
    bits = Image.new("1", (64, 48), 1)
    ImageDraw.Draw(bits).rectangle((8, 8, 40, 30), fill=0)
    bits.save(os.path.join(folder, "mask.png"))
    # ImageMagick writes the TIFF files: LZW colour and a CCITT G4 one-bit image.
    subprocess.run(["convert", os.path.join(folder, "rgb.png"), "-compress", "lzw",
                    os.path.join(folder, "rgb.tif")], check=True)
    subprocess.run(["convert", os.path.join(folder, "mask.png"), "-monochrome", "-compress", "group4",
                    os.path.join(folder, "mask.tif")], check=True)
    try:
        import img2pdf
        for name in ("rgb.jpg", "gray.jpg", "rgb.png", "rgb.tif", "mask.png", "mask.tif"):
            with open(os.path.join(folder, name + ".img2pdf.pdf"), "wb") as out:
                out.write(img2pdf.convert(os.path.join(folder, name)))
    except Exception as error:  # the tests compare only what img2pdf made
        print("img2pdf:", error, file=sys.stderr)


def widths(font, size, tc, tw, th, texts):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont

    pdfmetrics.registerFont(TTFont("F", font))
    for text in texts:
        w = pdfmetrics.stringWidth(text, "F", size)
        w += tc * len(text) + tw * text.count(" ")
        print("%.6f" % (w * th))


def lines(out, font, size, x, y, leading, texts):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont("F", font))
    c = canvas.Canvas(out, pagesize=(612, 792))
    t = c.beginText(x, y)
    t.setFont("F", size, leading)
    for text in texts:
        t.textLine(text)
    c.drawText(t)
    c.showPage()
    c.save()


def main():
    command = sys.argv[1]
    if command == "fonts":
        fonts(sys.argv[2])
    elif command == "images":
        images(sys.argv[2])
    elif command == "widths":
        widths(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]),
               sys.argv[7:])
    elif command == "lines":
        lines(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]),
              float(sys.argv[7]), sys.argv[8:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
