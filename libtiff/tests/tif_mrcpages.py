#!/usr/bin/env python3
"""Scanned-looking colour pages for the MRC compressor's tests, and the page put together
again from the compressor's layers.

    tif_mrcpages.py make DIR
    tif_mrcpages.py assemble MRC.tif PAGE OUT.tif

make: text set by reportlab in a PDF and rendered at 300 dpi by pdftoppm, with photographs
pasted at known boxes (three pages of layouts and ten "legible" pages) (a desktop-base wallpaper when one is installed, else generated
gradients with noise). DIR/index lists one page per line: "file width height boxes",
boxes "-" or "left,top,right,bottom" joined by ";". The pages are binary PPM files.

assemble: reads the MRC page PAGE (0-based) of MRC.tif, following the SubIFDs link and the
next-directory links of the sub-images itself, the pixels through tiffcp or tiff2rgba and
tifffile:
mask ? background :
foreground, the layers enlarged to the page by repeating pixels, and every picture
(ImageLayer 3, 2) placed at XPosition, YPosition. Writes the page as an RGB (or gray) TIFF
and prints one line per directory: "kind width height page" for the test to check.
"""
import os
import random
import struct
import subprocess
import sys

W, H = 1000, 1200


def text_pdf(path, seed, skip):
    from reportlab.lib.pagesizes import inch
    from reportlab.pdfgen import canvas
    rnd = random.Random(seed)
    words = ("scanned pages keep their text sharp while the pictures stay soft and the paper "
             "turns into a smooth background layer of the mixed raster content").split()
    pw, ph = W * 72.0 / 300, H * 72.0 / 300
    c = canvas.Canvas(path, pagesize=(pw, ph))
    c.setFillColorRGB(0.1, 0.2, 0.55)
    c.setFont("Helvetica-Bold", 16)
    c.drawString(18, ph - 30, "Quarterly report of the region")
    c.setFillColorRGB(0.05, 0.05, 0.05)
    c.setFont("Times-Roman", 10)
    y = ph - 55
    while y > 20:
        x = 18
        while x < pw - 60:
            word = rnd.choice(words)
            w = c.stringWidth(word, "Times-Roman", 10)
            px0, py0, px1, py1 = x * 300 / 72, (ph - y - 10) * 300 / 72, (x + w) * 300 / 72, (ph - y + 3) * 300 / 72
            if not any(px0 < r[2] + 12 and px1 > r[0] - 12 and py0 < r[3] + 12 and py1 > r[1] - 12 for r in skip):
                c.drawString(x, y, word)
            x += w + 4
        y -= 13
    c.showPage()
    c.save()
    del inch


def photo(w, h, seed, grain=0.7):
    from PIL import Image, ImageFilter
    rnd = random.Random(seed)
    grad = Image.linear_gradient("L").resize((w, h))
    grad2 = grad.rotate(90).resize((w, h))
    noise = Image.effect_noise((w, h), 90).filter(ImageFilter.GaussianBlur(0.7))
    bands = []
    for k in range(3):
        base = grad if k == 0 else grad2 if k == 1 else Image.new("L", (w, h), rnd.randint(60, 160))
        bands.append(Image.blend(base, noise, grain))
    return Image.merge("RGB", bands)


def wallpaper(w, h, seed, grain=0.7):
    from PIL import Image
    # Named images of desktop-base, never whatever else a machine keeps beside them.
    for path in ("/usr/share/desktop-base/active-theme/grub/grub-16x9.png",
                 "/usr/share/desktop-base/emerald-theme/grub/grub-16x9.png"):
        try:
            img = Image.open(path).convert("RGB")
        except OSError:
            continue
        if img.width >= w and img.height >= h:
            return Image.blend(img.crop((0, 0, w, h)), photo(w, h, seed, grain), 0.4)
    return photo(w, h, seed, grain)


def make(out):
    from PIL import Image
    os.makedirs(out, exist_ok=True)
    pages = [
        ("text.ppm", []),
        ("photos.ppm", [(103, 217, 511, 600), (560, 700, 937, 1090)]),
        ("edges.ppm", [(0, 900, 480, H), (640, 0, W, 333)]),
    ]
    # Ten pages of text with a photograph or two, for legibility and size; their photographs
    # have the finer grain of a scanned print.
    for n in range(10):
        boxes = [(90 + 13 * n, 330 + 17 * n, 470 + 11 * n, 690 + 9 * n)]
        if n % 2:
            boxes.append((600 - 7 * n, 820, 930, 1130 - 5 * n))
        pages.append(("legible%d.ppm" % n, boxes))
    lines = []
    for seed, (name, boxes) in enumerate(pages, 1):
        pdf = os.path.join(out, name + ".pdf")
        text_pdf(pdf, seed, boxes)
        stem = os.path.join(out, name + ".render")
        subprocess.run(["pdftoppm", "-r", "300", "-singlefile", pdf, stem], check=True)
        img = Image.open(stem + ".ppm").convert("RGB")
        os.remove(stem + ".ppm")
        if img.size != (W, H):
            img = img.resize((W, H))
        grain = 0.3 if name.startswith("legible") else 0.7
        for i, b in enumerate(boxes):
            maker = wallpaper if i == 0 else photo
            img.paste(maker(b[2] - b[0], b[3] - b[1], seed * 10 + i, grain), (b[0], b[1]))
        img.save(os.path.join(out, name))
        lines.append("%s %d %d %s" % (name, W, H, ";".join("%d,%d,%d,%d" % b for b in boxes) or "-"))
    with open(os.path.join(out, "index"), "w") as f:
        f.write("\n".join(lines) + "\n")


