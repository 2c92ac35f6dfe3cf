#!/usr/bin/python3
"""Writes the seed corpus of fontmerge_fuzz.

    /usr/bin/python3 make_fontmerge_seeds.py
Each seed is a flags byte, the length of the first program (32 bits, little-endian) and
two small subsets of one font made by fontTools' subsetter (python3-fonttools): TrueType
from fonts-liberation2's LiberationSans-Regular.ttf (with accented composites), CFF and
OpenType from fonts-urw-base35's NimbusSans-Regular.otf, CID-keyed CFF from the first
member of fonts-noto-cjk's NotoSansCJK-Regular.ttc.
"""
import io
import os
import struct

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
NIMBUS = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def font_subset(path, text, retain=False, number=0):
    font = TTFont(path, fontNumber=number) if path.endswith(".ttc") else TTFont(path)
    options = subset.Options()
    options.desubroutinize = True
    options.notdef_outline = True
    options.retain_gids = retain
    options.hinting = False
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "VORG"]
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def cff(data):
    return TTFont(io.BytesIO(data)).reader["CFF "]


def write(name, flags, a, b):
    folder = os.path.join(HERE, "corpus", "fontmerge")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([flags]) + struct.pack("<I", len(a)) + a + b)


write("truetype", 0x30, font_subset(LIBERATION, "Hol"), font_subset(LIBERATION, "H\u00c5\u00e9o"))
write("truetype-kept-ids", 0x31, font_subset(LIBERATION, "Ho", True), font_subset(LIBERATION, "Hi", True))
write("cff", 0x38, cff(font_subset(NIMBUS, "abc")), cff(font_subset(NIMBUS, "bcd")))
write("opentype", 0x10, font_subset(NIMBUS, "Hol"), font_subset(NIMBUS, "Hiz"))
write("cid", 0x20, cff(font_subset(NOTO, "A\u3042")), cff(font_subset(NOTO, "A\u6f22")))
