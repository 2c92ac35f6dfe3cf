#!/usr/bin/python3
"""Writes the seed corpus of optimage_fuzz into corpus/optimage_fuzz/: one image XObject
per seed behind its six setting bytes (optimage_fuzz.cpp describes them), covering the
steps of the image stage: every attempt set, colour conversion with and without a colour
key, masks shared through objects 5 and 6, reduction, clipping, resampling, 1 to 16 bits,
Decode arrays, tiny images, mixed raster content of colour and gray scans, damaged data
and removed images. Run from this folder with Debian's python3; the seeds are committed
beside it."""
import os
import random
import zlib

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "optimage_fuzz")
rnd = random.Random(5)


def rgb(w, h):
    return bytes(v for y in range(h) for x in range(w)
                 for v in ((x * 4 + rnd.randrange(8)) % 256, (y * 4) % 256, ((x + y) * 2) % 256))


def text_scan(w, h, colour):
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            ink = (y % 12) < 5 and (x // 3) % 4 != 0
            photo = colour and x > w // 2 and y > h // 3
            if photo:
                rows += bytes(((x * 3) % 256, (y * 5) % 256, rnd.randrange(256)))
            elif colour:
                rows += bytes((20, 20, 30)) if ink else bytes((250, 248, 240))
            else:
                rows.append(20 if ink else 245)
    return bytes(rows)


def seed(name, settings, entries, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes(settings) + entries.encode() + b"\0" + data)


os.makedirs(OUT, exist_ok=True)
flate = "/Filter /FlateDecode"
seed("rgb-all", [0x07, 0x04, 0, 0, 0x05, 0], "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + flate,
     zlib.compress(rgb(64, 64)))
seed("rgb-dct-forced", [0x02, 0, 0, 0x40, 0x05, 2], "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8",
     rgb(64, 64))
seed("rgb-resample", [0x04, 0, 0, 0, 0x1E, 0], "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + flate,
     zlib.compress(rgb(64, 64)))
seed("rgb-clip", [0x05, 0, 0, 0, 0x44, 0], "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + flate,
     zlib.compress(rgb(64, 64)))
seed("rgb-jpx", [0x04, 0x01, 0, 0x40, 0x05, 2], "/Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8",
     rgb(32, 32))
seed("mrc-colour", [0, 0x02, 0, 0x10, 0x05, 0], "/Width 200 /Height 150 /ColorSpace /DeviceRGB /BitsPerComponent 8 " +
     flate, zlib.compress(text_scan(200, 150, True)))
seed("mrc-gray", [0, 0x02, 0, 0x40, 0x05, 0], "/Width 120 /Height 90 /ColorSpace /DeviceGray /BitsPerComponent 8 " +
     flate, zlib.compress(text_scan(120, 90, False)))
seed("mrc-narrow", [0, 0x02, 0, 0, 0x05, 0], "/Width 64 /Height 200 /ColorSpace /DeviceRGB /BitsPerComponent 8",
     rgb(64, 200))
seed("smask-shared", [0x04, 0x04, 0, 0, 0x22, 0], "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
     "/SMask 5 0 R", rgb(8, 8))
seed("stencil-mask", [0x05, 0, 0, 0, 0x22, 0], "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
     "/Mask 6 0 R", bytes(range(64)))
seed("bitonal", [0, 0, 0xF5, 0, 0x05, 0], "/Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 1",
     bytes(rnd.randrange(256) for _ in range(8 * 64)))
seed("bitonal-resample", [0, 0, 0x45, 0x80, 0x1F, 0], "/Width 64 /Height 64 /ImageMask true",
     bytes(((y // 4) % 2) * 0xFF for y in range(64) for _ in range(8)))
seed("palette-key", [0, 0, 0, 0x3D, 0x05, 0], "/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 3 "
     "<FFFFFF FF0000 008000 0000FF>] /BitsPerComponent 8 /Mask [0 0]", bytes((i // 5) % 4 for i in range(256)))
seed("palette-convert", [0, 0, 0, 0x1D, 0x25, 0], "/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 3 "
     "<FFFFFF FF0000 008000 0000FF>] /BitsPerComponent 2", bytes(rnd.randrange(256) for _ in range(64)))
seed("bw-palette", [0, 0, 0x40, 0x44, 0x05, 0], "/Width 32 /Height 32 /ColorSpace [/Indexed /DeviceRGB 1 "
     "<000000FFFFFF>] /BitsPerComponent 1", bytes(rnd.randrange(256) for _ in range(128)))
for bits in (2, 4, 16):
    n = (32 * bits + 7) // 8 * 32
    seed("gray%d" % bits, [0x07, 0x01, 0x05, 0x40, 0x05, 0], "/Width 32 /Height 32 /ColorSpace /DeviceGray "
         "/BitsPerComponent %d" % bits, bytes(rnd.randrange(256) for _ in range(n)))
seed("decode", [0x05, 0, 0, 0x40, 0x05, 0], "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
     "/Decode [0 0.5]", bytes(range(256)))
seed("tiny", [0, 0, 0x80, 0, 0x05, 0], "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 1",
     bytes([0x90, 0x60, 0x60, 0x90]))
seed("short", [0x05, 0, 0, 0, 0x05, 0], "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + flate,
     zlib.compress(rgb(64, 64))[:900])
seed("devicen", [0x02, 0, 0, 0x40, 0x05, 0], "/Width 16 /Height 16 /ColorSpace [/DeviceN [/A /B] /DeviceGray "
     "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >>] /BitsPerComponent 8", bytes(512))
seed("huge-declared", [0x07, 0x07, 0xFF, 0xFF, 0x05, 0], "/Width 30000 /Height 30000 /ColorSpace /DeviceRGB "
     "/BitsPerComponent 8 " + flate, zlib.compress(bytes(1000)))
seed("removed", [0x07, 0, 0, 0, 0x05, 4], "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
     bytes(64))
seed("skip-unchanged", [0x07, 0x04, 0, 0, 0x05, 1], "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
     bytes(64))
