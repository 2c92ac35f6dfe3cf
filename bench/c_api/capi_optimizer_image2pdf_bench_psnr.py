#!/usr/bin/env python3
"""The mean page PSNR of a PDF against another of the same pages, both rendered by
pdftoppm at the resolution given (72 dpi by default); a page rendered identically counts
as 100 dB. Prints "psnr <value>". Used by capi_optimizer_image2pdf_bench."""
import glob
import math
import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image


def render(pdf, folder, stem, dpi):
    subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", pdf, os.path.join(folder, stem)], check=True)
    return sorted(glob.glob(os.path.join(folder, stem + "-*.pgm")))


def main():
    original, candidate = sys.argv[1], sys.argv[2]
    dpi = int(sys.argv[3]) if len(sys.argv) > 3 else 72
    with tempfile.TemporaryDirectory() as folder:
        a = render(original, folder, "a", dpi)
        b = render(candidate, folder, "b", dpi)
        if not a or len(a) != len(b):
            print("psnr 0")
            return
        values = []
        for x, y in zip(a, b):
            p = numpy.asarray(Image.open(x), dtype=numpy.float64)
            q = numpy.asarray(Image.open(y), dtype=numpy.float64)
            if p.shape != q.shape:
                values.append(0.0)
                continue
            mse = float(numpy.mean((p - q) ** 2))
            values.append(100.0 if mse == 0 else min(100.0, 10 * math.log10(255.0 ** 2 / mse)))
        print("psnr %.3f" % (sum(values) / len(values)))


if __name__ == "__main__":
    main()
