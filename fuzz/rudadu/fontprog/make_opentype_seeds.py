#!/usr/bin/python3
"""Writes the seed corpus of opentype_program_fuzz.

    /usr/bin/python3 make_opentype_seeds.py
Small OpenType fonts with CFF outlines, made by fontTools' subsetter (python3-fonttools)
from fonts-urw-base35's NimbusSans-Regular.otf and URWBookman-Light.otf (name-keyed, with
subroutines and accented glyphs) and the first member of fonts-noto-cjk's
NotoSansCJK-Regular.ttc (CID-keyed, several Font DICTs, vertical origins).
"""
import io
import os

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
URW = "/usr/share/fonts/opentype/urw-base35/"


def write(name, data):
    os.makedirs(os.path.join(HERE, "corpus", "opentype_program"), exist_ok=True)
    with open(os.path.join(HERE, "corpus", "opentype_program", name), "wb") as f:
        f.write(data)


def otf_subset(path, text, number=0, layout=True):
    font = TTFont(path, fontNumber=number) if path.endswith(".ttc") else TTFont(path)
    options = subset.Options()
    options.desubroutinize = False
    options.notdef_outline = True
    if not layout:
        options.layout_features = []
        options.drop_tables += ["GSUB", "GPOS", "GDEF"]
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def seac_loop():
    # "A" is an accented glyph made of itself, "B" and "C" of each other.
    font = TTFont(io.BytesIO(otf_subset(URW + "NimbusSans-Regular.otf", "ABC", layout=False)))
    top = font["CFF "].cff.topDictIndex[0]
    top.CharStrings["A"].program = [0, 0, 65, 65, "endchar"]
    top.CharStrings["B"].program = [0, 0, 67, 65, "endchar"]
    top.CharStrings["C"].program = [0, 0, 66, 66, "endchar"]
    # fontTools would follow the loops to measure the box.
    font.recalcBBoxes = False
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def damaged_glyph():
    # "D" calls a subroutine with an empty stack: a checked read fails only where "D" is
    # needed.
    font = TTFont(io.BytesIO(otf_subset(URW + "NimbusSans-Regular.otf", "ABCD", layout=False)))
    font["CFF "].cff.topDictIndex[0].CharStrings["D"].program = ["callsubr", "endchar"]
    font.recalcBBoxes = False
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def computed_subr_index():
    # "C" takes its local subroutine index from another subroutine, which a subset cannot
    # renumber.
    from fontTools.misc.psCharStrings import T2CharString, calcSubrBias
    font = TTFont(io.BytesIO(otf_subset(URW + "NimbusSans-Regular.otf", "ABCD", layout=False)))
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    subrs = top.Private.Subrs
    cs = top.CharStrings["C"]
    cs.decompile()
    program = []
    for tok in cs.program:
        if tok == "callsubr" and program and isinstance(program[-1], int):
            subrs.append(T2CharString(program=[program.pop(), "return"], private=top.Private,
                                      globalSubrs=cff.GlobalSubrs))
            program += [len(subrs) - 1 - calcSubrBias(subrs), "callsubr", "callsubr"]
        else:
            program.append(tok)
    cs.program = program
    font.recalcBBoxes = False
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


write("seac-loop.otf", seac_loop())
write("damaged-glyph.otf", damaged_glyph())
write("computed-subr-index.otf", computed_subr_index())
write("nimbus-sans.otf", otf_subset(URW + "NimbusSans-Regular.otf", "AÁBCfi%&", layout=False))
write("nimbus-sans-layout.otf", otf_subset(URW + "NimbusSans-Regular.otf", "AVToWa"))
write("bookman.otf", otf_subset(URW + "URWBookman-Light.otf", "ÅÇé€Ω", layout=False))
write("noto-cjk.otf", otf_subset("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "A漢字かな", 0,
                                 layout=False))
# Glyphs with vertical origins of their own (the per mille sign, degrees Celsius, the kana
# repeat marks) beside ideographs on the default: a subset renumbers the VORG records.
write("noto-cjk-vorg.otf", otf_subset("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "‰℃〱〲あ一丁", 0,
                                      layout=False))
