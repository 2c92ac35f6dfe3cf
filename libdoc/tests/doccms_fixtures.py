#!/usr/bin/env python3
"""Fixtures of the colour-management tests.

  doccms_fixtures.py swatches-gray OUT.pdf   a page 256 x 1 pt: pixel x filled with gray byte x
  doccms_fixtures.py swatches-rgb OUT.pdf    a page 4913 x 1 pt: the RGB grid of 17 steps per
                                             channel (i * 255 // 16, red slowest)
  doccms_fixtures.py tiff-pixels FILE.tif    the pixel bytes of an uncompressed, contiguous
                                             8-bit TIFF (first image), on standard output
"""
import struct
import sys


def pdf(width, content):
    stream = content.encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d 1] /Contents 4 0 R >>" % width,
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def Level(byte):
    """A component that any renderer, truncating or rounding 255 x c, turns into the byte."""
    return (byte + 0.25) / 255.0


def swatches_gray():
    return pdf(256, "".join("%.6f g %d 0 1 1 re f\n" % (Level(g), g) for g in range(256)))


def swatches_rgb():
    steps = [i * 255 // 16 for i in range(17)]
    ops = []
    x = 0
    for r in steps:
        for g in steps:
            for b in steps:
                ops.append("%.6f %.6f %.6f rg %d 0 1 1 re f\n" % (Level(r), Level(g), Level(b), x))
                x += 1
    return pdf(x, "".join(ops))


def tiff_pixels(path):
    data = open(path, "rb").read()
    endian = "<" if data[:2] == b"II" else ">"
    ifd, = struct.unpack(endian + "I", data[4:8])
    count, = struct.unpack(endian + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack(endian + "HHII", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        size = {3: 2, 4: 4}.get(typ, 1)
        if typ == 3 and n == 1:
            value &= 0xFFFF if endian == "<" else 0xFFFFFFFF
            if endian == ">":
                value >>= 16
        if n * size > 4:
            fmt = endian + ("H" if typ == 3 else "I") * n
            value = list(struct.unpack(fmt, data[value:value + n * size]))
        else:
            value = [value]
        tags[tag] = value
    out = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
    # The last strip may be declared whole.
    size = tags[256][0] * tags[257][0] * tags.get(277, [1])[0]
    sys.stdout.buffer.write(out[:size])


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "tiff-pixels":
        tiff_pixels(sys.argv[2])
        return 0
    make = {"swatches-gray": swatches_gray, "swatches-rgb": swatches_rgb}[sys.argv[1]]
    open(sys.argv[2], "wb").write(make())
    return 0


if __name__ == "__main__":
    sys.exit(main())
