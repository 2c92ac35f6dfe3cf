#!/usr/bin/env python3
"""The fixture of pdfdoc_copy_bench: a vector-and-image file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, N pages of 300 by 300 whose content strokes and fills paths
    (rectangles, curves, dashes, an even-odd clip, colours in DeviceRGB and DeviceGray),
    sets a constant alpha through a graphics-state dictionary and paints two images: one
    32 by 32 RGB image all pages share and a 16 by 16 gray image of the page's own.
"""
import sys
import zlib

import pikepdf


def content(i):
    ops = []
    for k in range(12):
        x = (k * 23 + i) % 250
        y = (k * 17 + 3 * i) % 250
        ops.append("%.3f %.3f %.3f rg %d %d 30 20 re f" % ((k % 3) / 2, (i % 5) / 4, (k % 7) / 6, x, y))
        ops.append("%d w [%d %d] 0 d 0 0 1 RG %d %d m %d %d %d %d %d %d c S" %
                   (1 + k % 3, 2 + k % 4, 1 + k % 2, x, y, x + 40, y + 60, x + 80, y - 20, x + 120, y + 10))
    ops.append("q 50 50 200 200 re 80 80 100 100 re W* n /GS0 gs 0.5 g 0 0 300 300 re f Q")
    ops.append("q 100 0 0 100 10 190 cm /Im0 Do Q")
    ops.append("q 60 0 0 60 200 20 cm /Im1 Do Q")
    return "\n".join(ops).encode()


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    shared = bytes((x * 8) % 256 for x in range(32 * 32 * 3))
    image = pikepdf.Stream(pdf, zlib.compress(shared))
    image.Type = pikepdf.Name.XObject
    image.Subtype = pikepdf.Name.Image
    image.Width = 32
    image.Height = 32
    image.ColorSpace = pikepdf.Name.DeviceRGB
    image.BitsPerComponent = 8
    image.Filter = pikepdf.Name.FlateDecode
    shared_image = pdf.make_indirect(image)
    gs = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, ca=0.5, CA=0.5))
    for i in range(count):
        own = pikepdf.Stream(pdf, zlib.compress(bytes((x * 3 + i) % 256 for x in range(16 * 16))))
        own.Type = pikepdf.Name.XObject
        own.Subtype = pikepdf.Name.Image
        own.Width = 16
        own.Height = 16
        own.ColorSpace = pikepdf.Name.DeviceGray
        own.BitsPerComponent = 8
        own.Filter = pikepdf.Name.FlateDecode
        page = pikepdf.Dictionary(
            Type=pikepdf.Name.Page,
            MediaBox=[0, 0, 300, 300],
            Resources=pikepdf.Dictionary(
                XObject=pikepdf.Dictionary(Im0=shared_image, Im1=pdf.make_indirect(own)),
                ExtGState=pikepdf.Dictionary(GS0=gs)),
            Contents=pdf.make_stream(zlib.compress(content(i))),
        )
        page.Contents.Filter = pikepdf.Name.FlateDecode
        pdf.pages.append(pikepdf.Page(page))
    pdf.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "bench":
        sys.exit(__doc__)
    main()
