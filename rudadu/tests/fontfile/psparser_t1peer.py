#!/usr/bin/env python3
"""Prints what fontTools' t1Lib reads from Type 1 fonts, for the PostScript parser tests.

    psparser_t1peer.py FONT...
One block per font: "font PATH", "FontName NAME", "FontMatrix V...", "FontBBox V...",
then "code NAME" for every code whose glyph is not .notdef. Numbers are printed with
repr(float(v)). Exit status 77 when fontTools is missing.
"""

import sys

try:
    from fontTools.t1Lib import T1Font
except ImportError:
    sys.stderr.write("fontTools is not installed\n")
    sys.exit(77)


def numbers(values):
    return " ".join(repr(float(v)) for v in values)


for path in sys.argv[1:]:
    font = T1Font(path)
    font.parse()
    info = font.font
    print("font %s" % path)
    print("FontName %s" % info["FontName"])
    print("FontMatrix %s" % numbers(info["FontMatrix"]))
    print("FontBBox %s" % numbers(info["FontBBox"]))
    encoding = info["Encoding"]
    if isinstance(encoding, str):
        print("Encoding %s" % encoding)
    else:
        for code, name in enumerate(encoding):
            if name != ".notdef":
                print("%d %s" % (code, name))
