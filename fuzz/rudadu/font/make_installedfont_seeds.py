#!/usr/bin/env python3
"""Writes seeds of installedfont_fuzz that reach the width measurement of an installed
face (cmap, hhea and hmtx): a small face of the letters and the space, and damaged forms
of it (a format 4 segment whose glyph array lies past the table, a cmap offset past the
table, hmtx shorter than hhea's count). Needs fontTools; run from this folder."""
import io
import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.abspath(__file__))


def face():
    order = [".notdef", "space"] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    fb = FontBuilder(2048, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", **{c: chr(c) for c in range(ord("a"), ord("z") + 1)}})
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        if name != "space":
            pen.moveTo((50, 0))
            pen.lineTo((50, 500))
            pen.lineTo((400, 500))
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500 + 20 * i, 50) for i, name in enumerate(order)})
    fb.setupHorizontalHeader(ascent=1600, descent=-448)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular", "psName": "Seed-Regular"})
    fb.setupOS2(version=4, xAvgCharWidth=900, ulCodePageRange1=1)
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return bytearray(out.getvalue())


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode("latin-1")] = (12 + 16 * i, offset, length)
    return found


def main():
    folder = os.path.join(os.path.dirname(HERE), "corpus", "installedfont")
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    good = face()
    seeds["widths"] = bytes(good)

    bad = bytearray(good)
    _, cmap, _ = tables(bad)["cmap"]
    count = struct.unpack(">H", bad[cmap + 2:cmap + 4])[0]
    for i in range(count):
        sub = cmap + struct.unpack(">I", bad[cmap + 8 + 8 * i:cmap + 12 + 8 * i])[0]
        if struct.unpack(">H", bad[sub:sub + 2])[0] == 4:
            segments = struct.unpack(">H", bad[sub + 6:sub + 8])[0] // 2
            ranges = sub + 14 + 2 * segments + 2 + 4 * segments
            for s in range(segments):
                struct.pack_into(">H", bad, ranges + 2 * s, 0xFFF0)
    seeds["widths-cmap-range"] = bytes(bad)

    bad = bytearray(good)
    _, cmap, _ = tables(bad)["cmap"]
    struct.pack_into(">I", bad, cmap + 8, 0x7FFFFFF0)
    seeds["widths-cmap-offset"] = bytes(bad)

    bad = bytearray(good)
    _, hhea, _ = tables(bad)["hhea"]
    struct.pack_into(">H", bad, hhea + 34, 0xFFFF)
    entry, _, length = tables(bad)["hmtx"]
    struct.pack_into(">I", bad, entry + 12, 6)
    seeds["widths-hmtx-short"] = bytes(bad)

    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"\x00" + data)


if __name__ == "__main__":
    main()
