#!/usr/bin/python3
"""Compares a stencil mask with the opacity it was made from: pdfcreator_maskcheck.py BITS ALPHA.npy.

BITS holds the mask's rows of 1-bit samples (each row padded to a byte). A stencil paints
where its bit is 0, so the bits should be 1 where the opacity was 0 and 0 where it was
255; where the opacity is graded, the share of 1 bits follows the transparency. Prints
the count of wrong bits in the rows whose opacity is 0 or 255 only, and the largest difference
between the share of 1 bits and the mean transparency over a column band of 8."""
import sys

import numpy


def main():
    alpha = numpy.load(sys.argv[2])
    h, w = alpha.shape
    data = numpy.frombuffer(open(sys.argv[1], 'rb').read(), dtype=numpy.uint8)
    row = (w + 7) // 8
    if data.size != row * h:
        print('size %d, expected %d' % (data.size, row * h))
        return
    bits = numpy.unpackbits(data.reshape(h, row), axis=1)[:, :w]
    # Rows of opacity 0 or 255 only: there dithering has no error to spread.
    hard = ((alpha == 0) | (alpha == 255)).all(axis=1)
    wrong = int(numpy.count_nonzero(bits[hard] != (alpha[hard] == 0)))
    soft = ~hard
    worst = 0.0
    for x0 in range(0, w, 8):
        band = slice(x0, x0 + 8)
        share = bits[soft][:, band].mean()
        expected = (1 - alpha[soft][:, band] / 255.0).mean()
        worst = max(worst, abs(share - expected))
    print('wrong %d worst %.3f' % (wrong, worst))


main()
