#!/usr/bin/env python3
"""Scanned-page fixtures of the recognition helpers' tests, made at test time.

    tif_ocrpages.py make DIR

Pillow writes the pages; tiffset marks the WhiteIsZero one. The pages are 833 x 833 so
that the central area at a margin of 0.02 is 800 x 800 pixels: 100 x 100 blocks of 8.

DIR/index lists one blank-page case per line:  file  expected
  expected: "blank", "content" (a decision), "undecided" (flag left as it was) or
  "unsupported" (the info message, flag left as it was).
DIR/median lists the per-channel median of median.tif as the first value whose
cumulative count reaches half the pixels.
"""
import os
import random
import subprocess
import sys

from PIL import Image

SIZE = 833
ORIGIN = 16  # the central area's first column and row


def block_origin(i):
    """The top-left pixel of the i-th block of the central area (row by row)."""
    return ORIGIN + 8 * (i % 100), ORIGIN + 8 * (i // 100)


def mark_blocks(img, count, pixels, value, spread=1):
    """Sets `pixels` pixels of each of `count` blocks spread over the area to `value`."""
    px = img.load()
    for i in range(count):
        bx, by = block_origin(i * spread)
        for k in range(pixels):
            px[bx + 1 + k % 6, by + 2 + k // 6] = value


def main():
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    cases = []

    def save(img, name, expected, **kw):
        img.save(os.path.join(out, name), **kw)
        cases.append((name, expected))

    white = (255, 255, 255)
    dark = (20, 30, 40)
    for dots, expected in ((0, "blank"), (1, "blank"), (20, "blank"), (21, "content")):
        img = Image.new("RGB", (SIZE, SIZE), white)
        mark_blocks(img, dots, 3, dark, spread=37)
        save(img, "rgb_dots%d.tif" % dots, expected)
    # Two dark pixels of a block are not content: the 3rd smallest value stays white.
    img = Image.new("RGB", (SIZE, SIZE), white)
    mark_blocks(img, 500, 2, dark)
    save(img, "rgb_pairs.tif", "blank")
    # Dots outside the central area do not count.
    img = Image.new("RGB", (SIZE, SIZE), white)
    px = img.load()
    for i in range(100):
        for k in range(4):
            px[2 + k, 8 * i + 3] = dark
            px[SIZE - 3, 8 * i + k] = dark
    save(img, "rgb_margin_dots.tif", "blank")
    # One channel alone: pure red dots on white differ in green and blue.
    img = Image.new("RGB", (SIZE, SIZE), white)
    mark_blocks(img, 21, 3, (255, 0, 0), spread=13)
    save(img, "rgb_red_dots.tif", "content")
    # Lighter pixels on gray paper: 5 per block are content (the 60th smallest is light), 4 are not.
    for pixels, expected in ((4, "blank"), (5, "content")):
        img = Image.new("RGB", (SIZE, SIZE), (128, 128, 128))
        mark_blocks(img, 30, pixels, (200, 200, 200), spread=7)
        save(img, "rgb_light%d.tif" % pixels, expected)
    # A difference of 34 is paper, 35 is content.
    for delta, expected in ((34, "blank"), (35, "content")):
        img = Image.new("L", (SIZE, SIZE), 200)
        mark_blocks(img, 25, 3, 200 - delta, spread=11)
        save(img, "gray_delta%d.tif" % delta, expected)
    img = Image.new("RGB", (SIZE, SIZE), white)
    mark_blocks(img, 21, 3, dark, spread=37)
    save(img, "rgb_dots21_lzw.tif", "content", compression="tiff_lzw")
    save(img.convert("YCbCr"), "ycbcr_dots21.tif", "content")

    # Bilevel: blocks of half black in a white page; 40 of them leave 99.6 % of the blocks
    # white, 50 leave 99.5 %.
    for mixed, expected in ((40, "blank"), (50, "undecided")):
        img = Image.new("1", (SIZE, SIZE), 1)
        mark_blocks(img, mixed, 32, 0, spread=3)
        save(img, "bilevel_mixed%d.tif" % mixed, expected)
        # The same share of black blocks on black paper.
        inv = Image.new("1", (SIZE, SIZE), 0)
        mark_blocks(inv, mixed, 32, 1, spread=3)
        save(inv, "bilevel_black%d.tif" % mixed, expected)
    img = Image.new("1", (SIZE, SIZE), 1)
    save(img, "bilevel_g4.tif", "blank", compression="group4")

    # Not supported: WhiteIsZero gray, palette, gray with alpha.
    img = Image.new("L", (SIZE, SIZE), 255)
    img.save(os.path.join(out, "gray_wiz.tif"))
    subprocess.run(["tiffset", "-s", "262", "0", os.path.join(out, "gray_wiz.tif")], check=True)
    cases.append(("gray_wiz.tif", "unsupported"))
    save(Image.new("P", (SIZE, SIZE), 0), "palette.tif", "unsupported")
    save(Image.new("LA", (64, 64), (255, 255)), "gray_alpha.tif", "unsupported")

    # Mask pages (not in the index): text on white, a tiny page, an odd width.
    from PIL import ImageDraw, ImageFont
    text = Image.new("RGB", (640, 480), white)
    draw = ImageDraw.Draw(text)
    try:
        font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 28)
    except OSError:
        font = ImageFont.load_default()
    for i, line in enumerate(("The quick brown fox jumps", "over the lazy dog 0123456789", "Recognition masks keep ink")):
        draw.text((30, 40 + 60 * i), line, fill=(0, 0, 0), font=font)
    draw.text((30, 300), "Blue ink on white paper", fill=(20, 40, 160), font=font)
    draw.rectangle((400, 360, 600, 440), fill=(240, 240, 240))
    draw.text((410, 380), "on gray", fill=(10, 10, 10), font=font)
    text.save(os.path.join(out, "text.tif"))
    text.convert("L").save(os.path.join(out, "text_gray.tif"))
    small = Image.new("L", (20, 20), 230)
    ImageDraw.Draw(small).rectangle((2, 2, 5, 5), fill=10)
    small.save(os.path.join(out, "small20.tif"))
    Image.new("L", (13, 9), 0).save(os.path.join(out, "width13.tif"))

    with open(os.path.join(out, "index"), "w") as f:
        for name, expected in cases:
            f.write("%s %s\n" % (name, expected))

    # Median colour of a random page of odd size.
    rnd = random.Random(7)
    w, h = 61, 37
    data = bytes(rnd.choice((10, 60, 61, 130, 200, 250)) if i % 3 else rnd.randrange(256) for i in range(w * h * 3))
    img = Image.frombytes("RGB", (w, h), data)
    img.save(os.path.join(out, "median.tif"))
    target = w * h * 50 // 100
    medians = []
    for c in range(3):
        hist = img.getchannel(c).histogram()
        total = 0
        for v in range(256):
            total += hist[v]
            if total >= target:
                medians.append(v)
                break
    with open(os.path.join(out, "median"), "w") as f:
        f.write(" ".join(str(m) for m in medians) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "make":
        sys.exit("usage: tif_ocrpages.py make DIR")
    main()
