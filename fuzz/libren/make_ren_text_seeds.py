#!/usr/bin/python3
"""Writes the seed corpus of ren_text_fuzz (corpus/ren_text/).

    /usr/bin/python3 make_ren_text_seeds.py

The input: a flag byte (bit 0 hinted, bit 1 no anti-aliasing, bits 2-3 the page group's
space, bits 4-7 the size), a kind byte (bits 0-1: FontFile Type 1, FontFile2 TrueType,
FontFile3 Type1C, FontFile3 OpenType; bit 2 vertical Type 0 text), the program's length in
two bytes (big-endian), the program, then the text shown. The programs are small subsets of
fonts-liberation2 and fonts-urw-base35 made with fontTools.
"""
import io
import os

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "ren_text")
TTF = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"


def subset_font(path, text):
    font = TTFont(path)
    options = subset.Options()
    options.name_IDs = []
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return font, out.getvalue()


def seed(name, flags, kind, program, text):
    with open(os.path.join(OUT, name + ".bin"), "wb") as f:
        f.write(bytes([flags, kind, len(program) >> 8, len(program) & 255]) + program + text)


os.makedirs(OUT, exist_ok=True)
_, ttf = subset_font(TTF, "ABCa ")
seed("truetype", 0x10, 1, ttf, b"ABC a\x00\x01\x02")
seed("truetype-vertical-mono", 0x23, 5, ttf, b"\x00\x01\x00\x02\x00\x03")
_, otf = subset_font(OTF, "ABCa ")
seed("opentype", 0x14, 3, otf, b"ABCa \x00\x01")
cff = TTFont(io.BytesIO(otf)).reader["CFF "]
seed("cff", 0x18, 2, cff, b"ABC a")
seed("type1-garbage", 0x00, 0, b"%!PS-AdobeFont-1.0: Fuzzed\n/FontName /Fuzzed def\ncurrentfile eexec\n" + bytes(range(64)), b"AB")
seed("no-program", 0x00, 1, b"", b"ABC \x00\xff")
seed("empty-text", 0x01, 1, ttf, b"")
