#!/usr/bin/env python3
"""Colour pages at 300 dpi for the picture-region tests, made at test time.

    tif_ocrpictures.py make DIR

Pillow draws text with a TrueType font and pastes photographs (a desktop wallpaper when
one is installed, else generated gradients with noise) at known rectangles.

DIR/index lists one page per line:  file  rectangles
  rectangles: "-" for none, else "left,top,right,bottom" (right and bottom exclusive)
  joined by ";", in the order the pictures are expected.
"""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 1200, 1400
WORDS = ("the quick brown fox jumps over lazy dogs while scanned pages keep their text "
         "sharp and their pictures soft recognition of regions").split()


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def text_page(seed, skip=(), size=(W, H)):
    """A page of paragraphs (10 pt body, a coloured heading), leaving the rectangles out."""
    rnd = random.Random(seed)
    img = Image.new("RGB", size, (250, 250, 247))
    draw = ImageDraw.Draw(img)
    draw.text((80, 50), "Annual report of the region", font=font(64), fill=(30, 60, 150))
    body = font(42)
    y = 160
    while y < size[1] - 80:
        x = 80
        while x < size[0] - 200:
            word = rnd.choice(WORDS)
            w = draw.textlength(word, font=body)
            box = (x, y, x + w, y + 52)
            if not any(box[0] < r[2] + 30 and box[2] > r[0] - 30 and box[1] < r[3] + 30 and box[3] > r[1] - 30
                       for r in skip):
                draw.text((x, y), word, font=body, fill=(15, 15, 15))
            x += w + 22
        y += 60
    return img


def photo(w, h, seed):
    """A continuous-tone picture: colour gradients with blurred noise."""
    rnd = random.Random(seed)
    grad = Image.linear_gradient("L").resize((w, h))
    grad2 = grad.rotate(90, expand=False).resize((w, h))
    # Texture shared by the channels, as the brightness of a scene varies more than its hue.
    noise = Image.effect_noise((w, h), 90).filter(ImageFilter.GaussianBlur(0.7))
    bands = []
    for k in range(3):
        base = grad if k == 0 else grad2 if k == 1 else Image.new("L", (w, h), rnd.randint(60, 160))
        bands.append(Image.blend(base, noise, 0.75))
    return Image.merge("RGB", bands)


def wallpaper(w, h, seed):
    # Named images of desktop-base, never whatever else a machine keeps beside them.
    paths = ["/usr/share/desktop-base/active-theme/grub/grub-16x9.png",
             "/usr/share/desktop-base/emerald-theme/grub/grub-16x9.png"]
    for path in paths:
        try:
            img = Image.open(path).convert("RGB")
        except OSError:
            continue
        if img.width >= w and img.height >= h:
            # Wallpapers may hold flat areas; noise keeps every block continuous-tone.
            crop = img.crop((0, 0, w, h))
            return Image.blend(crop, photo(w, h, seed), 0.5)
    return photo(w, h, seed)


def main():
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    lines = []

    def page(name, rects, seed, maker=photo, size=(W, H)):
        img = text_page(seed, rects, size)
        for i, r in enumerate(rects):
            img.paste(maker(r[2] - r[0], r[3] - r[1], seed * 10 + i), (r[0], r[1]))
        img.save(os.path.join(out, name), dpi=(300, 300))
        return img

    def entry(name, expected):
        lines.append("%s %s" % (name, ";".join("%d,%d,%d,%d" % r for r in expected) or "-"))

    page("text_only.tif", [], 1)
    entry("text_only.tif", [])
    one = [(203, 317, 611, 700)]
    page("one_photo.tif", one, 2)
    entry("one_photo.tif", one)
    wall = [(150, 805, 1050, 1190)]
    page("wallpaper.tif", wall, 3, wallpaper)
    entry("wallpaper.tif", wall)
    two = [(130, 250, 500, 600), (650, 800, 1075, 1250)]
    page("two_photos.tif", two, 4)
    entry("two_photos.tif", two)
    # Touching side by side: one picture over both.
    pair = [(250, 400, 600, 760), (600, 400, 930, 760)]
    page("touching_pair.tif", pair, 5)
    entry("touching_pair.tif", [(250, 400, 930, 760)])
    # At the left and bottom borders.
    border = [(0, 980, 520, H)]
    page("border_photo.tif", border, 6)
    entry("border_photo.tif", border)
    # At the right border of a page whose last block column and row are partial.
    right = [(700, 300, 1203, 760)]
    page("right_partial.tif", right, 10, size=(1203, 1405))
    entry("right_partial.tif", right)
    # Too low to be a picture: 40 pixels.
    page("strip_photo.tif", [(300, 500, 900, 540)], 7)
    entry("strip_photo.tif", [])
    img = page("ycbcr_photo.tif", one, 8)
    img.convert("YCbCr").save(os.path.join(out, "ycbcr_photo.tif"))
    entry("ycbcr_photo.tif", one)
    text_page(9).convert("L").save(os.path.join(out, "gray_text.tif"))
    Image.new("RGB", (W, H), (240, 238, 230)).save(os.path.join(out, "uniform.tif"))
    entry("uniform.tif", [])
    Image.new("RGB", (8, 300), (10, 200, 30)).save(os.path.join(out, "narrow.tif"))
    entry("narrow.tif", [])
    with open(os.path.join(out, "index"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "make":
        sys.exit("usage: tif_ocrpictures.py make DIR")
    main()
