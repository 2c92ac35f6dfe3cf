#!/usr/bin/env python3
"""Writes the seeds of pdfimage_fuzz: small PDF files with one or two image XObjects of
every colour space (Decode arrays, masks, soft masks with Matte, JPEG data) behind a
selector byte with bit 0 clear, and image files made by ImageMagick behind an odd one.

Usage: make_image_seeds.py CORPUS_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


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


def image_pdf(dictionary, samples, extra=()):
    data = zlib.compress(samples)
    objects = [(b"<< /Type /Catalog /Pages 2 0 R >>", None),
               (b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None),
               (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /I 4 0 R >> >> >>",
                None),
               (b"<< /Type /XObject /Subtype /Image " + dictionary + b" /Filter /FlateDecode /Length %d >>" % len(data),
                data)]
    objects += list(extra)
    return pdf(objects)


seeds = {
    "gray8-decode": image_pdf(b"/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]",
                              bytes(range(32))),
    "rgb8": image_pdf(b"/Width 6 /Height 5 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1 1 0 0 1]",
                      bytes((i * 7) & 255 for i in range(90))),
    "indexed2": image_pdf(b"/Width 9 /Height 3 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 2 <ff000000ff000000ff>]"
                          b" /Decode [2 0]", bytes([0x1B, 0x6C, 0x90] * 3)),
    "cmyk8": image_pdf(b"/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", bytes(range(64))),
    "lab8": image_pdf(b"/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]",
                      bytes(range(0, 240, 10))),
    "stencil": image_pdf(b"/Width 16 /Height 4 /ImageMask true /Decode [1 0]", bytes([0xF0, 0x0F] * 4)),
    "rgb16-smask": image_pdf(b"/Width 3 /Height 2 /BitsPerComponent 16 /ColorSpace /DeviceRGB /SMask 5 0 R",
                             bytes(range(36)),
                             [(b"<< /Type /XObject /Subtype /Image /Width 3 /Height 2 /BitsPerComponent 4 "
                               b"/ColorSpace /DeviceGray /Matte [0.1 0.2 0.3] /Length 4 >>", bytes([0x12, 0x34, 0x56, 0x78]))]),
    "colorkey": image_pdf(b"/Width 5 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 40 10 50 20 60]",
                          bytes(range(30))),
    "bilevel": image_pdf(b"/Width 40 /Height 20 /BitsPerComponent 1 /ColorSpace /DeviceGray",
                         bytes((i * 37) & 255 for i in range(100))),
}
with tempfile.TemporaryDirectory() as tmp:
    for name, args in [("png", ["-size", "12x7", "gradient:red-blue", "PNG24:"]),
                       ("gray.png", ["-size", "9x5", "gradient:", "-colors", "4", "PNG8:"]),
                       ("bmp", ["-size", "7x3", "gradient:green-white", "BMP3:"]),
                       ("gif", ["-size", "6x6", "plasma:", "-colors", "5", "GIF:"]),
                       ("pbm", ["-size", "17x3", "pattern:checkerboard", "-monochrome", "PBM:"]),
                       ("jpg", ["-size", "16x8", "gradient:yellow-navy", "-quality", "70", "JPEG:"])]:
        path = os.path.join(tmp, "seed." + name.split(".")[-1])
        args = list(args)
        args[-1] = args[-1] + path
        subprocess.run(["convert"] + args, check=True)
        seeds["file-" + name] = open(path, "rb").read()
        jpeg = seeds["file-jpg"] if name == "jpg" else None
    seeds["dct"] = image_pdf(b"/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB", b"")
    jpeg = seeds["file-jpg"]
    seeds["dct"] = pdf([(b"<< /Type /Catalog /Pages 2 0 R >>", None),
                        (b"<< /Type /Pages /Kids [] /Count 0 >>", None),
                        (b"<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 "
                         b"/ColorSpace /DeviceRGB /Filter /DCTDecode /Length %d >>" % len(jpeg), jpeg)])

for name, data in seeds.items():
    selectors = [1, 3, 9, 27] if name.startswith("file-") else [0, 10, 24, 54]
    for selector in selectors:
        open(os.path.join(out, "%s-%d" % (name, selector)), "wb").write(bytes([selector]) + data)
