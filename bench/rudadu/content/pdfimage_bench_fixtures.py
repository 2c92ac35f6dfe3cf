#!/usr/bin/env python3
"""Writes the scanned document of the image extraction benchmark: 200 pages, each
painting one image: three of four pages a gray JPEG photo at 150 dpi (A4, 1240 x 1754),
every fourth a bilevel Flate-coded page at 300 dpi (2480 x 3508).

Usage: pdfimage_bench_fixtures.py OUT.pdf
"""
import os
import subprocess
import sys
import tempfile
import zlib

out = sys.argv[1]
with tempfile.TemporaryDirectory() as tmp:
    jpg = os.path.join(tmp, "page.jpg")
    subprocess.run(["convert", "-size", "1240x1754", "plasma:", "-colorspace", "Gray", "-quality", "75", jpg],
                   check=True)
    jpeg = open(jpg, "rb").read()
    pbm = os.path.join(tmp, "page.pbm")
    subprocess.run(["convert", "-size", "2480x3508", "plasma:", "-colorspace", "Gray", "-threshold", "50%",
                    "-compress", "none", "PBM:" + pbm], check=True)
    raw = subprocess.run(["convert", pbm, "-depth", "1", "GRAY:-"], check=True, capture_output=True).stdout
    # The PBM convention is 1 for black; DeviceGray 1-bit has 1 for white.
    bilevel = zlib.compress(bytes(255 - b for b in raw), 6)

objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
streams = {}
kids = []
number = 3
for page in range(200):
    p, c, i = number, number + 1, number + 2
    number += 3
    kids.append(p)
    scanned = page % 4 != 3
    w, h = (1240, 1754) if scanned else (2480, 3508)
    objects[p] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                  b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (c, i))
    ops = b"q 595 0 0 842 0 0 cm /Im0 Do Q"
    objects[c] = b"<< /Length %d >>" % len(ops)
    streams[c] = ops
    if scanned:
        objects[i] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
                      b"/ColorSpace /DeviceGray /Filter /DCTDecode /Length %d >>" % (w, h, len(jpeg)))
        streams[i] = jpeg
    else:
        objects[i] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 "
                      b"/ColorSpace /DeviceGray /Filter /FlateDecode /Length %d >>" % (w, h, len(bilevel)))
        streams[i] = bilevel
objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count 200 >>"

with open(out, "wb") as f:
    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in range(1, number):
        offsets[n] = len(data)
        data += b"%d 0 obj\n" % n + objects[n]
        if n in streams:
            data += b"\nstream\n" + streams[n] + b"\nendstream"
        data += b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % number
    for n in range(1, number):
        data += b"%010d 00000 n \n" % offsets[n]
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref)
    f.write(data)
