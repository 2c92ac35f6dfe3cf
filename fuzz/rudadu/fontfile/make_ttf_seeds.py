#!/usr/bin/python3
"""Writes the seed corpus of ttfread_fuzz with fontTools' font builder (package
python3-fonttools): small TrueType fonts (short and long loca, a composite glyph,
vertical metrics, cmap formats 4, 6 and 12, post 2.0), an OpenType font with CFF
outlines, a two-font collection, a font whose cmap records are out of order, and a few
glyphs of Liberation Sans (package fonts-liberation2) with their hinting.

    /usr/bin/python3 fuzz/rudadu/fontfile/make_ttf_seeds.py
"""
import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection
from fontTools.ttLib.sfnt import SFNTReader, SFNTWriter
from fontTools.ttLib.tables._c_m_a_p import cmap_format_6, cmap_format_12

HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "ttfread")
ORDER = [".notdef", "A", "B", "Aacute"]
NAMES = {"familyName": "Test Sans", "styleName": "Regular"}


def box(pen, w):
    pen.moveTo((0, 0))
    pen.lineTo((w, 0))
    pen.lineTo((w, 700))
    pen.lineTo((0, 700))
    pen.closePath()


def truetype(long_loca=False, vertical=False):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0xC1: "Aacute", 0x1F600: "B"})
    glyphs = {}
    for name, w in ((".notdef", 400), ("A", 500), ("B", 520)):
        pen = TTGlyphPen(None)
        box(pen, w)
        glyphs[name] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("A", (1, 0, 0, 1, 0, 0))
    pen.addComponent("B", (1, 0, 0, 1, 100, 600))
    glyphs["Aacute"] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 0) for n in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(NAMES)
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=True)
    if vertical:
        fb.setupVerticalMetrics({n: (1000, 100) for n in ORDER})
        fb.setupVerticalHeader(ascent=500, descent=-500)
    font = fb.font
    f6 = cmap_format_6(6)
    f6.platformID, f6.platEncID, f6.language = 1, 0, 0
    f6.cmap = {0x41: "A", 0x42: "B"}
    f12 = cmap_format_12(12)
    f12.platformID, f12.platEncID, f12.language = 3, 10, 0
    f12.cmap = {0x41: "A", 0x1F600: "B"}
    font["cmap"].tables = [t for t in font["cmap"].tables if t.format == 4] + [f6, f12]
    font["cmap"].tables.sort(key=lambda t: (t.platformID, t.platEncID))
    font["head"].indexToLocFormat = 1 if long_loca else 0
    return font


def cff():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(ORDER[:3])
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    charstrings = {}
    for name, w in ((".notdef", 400), ("A", 500), ("B", 520)):
        pen = T2CharStringPen(600, None)
        box(pen, w)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("TestSans-Regular", {"FullName": "Test Sans"}, charstrings, {})
    fb.setupHorizontalMetrics({n: (600, 0) for n in ORDER[:3]})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(NAMES)
    fb.setupOS2()
    fb.setupPost()
    return fb.font


def save(font, name):
    path = os.path.join(HERE, name)
    font.save(path, reorderTables=False)
    return path


def main():
    os.makedirs(HERE, exist_ok=True)
    save(truetype(), "short.ttf")
    save(truetype(True, True), "long-vertical.ttf")
    save(cff(), "cff.otf")
    other = truetype()
    other["name"].setName("Other Serif", 1, 3, 1, 0x409)
    collection = TTCollection()
    collection.fonts = [truetype(), other]
    collection.save(os.path.join(HERE, "pair.ttc"))
    # cmap records out of order (fontTools sorts them when it compiles, so the bytes are
    # swapped here): the integrity check sorts them back.
    with open(os.path.join(HERE, "short.ttf"), "rb") as f:
        reader = SFNTReader(f)
        tables = {tag: reader[tag] for tag in reader.keys()}
    cmap = tables["cmap"]
    n = struct.unpack(">H", cmap[2:4])[0]
    records = [cmap[4 + 8 * i:12 + 8 * i] for i in range(n)]
    tables["cmap"] = cmap[:4] + b"".join(reversed(records)) + cmap[4 + 8 * n:]
    with open(os.path.join(HERE, "cmap-order.ttf"), "wb") as f:
        writer = SFNTWriter(f, len(tables))
        for tag in sorted(tables):
            writer[tag] = tables[tag]
        writer.close()
    liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
    if os.path.exists(liberation):
        from fontTools import subset
        options = subset.Options()
        options.hinting = True
        options.glyph_names = True
        options.layout_features = ["kern"]
        font = subset.load_font(liberation, options)
        subsetter = subset.Subsetter(options)
        subsetter.populate(text="AB\u00c1fi%")
        subsetter.subset(font)
        subset.save_font(font, os.path.join(HERE, "liberation-subset.ttf"), options)


if __name__ == "__main__":
    main()
