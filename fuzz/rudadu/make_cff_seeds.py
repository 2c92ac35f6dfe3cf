#!/usr/bin/python3
"""Writes the seed corpora of cffread_fuzz, type2charstring_fuzz and mminstance_fuzz.

    /usr/bin/python3 make_cff_seeds.py
cffread: the 'CFF ' tables of small subsets (fontTools' subsetter, python3-fonttools) of
fonts-urw-base35's NimbusSans-Regular.otf (name-keyed, with subroutines) and of the first
member of fonts-noto-cjk's NotoSansCJK-Regular.ttc (CID-keyed, several Font DICTs).
type2charstring: glyph programs with hints, masks, flex, accents and subroutine calls.
mminstance: four design bytes and a two-axis, four-master Type 1 font with blends, flex
and an accented character, assembled by t1asm (t1utils).
"""
import io
import os
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))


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

SUBRS = ["3 0 callothersubr pop pop setcurrentpoint return", "0 1 callothersubr return",
         "0 2 callothersubr return", "return", "3 1 3 callothersubr pop callsubr return"]
GLYPHS = [
    ("A", "0 500 100 0 100 4 14 callothersubr pop hsbw 10 20 hstem 100 50 10 20 30 5 5 5 8 15 callothersubr pop pop "
          "rmoveto 200 hlineto 0 300 rlineto closepath endchar"),
    ("acute", "0 300 hsbw 30 40 hstem 20 400 rmoveto 50 hlineto closepath endchar"),
    ("Aacute", "0 500 hsbw 0 100 200 65 194 seac"),
    ("B", "0 400 0 100 100 4 14 callothersubr pop hsbw 0 0 rmoveto 1 callsubr 10 0 rmoveto 2 callsubr "
          "10 10 rmoveto 2 callsubr 10 10 rmoveto 2 callsubr 10 0 rmoveto 2 callsubr 10 -10 rmoveto 2 callsubr "
          "10 -10 rmoveto 2 callsubr 10 0 rmoveto 2 callsubr 50 70 0 0 callsubr closepath endchar"),
]


def mm_font():
    t = ("%!PS-AdobeFont-1.0: MMSeed 001.000\n12 dict begin\n/FontInfo 10 dict dup begin\n"
         "/FullName (MM Seed) readonly def\n/ItalicAngle 0 def\n"
         "/BlendAxisTypes [/Weight /Width] def\n/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def\n"
         "/BlendDesignMap [[[0 0] [1000 1]] [[0 0] [1000 1]]] def\n"
         "end readonly def\n/FontName /MMSeed def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
         "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
         "/FontBBox {0 -200 1000 900} readonly def\n"
         "/WeightVector [0.25 0.25 0.25 0.25] def\n/DesignVector [500 500] def\n"
         "/Blend 3 dict dup begin /Private 2 dict dup begin /BlueValues [[-10 -11 -12 -13] [0 0 0 0]] "
         "def /StdVW [[80 100 120 140]] def end def end def\n"
         "currentdict end\ncurrentfile eexec\ndup /Private 12 dict dup begin\n"
         "/RD {string currentfile exch readstring pop} executeonly def\n"
         "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
         "/BlueValues [-10 0] def\n/StdVW [80] def\n/MinFeature {16 16} def\n/password 5839 def\n"
         "/Subrs " + str(len(SUBRS)) + " array\n")
    for i, s in enumerate(SUBRS):
        t += "dup %d {\n\t%s\n\t} NP\n" % (i, s)
    t += "ND\n2 index /CharStrings %d dict dup begin\n/.notdef {\n\t0 500 hsbw\n\tendchar\n\t} ND\n" % (len(GLYPHS) + 1)
    for name, program in GLYPHS:
        t += "/%s {\n\t%s\n\t} ND\n" % (name, program)
    t += ("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
          "mark currentfile closefile\ncleartomark\n")
    return subprocess.run(["t1asm", "-b"], input=t.encode("latin-1"), stdout=subprocess.PIPE, check=True).stdout


if __name__ == "__main__":
    font = mm_font()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as f:
            f.write(font)
    else:
        write("mminstance", "middle.bin", bytes([125, 150, 128, 20]) + font)
        write("mminstance", "slanted.bin", bytes([250, 10, 80, 200]) + font)
