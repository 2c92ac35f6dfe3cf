#!/usr/bin/python3
"""Writes the seed corpora of ren_shading_fuzz and ren_pattern_fuzz (corpus/ren_shading/,
corpus/ren_pattern/).

    /usr/bin/python3 make_ren_shading_seeds.py

ren_shading_fuzz: a flag byte (low three bits the ShadingType or 0, 0x08 as a pattern, bits 4
and 5 the page colour space, 0x40 a rotated page, 0x80 a larger page), the shading entries as
text, a zero byte, the stream data. ren_pattern_fuzz: a flag byte (bits 4 and 5 the page
colour space, 0x40 rotated, 0x80 larger), the pattern entries as text, a zero byte, the cell
content.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RAMP = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"


def tri(flags_and_vertices, bits=8):
    out = b""
    for f, x, y, r, g, b in flags_and_vertices:
        out += bytes([f]) + bytes([x, y, r, g, b])
    return out


def patch(flag, points, colours):
    out = bytes([flag])
    for x, y in points:
        out += bytes([x, y])
    for c in colours:
        out += bytes(c)
    return out


MESH = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 40 0 30 0 1 0 1 0 1]"
TRIS = tri([(0, 0, 0, 255, 0, 0), (0, 255, 0, 0, 255, 0), (0, 128, 255, 0, 0, 255), (1, 255, 255, 255, 255, 0),
            (2, 0, 255, 0, 255, 255)])
BOUNDARY = [(0, 0), (20, 80), (0, 170), (0, 255), (80, 240), (170, 255), (255, 255), (240, 170), (255, 80),
            (255, 0), (170, 20), (80, 0)]
INNER = [(90, 90), (90, 160), (160, 160), (160, 90)]
COLS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]

SHADINGS = {
    "function": (0x01, "/ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [40 0 0 30 0 0] /Function 7 0 R", b""),
    "function-pattern": (0x09, "/ColorSpace /DeviceRGB /Domain [0.2 0.8 0 1] /Matrix [40 0 0 30 0 0] /Background [0 0 1] "
                         "/Function 7 0 R", b""),
    "axial": (0x02, "/ColorSpace /DeviceRGB /Coords [5 0 35 10] /Extend [true true] " + RAMP, b""),
    "axial-pattern": (0x0A, "/ColorSpace /DeviceRGB /Coords [5 0 35 10] /Background [0 1 0] /BBox [0 0 30 20] " + RAMP,
                      b""),
    "radial": (0x13, "/ColorSpace /DeviceRGB /Coords [20 15 2 25 15 14] /Extend [true true] " + RAMP, b""),
    "radial-cmyk": (0x23, "/ColorSpace /DeviceCMYK /Coords [20 15 0 20 15 14] /Function << /FunctionType 2 "
                    "/Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>", b""),
    "free-form": (0x04, MESH, TRIS),
    "free-form-pattern": (0x4C, MESH + " /Background [0.5 0.5 0.5]", TRIS),
    "free-form-12bit": (0x04, "/ColorSpace /DeviceGray /BitsPerCoordinate 12 /BitsPerComponent 4 /BitsPerFlag 8 "
                        "/Decode [0 40 0 30 0 1]", bytes([0, 0, 0, 0, 0xF0, 0, 0xFF, 0xF0, 0x00, 0x80, 0, 0x80,
                                                          0x0F, 0xFF, 0x40])),
    "free-form-function": (0x04, "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 16 /BitsPerFlag 8 "
                           "/Decode [0 40 0 30 0 1] " + RAMP,
                           b"".join(bytes([0]) + struct.pack(">HHH", x, y, t) for x, y, t in
                                    [(0, 0, 0), (65535, 0, 30000), (30000, 65535, 65535)])),
    "free-form-cut": (0x04, MESH, TRIS[:-3]),
    "lattice": (0x05, "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 "
                "/Decode [0 40 0 30 0 1 0 1 0 1]",
                b"".join(bytes([x * 120, y * 120, x * 100, y * 100, 128]) for y in range(3) for x in range(3))),
    "coons": (0x06, MESH, patch(0, BOUNDARY, COLS) + patch(1, BOUNDARY[4:], COLS[2:])),
    "tensor": (0x07, MESH, patch(0, BOUNDARY + INNER, COLS) + patch(2, BOUNDARY[4:] + INNER, COLS[2:])),
    "tensor-rotated": (0xC7, MESH, patch(0, BOUNDARY + INNER, COLS) + patch(3, BOUNDARY[4:] + INNER, COLS[2:])),
    # A million Coons patches over the whole page in 108 KB of deflated data: the page's mesh
    # work budget ends the painting long before the last.
    "coons-million": (0x06, MESH + " /Filter /FlateDecode", zlib.compress(patch(0, BOUNDARY, COLS) * 1000000, 9)),
}

PATTERNS = {
    "coloured": (0x10, "/BBox [0 0 6 6] /XStep 6 /YStep 6", "1 0 0 rg 0 0 3 3 re f 0 0 1 rg 3 3 3 3 re f"),
    "uncoloured": (0x10, "/PaintType 2", "0 0 3 3 re f"),
    "overlap": (0x10, "/BBox [0 0 8 8] /XStep 4 /YStep 4", "0 g 1 w 0 0 m 8 8 l S"),
    "rotated": (0x50, "/Matrix [0.7 0.7 -0.7 0.7 3 1]", "0 0 1 rg 0 0 4 2 re f"),
    "skewed": (0x90, "/Matrix [1 0 0.6 1 0 0]", "0 1 0 rg 1 1 3 3 re f"),
    "multiply": (0x10, "/BBox [0 0 6 6]", "/M gs 1 0.5 0 rg 0 0 6 6 re f"),
    "self": (0x10, "", "/Pattern cs /P scn 0 0 6 6 re f"),
    "mutual": (0x10, "", "/Pattern cs /Q scn 0 0 6 6 re f"),
    "zero-step": (0x10, "/XStep 0", "0 g 0 0 6 6 re f"),
    "tiny-step": (0x10, "/XStep 0.0001 /YStep 0.0001 /BBox [0 0 600 600]", "0 g 0 0 6 6 re f"),
    "large-cell": (0x10, "/BBox [0 0 2000 2000] /XStep 2000 /YStep 2000 /Matrix [1 0 0 1 0 0]",
                   "/M gs 0 g 0 0 20 20 re f"),
    "negative-step": (0x10, "/XStep -7 /YStep -5", "0 g 0 0 3 3 re f"),
}

for folder, seeds in (("ren_shading", SHADINGS), ("ren_pattern", PATTERNS)):
    out_dir = os.path.join(HERE, "corpus", folder)
    os.makedirs(out_dir, exist_ok=True)
    for name, (flags, entries, data) in seeds.items():
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(os.path.join(out_dir, name + ".bin"), "wb") as out:
            out.write(bytes([flags]) + entries.encode("latin-1") + b"\0" + data)
