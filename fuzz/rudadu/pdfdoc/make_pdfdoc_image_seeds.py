#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_image_fuzz into corpus/pdfdoc_image_fuzz/: a selector
byte (bit 0 inline, bit 1 the other wrapper kind, bits 2 to 4 the follow-up work) before
small PDF files whose image XObjects cover every filter chain (Flate with a predictor,
LZW, ASCII85 before DCT, DCT before ASCII85, run-length, CCITT, JBIG2 with and without
globals, JPX, odd filter entries), colour-key, stencil and soft masks with Matte, a soft
mask naming itself, decode arrays and intents. Run from this folder; the seeds are
committed."""
import base64
import os
import zlib

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_image_fuzz")
os.makedirs(OUT, exist_ok=True)


def pdf(objects):
    data = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, (header, stream) in enumerate(objects):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + header
        if stream is not None:
            data += b"\nstream\n" + stream + b"\nendstream"
        data += b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(data)


def image(entries, data):
    return (b"<< /Type /XObject /Subtype /Image " + entries + b" /Length %d >>" % len(data), data)


def doc(*images):
    head = [(b"<< /Type /Catalog /Pages 2 0 R >>", None), (b"<< /Type /Pages /Kids [] /Count 0 >>", None)]
    return pdf(head + list(images))


RGB = bytes((i * 37) & 255 for i in range(5 * 3 * 3))
GRAY = bytes((i * 53) & 255 for i in range(5 * 3))
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e"
    "1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffc0000b080001000101011100ffc4001f0000010501"
    "010101010100000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d01020300041105122131"
    "410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a"
    "535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6"
    "b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008010100003f00fbd3ff"
    "d9")

seeds = {
    "flate-predictor": doc(image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode "
                                 b"/DecodeParms << /Predictor 12 /Colors 3 /Columns 5 >>",
                                 zlib.compress(b"".join(b"\x02" + RGB[r * 15:(r + 1) * 15] for r in range(3))))),
    "lzw": doc(image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /LZWDecode "
                     b"/DecodeParms << /EarlyChange 0 >>", bytes.fromhex("800b6050220c0c8501"))),
    "a85-dct": doc(image(b"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                         b"/Filter [/ASCII85Decode /DCTDecode] /DecodeParms [null << /ColorTransform 3 >>]",
                         base64.a85encode(JPEG, adobe=True)[2:])),
    "dct-a85": doc(image(b"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                         b"/Filter [/DCTDecode /ASCII85Decode]", JPEG)),
    "runlength": doc(image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /RunLengthDecode",
                           bytes([14]) + GRAY + b"\x80")),
    "ccitt": doc(image(b"/Width 16 /Height 2 /ImageMask true /Filter /CCITTFaxDecode "
                       b"/DecodeParms << /K -1 /Columns 16 /EndOfBlock false /BlackIs1 true /EncodedByteAlign true >>",
                       bytes.fromhex("26a0001000"))),
    "jbig2-globals": pdf([(b"<< /Type /Catalog /Pages 2 0 R >>", None), (b"<< /Type /Pages /Kids [] /Count 0 >>", None),
                          image(b"/Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode "
                                b"/DecodeParms << /JBIG2Globals 5 0 R >>", b"\x00\x00\x00\x01\x30\x00\x01"),
                          image(b"/Width 8 /Height 8 /ImageMask true /Filter /JBIG2Decode "
                                b"/DecodeParms << /JBIG2Globals 5 0 R >>", b"\x00\x00\x00\x01\x30\x00\x01"),
                          (b"<< /Filter /FlateDecode /Length 10 >>", zlib.compress(b"\x00")[:10]),
                          image(b"/Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode",
                                b"\x00" * 8)]),
    "jpx": doc(image(b"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode "
                     b"/DecodeParms << /Predictor 2 >>", b"\x00\x00\x00\x0cjP  \r\n\x87\n")),
    "odd-filters": doc(image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter 5", GRAY),
                       image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter []", GRAY),
                       image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                             b"/Filter [/AHx 7]", GRAY),
                       image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /F /Fl /DP << >>",
                             zlib.compress(GRAY))),
    "masks": pdf([(b"<< /Type /Catalog /Pages 2 0 R >>", None), (b"<< /Type /Pages /Kids [] /Count 0 >>", None),
                  image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10] "
                        b"/Decode [1 0 1 0 1 0] /Intent /Perceptual", RGB),
                  image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 5 0 R "
                        b"/Intent /Colorimetric", RGB),
                  image(b"/Width 4 /Height 3 /ImageMask true /Decode [1 0]", b"\xa0\x50\xf0"),
                  image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 7 0 R /Mask [0 1]",
                        RGB),
                  image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [1 0.5 0] "
                        b"/SMask 7 0 R", GRAY)]),
    "smask-ring": pdf([(b"<< /Type /Catalog /Pages 2 0 R >>", None), (b"<< /Type /Pages /Kids [] /Count 0 >>", None),
                       image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 4 0 R", GRAY),
                       image(b"/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 3 0 R", GRAY)]),
}

for name, data in seeds.items():
    for selector in (0, 1, 2, 4, 8, 12, 16, 20, 0x24, 0x44):
        with open(os.path.join(OUT, "%s-%02x" % (name, selector)), "wb") as f:
            f.write(bytes([selector]) + data)
