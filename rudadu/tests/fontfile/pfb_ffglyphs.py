"""Prints the glyph names FontForge reads from Type 1 programs, for the Type 1 reader's
tests; run by FontForge itself:

    fontforge -lang=py -script pfb_ffglyphs.py PROGRAM...
One line per program: its file name, a tab, and the names other than .notdef, sorted and
separated by spaces ("ERROR" when FontForge cannot open it).
"""

import os
import sys

import fontforge

for path in sys.argv[1:]:
    try:
        font = fontforge.open(path)
        names = sorted(g.glyphname for g in font.glyphs() if g.glyphname != ".notdef")
        font.close()
        print("%s\t%s" % (os.path.basename(path), " ".join(names)))
    except Exception:
        print("%s\tERROR" % os.path.basename(path))
