#!/usr/bin/env python3
"""Prints what fontTools' t1Lib reads from Type 1 fonts, for the Type 1 program tests.

    pdffontprogram_type1_peer.py FONT...
One block per font: "font PATH", "bbox X0 Y0 X1 Y1", "encoding CODE NAME" for every code
with a name other than .notdef, then "glyph NAME WIDTH" per glyph in CharStrings order,
with the width scaled to 1/1000 of text space. Exit status 77 when fontTools is missing.
"""
import sys

try:
    from fontTools.t1Lib import T1Font
    from fontTools.pens.basePen import NullPen
except ImportError:
    sys.stderr.write("fontTools is not installed\n")
    sys.exit(77)

out = []
for path in sys.argv[1:]:
    font = T1Font(path)
    font.parse()
    out.append("font %s" % path)
    out.append("bbox %s" % " ".join(repr(float(v)) for v in font["FontBBox"]))
    enc = font["Encoding"]
    for code in range(256):
        name = enc[code] if isinstance(enc, list) else enc.get(code)
        if name and name != ".notdef":
            out.append("encoding %d %s" % (code, name))
    scale = 1000 * font["FontMatrix"][0]
    glyphs = font.getGlyphSet()
    for name in font["CharStrings"].keys():
        g = glyphs[name]
        g.draw(NullPen())
        out.append("glyph %s %.6f" % (name, g.width * scale))
sys.stdout.write("\n".join(out) + "\n")
