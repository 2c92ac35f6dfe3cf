#!/usr/bin/python3
"""Scanned pages for optimizer_images_bench: "bench FOLDER COUNT" writes COUNT one-page
PDFs (scan-N.pdf) wrapped by img2pdf, each a 300-dpi colour scan of 8.5 x 5.5 inches:
lines of dark text on tinted paper beside a photograph."""
import os
import random
import sys

import img2pdf
from PIL import Image, ImageDraw, ImageFont

# Photographs of the texlive documentation (Debian's texlive-*-doc), pasted into the scans;
# without them, grain over a gradient stands in.
PHOTOS = ["/usr/share/doc/texlive-doc/latex/hvfloat/sonne-meer.jpg",
          "/usr/share/doc/texlive-doc/latex/callouts/A319neo.jpg",
          "/usr/share/doc/texlive-doc/latex/xput/koepi.jpg",
          "/usr/share/doc/texlive-doc/latex/tikz-imagelabels/pleiades.jpg"]
WORDS = ("optimizer layers mixed raster content scanned pages photographs background foreground mask "
         "resolution quality pictures compression document").split()


def scan(path, seed):
    rnd = random.Random(seed)
    w, h = 2550, 1650
    img = Image.new("RGB", (w, h), (250, 247, 238))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 42)
    for y in range(60, h - 80, 64):
        d.text((80, y), " ".join(rnd.choice(WORDS) for _ in range(4)), font=font, fill=(25, 25, 35))
    pw, ph = 700, 520
    photos = [p for p in PHOTOS if os.path.exists(p)]
    if photos:
        photo = Image.open(photos[seed % len(photos)]).convert("RGB").resize((pw, ph))
    else:
        photo = Image.effect_noise((pw, ph), 60).convert("RGB")
        grad = Image.linear_gradient("L").resize((pw, ph)).convert("RGB")
        photo = Image.blend(photo, grad, 0.5)
        tint = Image.new("RGB", (pw, ph), (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
        photo = Image.blend(photo, tint, 0.4)
    img.paste(photo, (w - pw - 80, 200 + (seed % 3) * 250))
    png = path[:-4] + ".png"
    img.save(png, dpi=(300, 300))
    with open(path, "wb") as f:
        f.write(img2pdf.convert(png))
    os.remove(png)


if __name__ == "__main__" and sys.argv[1] == "bench":
    folder, count = sys.argv[2], int(sys.argv[3])
    for i in range(count):
        scan(os.path.join(folder, "scan-%d.pdf" % i), i)
