#!/usr/bin/env python3
"""Writes the seed corpora of pfbread_fuzz and pfm_fuzz.

    make_type1_seeds.py
Type 1 seeds are small fonts assembled by t1asm (package t1utils) from t1disasm-style
text: segmented (PFB), hexadecimal (PFA) and plain text with a binary section, a font with
flex, hint replacement and seac, and a two-axis multiple-master font. The PFM seed is a
default record laid out as printer font metrics files are.
"""

import os
import struct
import subprocess

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SUBRS = ["3 0 callothersubr pop pop setcurrentpoint return", "0 1 callothersubr return",
         "0 2 callothersubr return", "return", "3 1 3 callothersubr pop callsubr return",
         "0 77 hstem return"]


def font(glyphs, font_info="", font_extra="", private=""):
    t = ("%!PS-AdobeFont-1.0: Seed 001.000\n10 dict begin\n/FontInfo 10 dict dup begin\n"
         "/FullName (Seed) readonly def\n/ItalicAngle 0 def\n" + font_info +
         "end readonly def\n/FontName /Seed def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
         "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
         "/FontBBox {0 -200 1000 900} readonly def\n" + font_extra +
         "currentdict end\ncurrentfile eexec\ndup /Private 12 dict dup begin\n"
         "/RD {string currentfile exch readstring pop} executeonly def\n"
         "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
         "/BlueValues [-10 0 700 710] def\n" + private +
         "/MinFeature {16 16} def\n/password 5839 def\n/Subrs %d array\n" % len(SUBRS))
    for i, s in enumerate(SUBRS):
        t += "dup %d {\n\t%s\n\t} NP\n" % (i, s)
    t += "ND\n2 index /CharStrings %d dict dup begin\n/.notdef {\n\t0 250 hsbw\n\tendchar\n\t} ND\n" % (len(glyphs) + 1)
    for name, program in glyphs:
        t += "/%s {\n\t%s\n\t} ND\n" % (name, program)
    t += ("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
          "mark currentfile closefile\ncleartomark\n")
    return t


def assemble(text, option):
    return subprocess.run(["t1asm", option], input=text.encode("latin-1"), stdout=subprocess.PIPE,
                          check=True).stdout


def plain(pfb):
    out, i = b"", 0
    while i + 2 <= len(pfb) and pfb[i] == 0x80 and pfb[i + 1] != 3:
        n = struct.unpack("<I", pfb[i + 2:i + 6])[0]
        out += pfb[i + 6:i + 6 + n]
        i += 6 + n
    return out


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
        f.write(data)


simple = font([("A", "10 600 hsbw 0 0 rmoveto 500 700 rlineto -500 hlineto closepath endchar")])
rich = font([("A", "10 600 hsbw 0 20 hstem 5 1 3 callothersubr pop callsubr 0 0 rmoveto 1 callsubr "
                   "10 0 rmoveto 2 callsubr 10 10 rmoveto 2 callsubr 10 10 rmoveto 2 callsubr "
                   "10 0 rmoveto 2 callsubr 10 -10 rmoveto 2 callsubr 10 -10 rmoveto 2 callsubr "
                   "10 0 rmoveto 2 callsubr 50 70 0 0 callsubr 1 2 3 4 5 6 rrcurveto 7 3 div 0 rlineto "
                   "closepath endchar"),
             ("acute", "0 300 hsbw 100 600 rmoveto 50 100 rlineto closepath endchar"),
             ("Aacute", "0 0 0 65 194 seac"),
             ("B", "1 2 3 4 sbw 0 1 2 3 4 5 vstem3 dotsection 9 callsubr endchar")])
mm = font([("B", "10 500 20 30 40 60 70 80 8 15 callothersubr pop pop hsbw 0 0 rmoveto "
                 "100 -10 25 50 4 14 callothersubr pop 0 rlineto endchar")],
          font_info="/BlendAxisTypes [/Weight /Width] def\n/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def\n"
                    "/BlendDesignMap [[[0 0] [1000 1]] [[0 0] [1000 1]]] def\n",
          font_extra="/WeightVector [0.1 0.2 0.3 0.4] def\n/DesignVector [300 700] def\n"
                     "/Blend 3 dict dup begin /Private 2 dict dup begin /BlueValues [[-10 -11 -12 -13] [0 0 0 0]] "
                     "def end def end def\n",
          private="/lenIV -1 def\n")

write("pfbread", "simple.pfb", assemble(simple, "-b"))
write("pfbread", "simple.pfa", assemble(simple, "-a"))
write("pfbread", "rich.t1", plain(assemble(rich, "-b")))
write("pfbread", "rich-split.pfb", subprocess.run(["t1asm", "-b", "-l", "128"], input=rich.encode("latin-1"),
                                                  stdout=subprocess.PIPE, check=True).stdout)
write("pfbread", "mm.pfb", assemble(mm, "-b"))

# A default printer font metrics record: 117 + 30 + 52 bytes, the names, 224 widths.
names = b"PostScript\0Seed\0Seed-Regular\0"
driver = 199 + len(b"PostScript\0Seed\0")
extent = 199 + len(names)
size = extent + 2 * 224
header = struct.pack("<HI", 256, size) + bytes(60) + struct.pack(
    "<HHHHHHHBBBHBHHBHHBBBBHIIII", 129, 10, 300, 300, 0xFFFF, 0xFFFF, 196, 0, 0, 0, 400, 1, 0, 1000, 16, 500,
    1000, 32, 255, 0, 0, 0, 199, 210, 0, 0)
extension = struct.pack("<HIIIIIII", 30, 147, extent, 0, 0, 0, driver, 0)
metrics = struct.pack("<26H", 52, 240, 0, 1000, 3, 1000, 1000, 700, 500, 720, 210, 0, 0xFE0C, 250, 500, 500,
                      100, 50, 50, 100, 25, 25, 405, 50, 0, 0)
record = header + extension + metrics + names + struct.pack("<224H", *([500] * 224))
assert len(header) == 117 and len(extension) == 30 and len(record) == size
write("pfm", "default.pfm", record)
