#!/usr/bin/env python3
"""Writes the PDF the graphics tests draw into: N empty pages and image XObjects
whose data needs its DecodeParms, Decode and filter arrays to come out right.

usage: pdfgraphics_fixtures.py OUT.pdf PAGES
Objects: 1 catalog, 2 page tree, 3 to 7 images (listed on stdout as 'image N'), then pages.
"""
import binascii
import sys
import zlib


def png_up(rows):
    # PNG "Up" predictor on every row (predictor 12 in the dictionary; 15 also reads it).
    out = b""
    prev = bytes(len(rows[0]))
    for row in rows:
        out += b"\x02" + bytes((a - b) & 0xFF for a, b in zip(row, prev))
        prev = row
    return out


def images():
    w = h = 8
    rows = [bytes(((x * 37 + y * 11) % 256, (x * 90) % 256, (y * 70) % 256)[c]
                  for x in range(w) for c in range(3)) for y in range(h)]
    flate_pred = zlib.compress(png_up(rows))
    parms = "<< /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 8 >>"
    yield ("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
           "/DecodeParms " + parms + " /Decode [1 0 0 1 1 0]", flate_pred)
    hexed = binascii.hexlify(flate_pred) + b">"
    yield ("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/ASCIIHexDecode /FlateDecode] "
           "/DecodeParms [null " + parms + "]", hexed)
    # A stencil mask, inverted by its Decode array.
    mask = bytes([0b10110011, 0b01011100] * 8)
    yield ("/Width 16 /Height 8 /ImageMask true /BitsPerComponent 1 /Decode [1 0] /Filter /FlateDecode",
           zlib.compress(mask))
    # Gray, run-length encoded, unfiltered parameters absent.
    gray = bytes((i * 5) % 256 for i in range(64))
    rl = bytes([63]) + gray + b"\x80"
    yield ("/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode", rl)
    # Indexed: the colour space is an array, so it goes into the resources by name.
    yield ("/Width 8 /Height 8 /ColorSpace [/Indexed /DeviceRGB 1 <FF2000 0020FF>] /BitsPerComponent 1",
           bytes([0b11001010, 0b00110101] * 4))


def main():
    out, pages = sys.argv[1], int(sys.argv[2])
    objs = []
    imgs = list(images())
    first_page = 3 + len(imgs)
    kids = " ".join("%d 0 R" % (first_page + i) for i in range(pages))
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)).encode())
    for d, data in imgs:
        objs.append(("<< /Type /XObject /Subtype /Image %s /Length %d >>\nstream\n" % (d, len(data))).encode()
                    + data + b"\nendstream")
    for i in range(pages):
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")
    pdf = b"%PDF-1.7\n"
    offsets = []
    for n, o in enumerate(objs, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % n + o + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        pdf += b"%010d 00000 n \n" % off
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open(out, "wb").write(pdf)
    for n in range(len(imgs)):
        print("image %d" % (3 + n))


main()