def reader(path):
    """The directories of a TIFF file as this script reads them itself: per offset the tags
    (tag: type, count, value, position of the value field) and the next offset."""
    data = open(path, "rb").read()
    e = "<" if data[:2] == b"II" else ">"

    def ifd(off):
        n = struct.unpack_from(e + "H", data, off)[0]
        tags = {}
        for i in range(n):
            tag, typ, count, value = struct.unpack_from(e + "HHII", data, off + 2 + 12 * i)
            tags[tag] = (typ, count, value, off + 2 + 12 * i + 8)
        return tags, struct.unpack_from(e + "I", data, off + 2 + 12 * n)[0]

    return data, e, ifd


def chain(ifd, off):
    offsets = []
    while off and len(offsets) < 1000:
        offsets.append(off)
        off = ifd(off)[1]
    return offsets


def assemble(src, page_index, out):
    """libtiff's tools decode (tifffile alone reads neither CCITT nor JPEG without imagecodecs):
    each chain is made the main chain of a copy of the file, which tiffcp or tiff2rgba writes
    uncompressed, and tifffile reads the pixels of that. The tags come from the file."""
    import numpy as np
    import tempfile
    import tifffile
    data, e, ifd = reader(src)
    pages = chain(ifd, struct.unpack_from(e + "I", data, 4)[0])
    tmp = tempfile.mkdtemp(prefix="mrc-assemble-")

    def pixels(first, count, rgb=False):
        patched = bytearray(data)
        struct.pack_into(e + "I", patched, 4, first)
        a, b = os.path.join(tmp, "chain.tif"), os.path.join(tmp, "plain.tif")
        open(a, "wb").write(bytes(patched))
        # tiff2rgba turns JPEG's subsampled YCbCr into RGB; the one-bit mask goes by tiffcp.
        tool = ["tiff2rgba", "-n"] if rgb else ["tiffcp", "-c", "none"]
        subprocess.run(tool + [a, b], check=True, stderr=subprocess.DEVNULL)
        with tifffile.TiffFile(b) as tif:
            arrays = [p.asarray() for p in tif.pages[:count]]
        return [x if x.ndim == 3 else x[:, :, None] for x in arrays]

    def shorts(tags, tag):
        if tag not in tags:
            return None
        typ, count, value, at = tags[tag]
        return struct.unpack_from(e + "H" * count, data, at if count * 2 <= 4 else value)

    def rational(tags, tag):
        if tag not in tags:
            return 0.0
        num, den = struct.unpack_from(e + "II", data, tags[tag][2])
        return num / den

    tags, _ = ifd(pages[page_index])
    mask = pixels(pages[page_index], 1)[0][:, :, 0]
    h, w = mask.shape
    number = shorts(tags, 297)
    print("page %d %d %s" % (w, h, number[0] if number else "-"))
    subs = chain(ifd, tags[330][2]) if 330 in tags else []
    arrays = pixels(subs[0], len(subs), True) if subs else []
    layers = {}
    pictures = []
    for off, a in zip(subs, arrays):
        t, _ = ifd(off)
        layer = shorts(t, 34732) or (0, 0)
        number = shorts(t, 297)
        if shorts(t, 262)[0] != 2:
            a = a[:, :, :1]
        kind = {(1, 1): "background", (3, 1): "foreground", (3, 2): "picture"}.get(tuple(layer), "other")
        print("%s %d %d %s" % (kind, a.shape[1], a.shape[0], number[0] if number else "-"))
        if kind == "picture":
            x = int(round(rational(t, 286) * rational(t, 282)))
            y = int(round(rational(t, 287) * rational(t, 283)))
            pictures.append((x, y, a))
        else:
            layers[kind] = a

    def enlarge(a):
        ys = (np.arange(h) * a.shape[0]) // h
        xs = (np.arange(w) * a.shape[1]) // w
        return a[ys][:, xs]

    # Photometric 4 as tiffcp leaves it: 1 is paper, where the background shows.
    paper = mask != 0
    result = np.where(paper[:, :, None], enlarge(layers["background"]), enlarge(layers["foreground"]))
    # The chain holds the last picture first. A later picture shows the fill where it
    # overlaps an earlier one, so the earlier one goes on top.
    for x, y, a in pictures:
        result[y:y + a.shape[0], x:x + a.shape[1]] = a
    result = result.astype(np.uint8)
    if result.shape[2] == 1:
        result = result[:, :, 0]
    tifffile.imwrite(out, result, photometric="rgb" if result.ndim == 3 else "minisblack")
    for name in os.listdir(tmp):
        os.remove(os.path.join(tmp, name))
    os.rmdir(tmp)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "assemble":
        assemble(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        sys.exit("usage: tif_mrcpages.py make DIR | assemble MRC.tif PAGE OUT.tif")
