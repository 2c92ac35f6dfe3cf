#!/usr/bin/python3
"""Writes the seed corpus of ren_image_fuzz (corpus/ren_image/).

    /usr/bin/python3 make_ren_image_seeds.py

The input: a flag byte (value % 3 the page group's space 0 gray, 1 RGB, 2 CMYK; 0x04 at
glyph time; 0x08 a pattern fill for image masks; 0x10 alpha 0.5; 0x20 reduce in the direct
pass; 0x40 complement there), a geometry byte (low 5 bits the size, bits 5-6 the turn, 0x80
huge), the image dictionary's text, a zero byte, the sample bytes. The dictionary may name
objects 6 (soft mask), 7 (stencil), 8 (Indexed), 9 (Lab), 10 (ICCBased over CMYK), 11
(Separation), 13 (soft mask with Matte) and 14 (DeviceN).
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "ren_image")

SEEDS = {
    "gray-8": (0x01, 0x1F, "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", bytes(range(0, 240, 40))),
    "rgb-4-rotated": (0x01, 0x4F, "/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4",
                      bytes([0x0F, 0x0F, 0x00, 0xFF, 0x00])),
    "cmyk-16": (0x02, 0x10, "/Width 1 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 16", bytes(range(16))),
    "indexed-2": (0x01, 0x1F, "/Width 5 /Height 2 /ColorSpace 8 0 R /BitsPerComponent 2 /Decode [3 0]",
                  bytes([0x1B, 0xE4, 0x55, 0xAA])),
    "lab-icc-sep": (0x00, 0x3F, "/Width 2 /Height 2 /ColorSpace 9 0 R /BitsPerComponent 8", bytes(range(0, 240, 20))),
    "iccbased": (0x02, 0x08, "/Width 2 /Height 1 /ColorSpace 10 0 R /BitsPerComponent 8", bytes(range(8))),
    "separation": (0x02, 0x6A, "/Width 4 /Height 1 /ColorSpace 11 0 R /BitsPerComponent 1", bytes([0xA0])),
    "devicen": (0x01, 0x0C, "/Width 2 /Height 2 /ColorSpace 14 0 R /BitsPerComponent 8", bytes(range(0, 255, 32))),
    "smask": (0x01, 0x1F, "/Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R",
              bytes(range(18))),
    "smask-matte": (0x01, 0x1F, "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 13 0 R",
                    bytes([10, 200, 30, 40])),
    "colour-key": (0x00, 0x1F, "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Mask [0 3]",
                   bytes([0x01, 0x9F])),
    "stencil": (0x01, 0x5F, "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 7 0 R",
                bytes([0, 80, 160, 240])),
    "imagemask-pattern": (0x09, 0x1F, "/Width 5 /Height 3 /ImageMask true /Interpolate true", bytes([0xA8, 0x50, 0xF8])),
    "imagemask-glyph": (0x15, 0x7F, "/Width 9 /Height 2 /ImageMask true /Decode [1 0]", bytes([0xFF, 0x00, 0x12, 0x80])),
    "interpolate-huge": (0x01, 0x9F, "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true",
                         bytes(range(12))),
    "wide-few-bytes": (0x21, 0x03, "/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8",
                       b"abc"),
    "smaskindata": (0x01, 0x1F, "/Width 2 /Height 2 /ColorSpace /DeviceRGB /Filter /JPXDecode /SMaskInData 1",
                    b"\x00\x00\x00\x0cjP  \r\n\x87\n"),
    "no-size": (0x00, 0x00, "/ColorSpace /DeviceGray", b""),
}

os.makedirs(OUT, exist_ok=True)
for name, (flags, geometry, dictionary, samples) in SEEDS.items():
    with open(os.path.join(OUT, name + ".bin"), "wb") as out:
        out.write(bytes([flags, geometry]) + dictionary.encode("latin-1") + b"\x00" + samples)
