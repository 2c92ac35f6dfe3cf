#!/usr/bin/env python3
"""Writes the file of the resource-extractor benchmark: PAGES pages, each with its own
resource dictionary of three image XObjects (two 8 x 8 grey images and an 8 x 8 stencil
mask, Flate) and two shadings (axial and radial over a function shared by the shadings of
50 pages), each an object of its own, and a CalRGB colour space, a font and an ExtGState
shared by every page. With the default 10,000 pages that is 30,000 images and 20,000
shadings.

    pdfdoc_resources_bench_fixtures.py OUT.pdf [PAGES]
"""

import sys
import zlib


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    path = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]

    def add(body):
        objs.append(body)
        return len(objs)

    calrgb = add(b"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]")
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    state = add(b"<< /Type /ExtGState /CA 0.5 /ca 0.5 >>")
    content = add(stream(b"", b"0 0 m 10 10 l S"))
    functions = []
    kids = []
    for n in range(pages):
        if n % 50 == 0:
            functions.append(add(b"<< /FunctionType 2 /Domain [0 1] /C0 [%.3f 0 0] /C1 [0 0 1] /N 1 >>"
                                 % ((n % 1000) / 1000.0)))
        images = []
        for k in range(3):
            pixels = bytes(((n * 7 + k * 13 + i) & 0xFF) for i in range(64))
            if k == 2:
                images.append(add(stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
                                         b"/Filter /FlateDecode", zlib.compress(pixels[:8]))))
            else:
                images.append(add(stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace "
                                         b"/DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                         zlib.compress(pixels))))
        function = functions[-1]
        axial = add(b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 %d 0] /Function %d 0 R "
                    b"/Extend [true true] >>" % (100 + n % 500, function))
        radial = add(b"<< /ShadingType 3 /ColorSpace %d 0 R /Coords [50 50 0 50 50 %d] /Function %d 0 R >>"
                     % (calrgb, 10 + n % 90, function))
        resources = (b"<< /ProcSet [/PDF /ImageB] /ColorSpace << /CS0 %d 0 R >> /Font << /F1 %d 0 R >> "
                     b"/ExtGState << /G0 %d 0 R >> /XObject << /Im0 %d 0 R /Im1 %d 0 R /Mk0 %d 0 R >> "
                     b"/Shading << /Sh0 %d 0 R /Sh1 %d 0 R >> >>"
                     % (calrgb, font, state, images[0], images[1], images[2], axial, radial))
        kids.append(add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources %s >>"
                        % (content, resources)))
    objs[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), pages)
    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
