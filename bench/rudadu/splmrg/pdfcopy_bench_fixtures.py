#!/usr/bin/env python3
"""The fixture of pdfcopy_bench: a file of N pages of about 20 KB each.

bench OUT.pdf N
    Writes, with pikepdf, N pages that share one font and an indirect resource
    dictionary root, each with a short text content and an image of its own whose
    20,000 bytes of seeded noise do not compress (10,000 pages: about 200 MB), and an
    outline item per page.
"""
import random
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    rng = random.Random(69)
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 300, 300])
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    previous = None
    for n in range(count):
        data = rng.randbytes(20000)
        image = pdf.make_stream(data, Type=Name.XObject, Subtype=Name.Image, Width=100, Height=200,
                                ColorSpace=Name.DeviceGray, BitsPerComponent=8)
        content = b'q 100 0 0 200 10 50 cm /Im0 Do Q BT /F1 12 Tf 150 20 Td (Page %d) Tj ET' % (n + 1)
        page = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=root, Contents=pdf.make_stream(content),
                                            Resources=Dictionary(Font=Dictionary(F1=font),
                                                                 XObject=Dictionary(Im0=image))))
        root.Kids.append(page)
        item = pdf.make_indirect(Dictionary(Title=String('Page %d' % (n + 1)), Parent=outlines,
                                            Dest=Array([page, Name.Fit])))
        if previous is None:
            outlines.First = item
        else:
            previous.Next = item
            item.Prev = previous
        previous = item
    root.Count = count
    outlines.Last = previous
    outlines.Count = count
    pdf.Root.Outlines = outlines
    pdf.save(out, compress_streams=False)


if __name__ == '__main__':
    main()
