#!/usr/bin/python3
"""Writes the seed corpus of nonembedded_font_fuzz into corpus/nonembedded_font/: an
encoding byte (0 WinAnsiEncoding, 1 Identity-H, 2 StandardEncoding, 3 MacRomanEncoding)
and the bytes of an installed font. The TrueType seeds are built with fontTools (a
proportional font, a fixed-pitch one, a symbolic one, one whose maxp counts fewer glyphs
than its cmap reaches); the Type 1 and CFF seeds are those of pfbread_fuzz and
cffread_fuzz. Run from this folder; the seeds are committed beside it."""
import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "nonembedded_font")


def box(width):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 500))
    pen.lineTo((max(width - 50, 60), 500))
    pen.lineTo((max(width - 50, 60), 0))
    pen.closePath()
    return pen.glyph()


def ttf(name, advances, cmap, fixed=False, symbolic=False):
    order = list(advances)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({g: box(advances[g]) for g in order})
    fb.setupHorizontalMetrics({g: (advances[g], 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular", "psName": name})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sxHeight=500, sCapHeight=700)
    fb.setupPost(isFixedPitch=1 if fixed else 0)
    if symbolic:
        from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + c: g for c, g in cmap.items()}
        fb.font["cmap"].tables = [table]
    out = io.BytesIO()
    fb.save(out)
    return bytearray(out.getvalue())


def patch_glyph_count(data, count):
    tables = int.from_bytes(data[4:6], "big")
    for i in range(tables):
        rec = 12 + 16 * i
        tag = bytes(data[rec:rec + 4])
        offset = int.from_bytes(data[rec + 8:rec + 12], "big")
        if tag == b"maxp":
            data[offset + 4:offset + 6] = count.to_bytes(2, "big")
        elif tag == b"hhea":
            data[offset + 34:offset + 36] = count.to_bytes(2, "big")
    return data


def main():
    os.makedirs(OUT, exist_ok=True)
    letters = {0x20: "space", 0x41: "A", 0x42: "B", 0xE9: "eacute"}
    widths = {".notdef": 500, "space": 250, "A": 700, "B": 650, "eacute": 556}
    seeds = {
        "proportional-winansi": (0, ttf("SeedSans", widths, letters)),
        "proportional-identity": (1, ttf("SeedSans", widths, letters)),
        "fixed-identity": (1, ttf("SeedMono", {g: 600 for g in widths}, letters, fixed=True)),
        "symbolic-standard": (2, ttf("SeedSymbol", widths, letters, symbolic=True)),
        "short-macroman": (3, patch_glyph_count(ttf("SeedShort", widths, letters), 3)),
    }
    for name, source in (("type1-identity", "pfbread/simple.pfb"), ("type1-winansi", "pfbread/rich.t1"),
                         ("cff-identity", "cffread/nimbus-sans.cff"), ("cff-winansi", "cffread/noto-cjk.cff")):
        with open(os.path.join(HERE, "corpus", source), "rb") as f:
            seeds[name] = (1 if name.endswith("identity") else 0, f.read())
    for name, (option, data) in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([option]) + bytes(data))


if __name__ == "__main__":
    main()
