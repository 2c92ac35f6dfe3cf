#!/usr/bin/python3
"""Writes the image files of the creator's image tests into a folder: pdfcreator_fixtures.py DIR.

gray.jpg, rgb.jpg, cmyk.jpg (JPEG of 1, 3 and 4 components), palette.png (8-bit palette),
gray8.png, alpha.png (RGBA: the left half opaque, the right half clear, a band of
graded opacity at the bottom), gray1.png (1-bit gray), gray1-trns.png (1-bit gray with a
transparent colour), bitonal.tif (1-bit, Group 4), pages.tif (two bitonal pages of
different sizes)."""
import os
import sys

import numpy
from PIL import Image


def main():
    out = sys.argv[1]
    w, h = 64, 48
    x = numpy.arange(w, dtype=numpy.uint8)[None, :].repeat(h, 0)
    y = numpy.arange(h, dtype=numpy.uint8)[:, None].repeat(w, 1)
    gray = (x * 4).astype(numpy.uint8)
    rgb = numpy.dstack([gray, (y * 5).astype(numpy.uint8), 255 - gray])
    Image.fromarray(gray, 'L').save(os.path.join(out, 'gray.jpg'), quality=90)
    Image.fromarray(rgb, 'RGB').save(os.path.join(out, 'rgb.jpg'), quality=90)
    Image.fromarray(rgb, 'RGB').convert('CMYK').save(os.path.join(out, 'cmyk.jpg'), quality=90)
    Image.fromarray(rgb, 'RGB').convert('P', palette=Image.ADAPTIVE, colors=16).save(os.path.join(out, 'palette.png'))
    Image.fromarray(gray, 'L').save(os.path.join(out, 'gray8.png'))
    alpha = numpy.where(x < w // 2, 255, 0).astype(numpy.uint8)
    alpha[h - 16:, :] = (x[h - 16:, :] * 4).astype(numpy.uint8)
    numpy.save(os.path.join(out, 'alpha.npy'), alpha)
    Image.fromarray(numpy.dstack([rgb, alpha]), 'RGBA').save(os.path.join(out, 'alpha.png'))
    bits = ((x // 8 + y // 8) % 2 == 0)
    Image.fromarray(bits).convert('1').save(os.path.join(out, 'gray1.png'))
    Image.fromarray(bits).convert('1').save(os.path.join(out, 'gray1-trns.png'), transparency=0)
    Image.fromarray(bits).convert('1').save(os.path.join(out, 'bitonal.tif'), compression='group4')
    first = Image.fromarray(bits).convert('1')
    second = Image.new('1', (20, 10), 1)
    first.save(os.path.join(out, 'pages.tif'), compression='group4', save_all=True, append_images=[second])


main()
