#!/usr/bin/python3
"""Writes the seed corpora of ttc_fuzz, glyph_outline_fuzz and cmap_store_fuzz with
fontTools (package python3-fonttools): a two-font collection of small TrueType fonts
(curves with off-curve starts, composites, one using itself, one member without name
table) and a collection whose counts are huge; Type 1 charstrings (paths, hints, seac of
itself), the CFF seed of cffread_fuzz and cubics; code ranges for the cmap builder.

    /usr/bin/python3 fuzz/rudadu/fontprog/make_outline_seeds.py
"""
import os
import random
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection

HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus")
ORDER = [".notdef", "O", "A", "Aself"]


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def font(name, keep_name=True):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap({0x41: "A", 0x4F: "O"})
    glyphs = {}
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((400, 0)); pen.lineTo((400, 700)); pen.closePath()
    glyphs[".notdef"] = pen.glyph()
    pen = TTGlyphPen(None)
    # All points off the curve.
    pen.qCurveTo((0, 300), (300, 600), (600, 300), (300, 0), None)
    pen.closePath()
    glyphs["O"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("O", (1, 0, 0, 1, 0, 0))
    pen.addComponent("O", (0.5, 0, 0, 0.5, 100, 600))
    glyphs["A"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("O", (1, 0, 0, 1, 5, 5))
    glyphs["Aself"] = pen.glyph()
    fb.setupGlyf(glyphs)
    # Then made to use itself; fontTools must not recompute its box.
    fb.font["glyf"]["Aself"].components[0].glyphName = "Aself"
    fb.font.recalcBBoxes = False
    fb.setupHorizontalMetrics({n: (600, 10) for n in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    f = fb.font
    f["maxp"].maxComponentDepth = 0xFFFF
    if not keep_name:
        del f["name"]
    return f


def ttc():
    c = TTCollection()
    c.fonts = [font("Seed One"), font("Seed Two", keep_name=False)]
    path = os.path.join(HERE, "ttc", "two.ttc")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    c.save(path, shareTables=True)
    hostile = b"ttcf" + struct.pack(">III", 0x10000, 0xFFFFFFFF, 16) + struct.pack(">IHHHH", 0x10000, 0xFFFF, 0, 0, 0)
    hostile += b"name" + struct.pack(">III", 0, 0, 0xFFFFFF00)
    write("ttc", "hostile.ttc", hostile)


def t1_number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    return b"\xff" + struct.pack(">i", v)


T1OPS = {"hstem": b"\x01", "vstem": b"\x03", "rlineto": b"\x05", "rrcurveto": b"\x08", "closepath": b"\x09",
         "callsubr": b"\x0a", "return": b"\x0b", "hsbw": b"\x0d", "endchar": b"\x0e", "rmoveto": b"\x15",
         "seac": b"\x0c\x06"}


def t1(text):
    out = b""
    for w in text.split():
        out += T1OPS[w] if w in T1OPS else t1_number(int(w))
    return out


def glyph_outline():
    programs = [
        "0 400 hsbw endchar",
        "10 500 hsbw 0 -20 hstem 5 -21 hstem 7 -5 vstem 20 30 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar",
        "0 300 hsbw 1 2 3 4 5 6 rrcurveto 0 callsubr closepath endchar",
        "0 500 hsbw 0 30 40 65 194 seac",
        "0 500 hsbw 0 10 0 66 66 seac",
        "0 500 hsbw 0 10 0 65 194 seac",
        "10 20 rlineto return",
        "1 callsubr return",
        "endchar",
    ]
    blobs = [t1(p) for p in programs]
    n = max(len(b) for b in blobs)
    write("glyph_outline", "type1", b"\x00" + b"".join(b + b"\x0e" * (n - len(b)) for b in blobs))
    with open(os.path.join(HERE, "cffread", "nimbus-sans.cff"), "rb") as f:
        write("glyph_outline", "type2", b"\x01" + f.read())
    rnd = random.Random(31)
    cubics = [(0, 0, 0, 221, 179, 400, 400, 400), (0, 0, 400, 400, -400, 400, 0, 0), (0, 0, 40, 20, 80, 40, 120, 60),
              (0, 0, 80, 160, 200, 160, 360, 0)]
    cubics += [tuple(rnd.randint(-4000, 4000) for _ in range(8)) for _ in range(12)]
    write("glyph_outline", "cubics", b"\x02" + b"".join(struct.pack(">8h", *c) for c in cubics))


def cmap_store():
    def ranges(items):
        return b"\x00" + b"".join(struct.pack(">HHHB", *r) for r in items)

    ascii = [(c, c, c - 29, 2) for c in range(0x20, 0x7F)]
    write("cmap_store", "ascii", ranges(ascii))
    write("cmap_store", "mixed", ranges([(0x41, 0x41, 10, 2), (0x42, 0x42, 20, 2), (0x43, 0x43, 11, 2),
                                         (0x30, 0x39, 100, 0), (0x3A, 0x3A, 7, 1), (0xF020, 0xF0FF, 3, 0),
                                         (0x15, 0x10, 5, 1)]))
    rnd = random.Random(7)
    write("cmap_store", "random", ranges([(rnd.randint(0, 0xFFFF), rnd.randint(0, 0xFFFF), rnd.randint(0, 0xFFFF),
                                           rnd.randint(0, 3)) for _ in range(200)]))


ttc()
glyph_outline()
cmap_store()
