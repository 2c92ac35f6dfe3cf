#!/usr/bin/python3
"""Writes the seed corpora of cffread_fuzz, type2charstring_fuzz and mminstance_fuzz.

    /usr/bin/python3 make_cff_seeds.py
cffread: the 'CFF ' tables of small subsets (fontTools' subsetter, python3-fonttools) of
fonts-urw-base35's NimbusSans-Regular.otf (name-keyed, with subroutines) and of the first
member of fonts-noto-cjk's NotoSansCJK-Regular.ttc (CID-keyed, several Font DICTs).
type2charstring: glyph programs with hints, masks, flex, accents and subroutine calls.
mminstance: four design bytes and the two-axis, four-master Type 1 font of the tests
(rudadu/tests/fontfile/cff_mmpeer.py), assembled by t1asm (t1utils).
"""
import io
import os
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
        f.write(data)


def cff_subset(path, text, number=0):
    font = TTFont(path, fontNumber=number) if path.endswith(".ttc") else TTFont(path)
    options = subset.Options()
    options.desubroutinize = False
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return TTFont(io.BytesIO(out.getvalue())).reader["CFF "]


write("cffread", "nimbus-sans.cff",
      cff_subset("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "AÁBCfi%&"))
write("cffread", "noto-cjk.cff",
      cff_subset("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "A漢字かな한국", 0))


def t2(*items):
    out = bytearray()
    for v in items:
        if isinstance(v, bytes):
            out += v
        elif -107 <= v <= 107:
            out.append(v + 139)
        else:
            out += bytes([28, (v >> 8) & 0xFF, v & 0xFF])
    return bytes(out)


OP = {n: bytes([c]) for n, c in [("hstem", 1), ("vstem", 3), ("vmoveto", 4), ("rlineto", 5), ("hlineto", 6),
                                  ("rrcurveto", 8), ("callsubr", 10), ("return", 11), ("endchar", 14),
                                  ("hstemhm", 18), ("hintmask", 19), ("rmoveto", 21), ("hmoveto", 22),
                                  ("vvcurveto", 26), ("callgsubr", 29), ("vhcurveto", 30)]}
FLEX = bytes([12, 35])
SEP = b"\x0b\x0b"
write("type2charstring", "hints.bin",
      t2(500, 10, 20, 30, 40, OP["hstemhm"], 5, 6, OP["hintmask"], b"\xc0", 10, 10, OP["rmoveto"], 50, OP["hlineto"],
         OP["endchar"]))
write("type2charstring", "flex.bin",
      t2(0, 0, OP["rmoveto"], 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50, FLEX, 1, 2, 3, 4, 5, 6, OP["rrcurveto"],
         OP["endchar"]))
write("type2charstring", "seac.bin", t2(300, 100, 200, 65, 194, OP["endchar"]))
write("type2charstring", "subrs.bin",
      t2(-107, OP["callsubr"], -107, OP["callgsubr"], OP["endchar"]) + SEP +
      t2(10, OP["hmoveto"], 1, 2, 3, 4, OP["vhcurveto"], OP["return"]))
write("type2charstring", "recursive.bin", t2(-107, OP["callsubr"]) + SEP + t2(-107, OP["callsubr"], -107, OP["callsubr"]))

sys.path.insert(0, os.path.join(HERE, "..", "..", "rudadu", "tests", "fontfile"))
from cff_mmpeer import assemble  # noqa: E402


if __name__ == "__main__":
    font = assemble()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as f:
            f.write(font)
    else:
        write("mminstance", "middle.bin", bytes([125, 150, 128, 20]) + font)
        write("mminstance", "slanted.bin", bytes([250, 10, 80, 200]) + font)
