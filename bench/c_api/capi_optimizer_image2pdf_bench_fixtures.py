#!/usr/bin/env python3
"""Writes the inputs of capi_optimizer_image2pdf_bench into the folder given: photos100.pdf,
100 letter pages each holding a 300 DPI JPEG photo (750 by 600 samples) and a line of
text, drawn by reportlab; scan000.jpg to scan019.jpg, A4 gray scans at 300 DPI (2480 by
3508 samples) that the bench lists ten times over for 200 pages; and g4_100.tif, a
100-page CCITT G4 TIFF of A4 pages at 200 DPI made by ImageMagick and tiffcp.

With "pages DIR": pngphoto-0.pdf to pngphoto-5.pdf, the 1920 x 1080 desktop-base
wallpapers as PNG pages (Flate, 96 DPI), and jpegscan-0.pdf to jpegscan-5.pdf, A4 colour
scans at 300 DPI (the wallpaper below lines of text on tinted paper, JPEG quality 85),
each page written by img2pdf."""
import os
import subprocess
import sys

from PIL import Image, ImageDraw
from reportlab.pdfgen import canvas


def photo(w, h, seed):
    noise = Image.effect_noise((w, h), 24 + seed % 16)
    grad = Image.linear_gradient("L").resize((w, h))
    radial = Image.radial_gradient("L").resize((w, h))
    r = Image.blend(grad, noise, 0.35)
    g = Image.blend(radial, noise, 0.25)
    b = Image.blend(grad.rotate(90 + seed).resize((w, h)), radial, 0.5)
    return Image.merge("RGB", (r, g, b))


WALLPAPERS = ["emerald", "futureprototype", "homeworld", "joy", "moonlight", "softwaves"]


def pages(folder):
    import img2pdf
    os.makedirs(folder, exist_ok=True)
    for i, theme in enumerate(WALLPAPERS):
        path = "/usr/share/desktop-base/%s-theme/grub/grub-16x9.png" % theme
        wallpaper = Image.open(path).convert("RGB")
        png = os.path.join(folder, "pngphoto-%d.png" % i)
        wallpaper.save(png, dpi=(96, 96))
        with open(os.path.join(folder, "pngphoto-%d.pdf" % i), "wb") as f:
            f.write(img2pdf.convert(png))
        scan = Image.new("RGB", (2480, 3508), (243, 239, 228))
        scan.paste(wallpaper.resize((2480, 1395)), (0, 1900))
        draw = ImageDraw.Draw(scan)
        for y in range(250, 1800, 50):
            draw.rectangle([200, y, 200 + (y * 7 + i * 131) % 2000, y + 18], fill=(25, 25, 35))
        jpg = os.path.join(folder, "jpegscan-%d.jpg" % i)
        scan.save(jpg, quality=85, dpi=(300, 300))
        with open(os.path.join(folder, "jpegscan-%d.pdf" % i), "wb") as f:
            f.write(img2pdf.convert(jpg))


def main():
    if sys.argv[1] == "pages":
        pages(sys.argv[2])
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    c = canvas.Canvas(os.path.join(folder, "photos100.pdf"), pagesize=(612, 792))
    for p in range(100):
        name = os.path.join(folder, "photo%03d.jpg" % p)
        photo(750, 600, p).save(name, quality=90, dpi=(300, 300))
        c.setFont("Helvetica", 14)
        c.drawString(72, 740, "Photo page %d" % (p + 1))
        c.drawImage(name, 72, 300, width=180, height=144)
        c.showPage()
    c.save()
    for i in range(20):
        scan = Image.blend(Image.linear_gradient("L").resize((2480, 3508)), Image.effect_noise((2480, 3508), 12), 0.2)
        draw = ImageDraw.Draw(scan)
        for y in range(300, 3300, 60):
            draw.rectangle([200, y, 200 + (y * 7 + i * 131) % 2000, y + 20], fill=20)
        scan.save(os.path.join(folder, "scan%03d.jpg" % i), quality=85, dpi=(300, 300))
    page = Image.new("1", (1654, 2339), 1)
    draw = ImageDraw.Draw(page)
    for y in range(200, 2200, 40):
        draw.rectangle([150, y, 150 + (y * 13) % 1300, y + 14], fill=0)
    page.save(os.path.join(folder, "bw.png"))
    one = os.path.join(folder, "g4_1.tif")
    subprocess.run(["convert", os.path.join(folder, "bw.png"), "-density", "200", "-units", "PixelsPerInch",
                    "-compress", "Group4", one], check=True)
    subprocess.run(["tiffcp", "-c", "g4"] + [one] * 100 + [os.path.join(folder, "g4_100.tif")], check=True)


if __name__ == "__main__":
    main()
