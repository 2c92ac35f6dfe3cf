#!/usr/bin/python3
"""Inputs of optimizer_images_bench.

"bench FOLDER COUNT" writes COUNT one-page PDFs (scan-N.pdf) wrapped by img2pdf, each a
300-dpi colour scan of 8.5 x 5.5 inches: lines of dark text on tinted paper beside a
photograph.

"tiledjpx FOLDER" writes tiled-jpx.pdf: a 4080 x 4112 gray image of fine stripes in a
JPEG 2000 codestream of 65,535 tiles of 16 x 16 (opj_compress, ratio 16), painted over
a letter page."""
import os
import random
import subprocess
import sys
import tempfile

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


def tiled_jpx(path):
    w, h = 4080, 4112
    row = bytes((x * 7) & 0xFF for x in range(w))
    with tempfile.TemporaryDirectory() as t:
        with open(t + "/in.pgm", "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h))
            for y in range(h):
                f.write(row[y % 97:] + row[:y % 97])
        subprocess.run(["opj_compress", "-i", t + "/in.pgm", "-o", t + "/t.j2k", "-t", "16,16", "-n", "1",
                        "-r", "16"], check=True, stdout=subprocess.DEVNULL)
        data = open(t + "/t.j2k", "rb").read()
    content = b"q 612 0 0 792 0 0 cm /Im Do Q"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >>"
               b" /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
               b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray"
               b" /BitsPerComponent 8 /Filter /JPXDecode /Length %d >>\nstream\n" % (w, h, len(data)) + data +
               b"\nendstream"]
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__" and sys.argv[1] == "tiledjpx":
    tiled_jpx(os.path.join(sys.argv[2], "tiled-jpx.pdf"))
elif __name__ == "__main__" and sys.argv[1] == "bench":
    folder, count = sys.argv[2], int(sys.argv[3])
    for i in range(count):
        scan(os.path.join(folder, "scan-%d.pdf" % i), i)
