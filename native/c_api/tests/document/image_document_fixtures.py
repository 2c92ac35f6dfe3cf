#!/usr/bin/env python3
"""Image files for the image document tests, written into the folder given: one file per
format, JPEG files with every Exif orientation that turns the image, multi-page TIFF
files and a file of no image format. Usage: image_document_fixtures.py <folder>"""
import os
import subprocess
import sys

from PIL import Image


def picture(width, height, mode="RGB"):
    image = Image.new(mode, (width, height))
    for y in range(height):
        for x in range(width):
            if mode == "RGB":
                image.putpixel((x, y), ((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256))
            else:
                image.putpixel((x, y), (x * 11 + y * 3) % 256)
    return image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def path(name):
        return os.path.join(out, name)

    picture(64, 48).save(path("photo.jpg"), dpi=(300, 200))
    # JFIF without density units: no resolution.
    picture(40, 30).save(path("plain.jpg"))
    picture(33, 21).save(path("image.png"), dpi=(150, 150))
    picture(24, 18, "L").save(path("image.gif"))
    picture(20, 12).save(path("image.bmp"), dpi=(120, 120))
    picture(37, 23).save(path("image.ppm"))
    # JPEG 2000 by the reference encoder, from a PPM.
    subprocess.run(["opj_compress", "-i", path("image.ppm"), "-o", path("image.jp2"), "-n", "2"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(path("image.ppm"))

    # Stored 64 x 48 at 300 x 100 dpi, turned by the Exif orientation.
    for orientation in range(1, 9):
        exif = Image.Exif()
        exif[0x0112] = orientation
        picture(64, 48).save(path("orient%d.jpg" % orientation), dpi=(300, 100), exif=exif.tobytes())

    # Three pages of different sizes and resolutions, and a file of one page.
    pages = [picture(50, 40), picture(30, 70, "L"), picture(90, 20)]
    pages[0].save(path("three.tif"), save_all=True, append_images=pages[1:], dpi=(200, 100),
                  compression="tiff_deflate")
    # Per-page resolutions through tiffcp, which keeps each page's own tags.
    singles = []
    for i, (page, dpi) in enumerate(zip(pages, [(72, 72), (144, 96), (300, 300)])):
        name = path("page%d.tif" % i)
        page.save(name, dpi=dpi)
        singles.append(name)
    subprocess.run(["tiffcp"] + singles + [path("mixed.tif")], check=True)
    for name in singles:
        os.remove(name)
    picture(16, 16).save(path("single.tif"))
    # A TIFF file without a resolution tag.
    picture(10, 10).save(path("nores.tif"))

    with open(path("notimage.bin"), "wb") as f:
        f.write(b"This is plain text, not an image of any kind.\n" * 20)
    # Recognised by their signatures, unreadable after them.
    with open(path("broken.tif"), "wb") as f:
        f.write(b"II*\x00" + b"\x00\xff\xff\x7f" + b"\x00" * 40)
    with open(path("broken.jpg"), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"\xff\xc0\x00\x02" + b"\x00" * 40)


if __name__ == "__main__":
    main()
