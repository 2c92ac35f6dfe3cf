#!/usr/bin/env python3
"""Writes the peer fixture of the interpreter's external-object tests: one page with image
and image-mask XObjects, inline images in every filter Python can write (none, AHx, A85,
RL, Fl, and a chain), an inline mask, a shading, forms (one hidden by its own OC), /OC
blocks with a group hidden in the default configuration, nesting deeper than the stored
marked-content levels inside a hidden block, and a compatibility section.
Usage: pdfdoc_xobject_fixtures.py OUT.pdf"""
import base64
import binascii
import sys
import zlib


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def rle(data):
    out = b""
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return out + b"\x80"


def inline(x, y, filt, encoded, w=2, h=2):
    head = b"q %d 0 0 %d %d %d cm BI /W %d /H %d /BPC 8 /CS /G " % (w * 10, h * 10, x, y, w, h)
    if filt:
        head += b"/F " + filt + b" "
    return head + b"ID " + encoded + b" EI Q\n"


def main():
    pixels = bytes([0x00, 0x40, 0x80, 0xFF])
    content = b"q 100 0 0 50 10 20 cm /Im Do Q\n"
    content += b"q 20 0 0 10 200 300 cm /Mk Do Q\n"
    content += inline(10, 100, b"", pixels)
    content += inline(40, 100, b"/AHx", binascii.hexlify(pixels) + b">")
    content += inline(70, 100, b"/A85", base64.a85encode(pixels) + b"~>")
    content += inline(100, 100, b"/RL", rle(pixels))
    content += inline(130, 100, b"/Fl", zlib.compress(pixels))
    content += inline(160, 100, b"[/AHx /Fl]", binascii.hexlify(zlib.compress(pixels)) + b">")
    content += b"q 30 0 0 30 300 400 cm BI /W 8 /H 1 /IM true ID \xAA EI Q\n"
    content += b"/OC /Off BDC q 50 0 0 50 0 0 cm /Im Do Q /Sh sh " + inline(5, 5, b"", pixels) + b"EMC\n"
    content += b"/OC /On BDC q 7 0 0 7 5 5 cm /Im Do Q EMC\n"
    content += b"/OC /Off BDC /OC /On BDC /Im Do EMC EMC\n"
    content += b"/OC /Off BDC " + b"/A BMC " * 30 + b"/Im Do " + b"EMC " * 30 + b"/Im Do /Sh sh EMC\n"
    content += b"/Fh Do\n"
    content += b"q 2 0 0 2 5 5 cm /Fi Do Q\n"
    content += b"BX 1 frob EX q 1 0 0 1 50 60 cm /Sh sh Q\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /XObject << "
        b"/Im 7 0 R /Fi 8 0 R /Mk 10 0 R /Fh 11 0 R >> /Shading << /Sh 9 0 R >> /Properties << /Off 4 0 R "
        b"/On 5 0 R >> >> >>",
        b"<< /Type /OCG /Name (off) >>",
        b"<< /Type /OCG /Name (on) >>",
        stream(b"", content),
        stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               pixels),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im 7 0 R >> >>",
               b"q 30 0 0 30 1 2 cm /Im Do Q"),
        b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        b"/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", b"\xAA"),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /OC 4 0 R /Resources << /XObject << "
               b"/Im 7 0 R >> >>", b"/Im Do"),
    ]
    out = b"%PDF-1.5\n"
    offsets = []
    for i, obj in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
