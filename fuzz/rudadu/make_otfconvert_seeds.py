#!/usr/bin/python3
"""Writes the seed corpus of otfconvert_fuzz.

    /usr/bin/python3 make_otfconvert_seeds.py
The bare 'CFF ' tables of small subsets (fontTools' subsetter, python3-fonttools) of
fonts-urw-base35's NimbusSans-Regular.otf and NimbusRoman-Italic.otf, and of the first
member of fonts-noto-cjk's NotoSansCJK-Regular.ttc (CID-keyed); and the Type 1 seeds of
type1program_fuzz (made by make_type1_seeds.py), copied.
"""
import io
import os
import shutil

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "otfconvert")


def cff_subset(path, text, number=0):
    font = TTFont(path, fontNumber=number) if path.endswith(".ttc") else TTFont(path)
    options = subset.Options()
    options.desubroutinize = False
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    return TTFont(io.BytesIO(buf.getvalue())).getTableData("CFF ")


def main():
    os.makedirs(OUT, exist_ok=True)
    urw = "/usr/share/fonts/opentype/urw-base35/"
    seeds = {
        "sans.cff": cff_subset(urw + "NimbusSans-Regular.otf", "ABC abc\u00e9\u20ac"),
        "italic.cff": cff_subset(urw + "NimbusRoman-Italic.otf", "Hello"),
        "cjk.cff": cff_subset("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "A\u4e00\u3042"),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    t1 = os.path.join(HERE, "corpus", "type1program")
    for name in ("simple.pfb", "rich.t1"):
        shutil.copy(os.path.join(t1, name), os.path.join(OUT, name))


if __name__ == "__main__":
    main()
