#!/usr/bin/python3
"""Writes TrueType programs for the validator's cmap checks into the folder given: a
subset of Liberation Sans (fonts-liberation2) with its cmap subtables edited by fontTools.
  cmap31.ttf   (3,1) and (1,0) as the subset keeps them
  cmap10.ttf   (1,0) only
  cmap30.ttf   (3,0) only, codes moved to the symbol area U+F0xx
  cmap1030.ttf (1,0) and (3,0)
Exits 2 without fontTools or the font."""
import io
import os
import sys

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
except ImportError:
    sys.exit(2)

SOURCE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
if not os.path.exists(SOURCE):
    sys.exit(2)
out = sys.argv[1]


def base():
    font = TTFont(SOURCE)
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    sub = subset.Subsetter(options)
    sub.populate(text="ABC abc")
    sub.subset(font)
    return font


def table(platform, encoding, mapping):
    t = CmapSubtable.newSubtable(4)
    t.platformID = platform
    t.platEncID = encoding
    t.language = 0
    t.cmap = dict(mapping)
    return t


def write(name, subtables):
    font = base()
    unicode = font.getBestCmap()
    tables = []
    for platform, encoding in subtables:
        if (platform, encoding) == (3, 0):
            tables.append(table(3, 0, {0xF000 + (c & 0xFF): g for c, g in unicode.items() if c < 0x100}))
        elif (platform, encoding) == (1, 0):
            t = CmapSubtable.newSubtable(6 if False else 4)
            t.platformID, t.platEncID, t.language = 1, 0, 0
            t.cmap = {c: g for c, g in unicode.items() if c < 0x80}
            tables.append(t)
        else:
            tables.append(table(platform, encoding, unicode))
    font["cmap"].tables = tables
    font.save(os.path.join(out, name))


write("cmap31.ttf", [(1, 0), (3, 1)])
write("cmap10.ttf", [(1, 0)])
write("cmap30.ttf", [(3, 0)])
write("cmap1030.ttf", [(1, 0), (3, 0)])
