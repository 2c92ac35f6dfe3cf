#!/usr/bin/env python3
"""Prints the outlines fontTools' t1Lib draws for every glyph of Type 1 fonts, for the
charstring interpreter tests.

    pfb_t1peer.py FONT...
One block per font: "font PATH", then per glyph in CharStrings order "glyph NAME WIDTH"
and its pen calls: "M x y", "L x y", "C x1 y1 x2 y2 x3 y3", "Z", "E" (endPath), with
numbers printed as repr(float(v)). Exit status 77 when fontTools is missing.
"""

import sys

try:
    from fontTools.t1Lib import T1Font
    from fontTools.pens.recordingPen import RecordingPen
except ImportError:
    sys.stderr.write("fontTools is not installed\n")
    sys.exit(77)

CODES = {"moveTo": "M", "lineTo": "L", "curveTo": "C", "closePath": "Z", "endPath": "E"}

out = []
for path in sys.argv[1:]:
    font = T1Font(path)
    glyphs = font.getGlyphSet()
    out.append("font %s" % path)
    for name in font["CharStrings"].keys():
        pen = RecordingPen()
        glyph = glyphs[name]
        glyph.draw(pen)
        out.append("glyph %s %r" % (name, float(glyph.width)))
        for op, args in pen.value:
            numbers = [repr(float(v)) for point in args for v in point]
            out.append(" ".join([CODES[op]] + numbers))
sys.stdout.write("\n".join(out) + "\n")
