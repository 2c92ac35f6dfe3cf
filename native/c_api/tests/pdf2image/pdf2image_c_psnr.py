#!/usr/bin/python3
"""The PSNR of two renderings after a light blur of both (a Gaussian of radius 1), in dB on
samples scaled to 0..1, 100 for identical images and 0 when their sizes differ, as
ImageMagick's "convert A -alpha off -blur 0x1" and "compare -metric PSNR" give it but in
a fraction of the time on pages at 300 DPI: pdf2image_c_psnr.py A B. Alpha is dropped (not
composited), grey images count as RGB."""
import sys

import numpy
from PIL import Image, ImageFilter


def blurred(path):
    image = Image.open(path)
    image.seek(0)
    return numpy.asarray(image.convert("RGB").filter(ImageFilter.GaussianBlur(1)), dtype=numpy.int16)


def main(a, b):
    x, y = blurred(a), blurred(b)
    if x.shape != y.shape:
        print(0)
        return
    d = (x - y).astype(numpy.float64).ravel()
    mse = float(numpy.dot(d, d)) / d.size / (255.0 * 255.0)
    print(100 if mse == 0 else "%.4f" % min(100.0, 10 * numpy.log10(1 / mse)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
