#!/usr/bin/python3
"""Writes a small TrueType font whose composite glyphs fan out (package
python3-fonttools): glyph k uses glyph k-1 four times, so the last glyph stands for
4^20 = 2^40 copies of the square at the bottom. Each glyph is tiny; only a reader that
expands composites without bounds pays. With no argument the font goes into the seed
corpora of the TrueType reader, the program factory and the conversions; the font
program tests make their own with OUT (and the levels and uses).

    /usr/bin/python3 fuzz/rudadu/font/make_fanout_seeds.py [OUT.ttf [LEVELS [USES]]]
"""
import os
import shutil
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def build(path, levels=20, uses=4):
    order = [".notdef", "base"] + ["g%d" % k for k in range(1, levels + 1)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: order[-1], 0x42: "base"})
    glyphs = {}
    for name in (".notdef", "base"):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((500, 0))
        pen.lineTo((500, 700))
        pen.lineTo((0, 700))
        pen.closePath()
        g = pen.glyph()
        g.xMin, g.yMin, g.xMax, g.yMax = 0, 0, 500, 700
        glyphs[name] = g
    for k in range(1, levels + 1):
        pen = TTGlyphPen(glyphs)
        for u in range(uses):
            pen.addComponent(order[k], (1, 0, 0, 1, u, 0))
        g = pen.glyph()
        g.xMin, g.yMin, g.xMax, g.yMax = 0, 0, 500 + uses - 1, 700
        glyphs[order[k + 1]] = g
    # Bounds and maxp are set here: fontTools would compute them by expanding every copy.
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    fb.font.recalcBBoxes = False
    fb.setupHorizontalMetrics({n: (600, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fanout", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=False)
    fb.setupMaxp()
    maxp = fb.font["maxp"]
    maxp.maxPoints, maxp.maxContours = 4, 1
    maxp.maxCompositePoints, maxp.maxCompositeContours = 0xFFFF, 0xFFFF
    maxp.maxComponentElements, maxp.maxComponentDepth = uses, levels
    head = fb.font["head"]
    head.xMin, head.yMin, head.xMax, head.yMax = 0, 0, 500 + uses - 1, 700
    fb.save(path)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        build(sys.argv[1], *(int(a) for a in sys.argv[2:4]))
    else:
        corpus = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus")
        first = os.path.join(corpus, "ttfread", "composite-fanout.ttf")
        build(first)
        for target in ("fontprogram_create", "font_convert"):
            shutil.copyfile(first, os.path.join(corpus, target, "composite-fanout.ttf"))
