#!/usr/bin/python3
"""Hostile CFF font sets made with fontTools from a small subset of fonts-urw-base35's
NimbusSans-Regular.otf: each is the 'CFF ' table recompiled after one edit of the
charstrings as ttx shows them (the same programs an edited XML dump compiles to).

    cff_hostile.py OUTDIR      writes recursion.cff, operands49.cff, stems300.cff and
                               clean.cff (the unedited subset); exits 77 without fontTools
"""
import io
import os
import sys

try:
    from fontTools import subset
    from fontTools.misc.psCharStrings import T2CharString
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit(77)


def base():
    # Bounding boxes are not recomputed: that would draw the hostile glyphs.
    font = TTFont("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", recalcBBoxes=False)
    options = subset.Options()
    options.desubroutinize = True
    sub = subset.Subsetter(options)
    sub.populate(text="AB")
    sub.subset(font)
    return font


def save(font, path):
    out = io.BytesIO()
    font.save(out)
    with open(path, "wb") as f:
        f.write(TTFont(io.BytesIO(out.getvalue())).reader["CFF "])


def edit(out, name, program, subrs=None):
    font = base()
    cff = font["CFF "].cff
    top = cff[cff.fontNames[0]]
    priv = top.Private
    if subrs is not None:
        from fontTools.cffLib import SubrsIndex
        index = SubrsIndex()
        for s in subrs:
            index.append(T2CharString(program=s, private=priv))
        priv.Subrs = index
    glyph = top.CharStrings["A"]
    glyph.program = program
    glyph.bytecode = None
    save(font, os.path.join(out, name))


def main():
    out = sys.argv[1]
    save(base(), os.path.join(out, "clean.cff"))
    edit(out, "recursion.cff", [-107, "callsubr", "endchar"], subrs=[[-107, "callsubr", -107, "callsubr"]])
    edit(out, "operands49.cff", [1] * 49 + ["endchar"])
    stems = []
    for _ in range(13):
        stems += [10, 5] * 24 + ["hstemhm"]
    edit(out, "stems300.cff", stems + ["endchar"])


if __name__ == "__main__":
    main()
