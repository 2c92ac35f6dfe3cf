#!/usr/bin/env python3
"""Writes the inputs of capi_optimizer_image2pdf_bench into the folder given: photos100.pdf,
100 letter pages each holding a 300 DPI JPEG photo (750 by 600 samples) and a line of
text, drawn by reportlab; scan000.jpg to scan019.jpg, A4 gray scans at 300 DPI (2480 by
3508 samples) that the bench lists ten times over for 200 pages; and g4_100.tif, a
100-page CCITT G4 TIFF of A4 pages at 200 DPI made by ImageMagick and tiffcp."""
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


def main():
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
