#!/usr/bin/python3
"""Fixtures and checks of the font substitution tests.

    pdffontsubstitution_peer.py mm OUT.pfb NAME WEIGHT WIDTH
        a two-axis (Weight, Width), four-master Type 1 font assembled by t1asm (t1utils)
        with the glyphs .notdef, space, A, B, a and b, whose DesignVector is WEIGHT WIDTH
    pdffontsubstitution_peer.py widths CFF GLYPH...
        the advance widths of the glyphs of a CFF font (fontTools cffLib), one per line,
        "-" for a glyph the font lacks; exits 77 without fontTools
    pdffontsubstitution_peer.py face OUT.ttf PSNAME KEY=VALUE...
        a TrueType face of the glyphs .notdef, space, A and a (fontTools), covering
        Latin 1, whose OS/2 and post fields are given by the keys: class (the IBM family
        class, high byte class, low byte subclass), serif and proportion (PANOSE digits
        of Latin text), weight, italic, fixed, avg (xAvgCharWidth and the advance of a and space), ascent, descent,
        xheight and capheight, at 1000 units per em; exits 77 without fontTools
"""
import io
import subprocess
import sys

# Each width is blended over the four masters (othersubr 14 with one value).
GLYPHS = [
    ("space", "0 250 0 100 100 4 14 callothersubr pop hsbw endchar"),
    ("A", "0 500 100 0 100 4 14 callothersubr pop hsbw 10 20 hstem 100 50 rmoveto 200 hlineto "
          "0 300 rlineto closepath endchar"),
    ("B", "0 400 0 100 100 4 14 callothersubr pop hsbw 50 0 rmoveto 200 hlineto 0 300 rlineto "
          "-200 hlineto closepath endchar"),
    ("a", "0 450 50 50 100 4 14 callothersubr pop hsbw 40 0 rmoveto 300 hlineto 0 200 rlineto closepath endchar"),
    ("b", "0 460 40 60 100 4 14 callothersubr pop hsbw 40 0 rmoveto 0 400 rlineto 300 hlineto closepath endchar"),
]


def font_text(name, weight, width):
    t = ("%!PS-AdobeFont-1.0: " + name + " 001.000\n12 dict begin\n/FontInfo 10 dict dup begin\n"
         "/FullName (" + name + ") readonly def\n/FamilyName (" + name + ") readonly def\n"
         "/Weight (All) readonly def\n/ItalicAngle 0 def\n/isFixedPitch false def\n"
         "/BlendAxisTypes [/Weight /Width] def\n/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def\n"
         "/BlendDesignMap [[[0 0] [1000 1]] [[0 0] [1000 1]]] def\n"
         "end readonly def\n/FontName /" + name + " def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
         "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
         "/FontBBox {0 -200 1000 900} readonly def\n"
         "/WeightVector [0.25 0.25 0.25 0.25] def\n/DesignVector [" + weight + " " + width + "] def\n"
         "/Blend 3 dict dup begin /Private 2 dict dup begin /BlueValues [[-10 -11 -12 -13] [0 0 0 0]] "
         "def /StdVW [[80 100 120 140]] def end def end def\n"
         "currentdict end\ncurrentfile eexec\ndup /Private 12 dict dup begin\n"
         "/RD {string currentfile exch readstring pop} executeonly def\n"
         "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
         "/BlueValues [-10 0] def\n/StdVW [80] def\n/MinFeature {16 16} def\n/password 5839 def\n"
         "/Subrs 1 array\ndup 0 {\n\treturn\n\t} NP\n")
    t += "ND\n2 index /CharStrings %d dict dup begin\n/.notdef {\n\t0 500 hsbw\n\tendchar\n\t} ND\n" % (len(GLYPHS) + 1)
    for glyph, program in GLYPHS:
        t += "/%s {\n\t%s\n\t} ND\n" % (glyph, program)
    t += ("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
          "mark currentfile closefile\ncleartomark\n")
    return t


def face(path, ps_name, fields):
    try:
        from fontTools.fontBuilder import FontBuilder
        from fontTools.pens.ttGlyphPen import TTGlyphPen
        from fontTools.ttLib.tables.O_S_2f_2 import Panose
    except ImportError:
        sys.exit(77)
    v = {"class": 0, "serif": 0, "proportion": 0, "weight": 400, "italic": 0, "fixed": 0, "avg": 500,
         "ascent": 750, "descent": -250, "xheight": 500, "capheight": 700}
    for item in fields:
        key, value = item.split("=", 1)
        v[key] = int(value, 0)
    order = [".notdef", "space", "A", "a"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x61: "a"})
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        if name != "space":
            pen.moveTo((50, 0))
            pen.lineTo((50, 500))
            pen.lineTo((400, 500))
            pen.lineTo((400, 0))
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    # The letter and the space advance by avg, so the width measured from them is avg too.
    fb.setupHorizontalMetrics({name: (v["avg"] if name in ("space", "a") else 500, 50) for name in order})
    fb.setupHorizontalHeader(ascent=v["ascent"], descent=v["descent"])
    style = ("Bold" if v["weight"] >= 600 else "Regular") + (" Italic" if v["italic"] else "")
    fb.setupNameTable({"familyName": ps_name, "styleName": style, "psName": ps_name})
    panose = Panose()
    for digit in ("bWeight", "bContrast", "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(panose, digit, 0)
    panose.bFamilyType = 2
    panose.bSerifStyle = v["serif"]
    panose.bProportion = v["proportion"]
    fb.setupOS2(version=4, usWeightClass=v["weight"], xAvgCharWidth=v["avg"], sFamilyClass=v["class"],
                panose=panose, sTypoAscender=v["ascent"], sTypoDescender=v["descent"], usWinAscent=v["ascent"],
                usWinDescent=-v["descent"], sxHeight=v["xheight"], sCapHeight=v["capheight"],
                ulCodePageRange1=1, fsSelection=(1 if v["italic"] else 0) | (0x20 if v["weight"] >= 600 else 0))
    fb.setupPost(isFixedPitch=v["fixed"], italicAngle=-12 if v["italic"] else 0)
    fb.font["head"].macStyle = (1 if v["weight"] >= 600 else 0) | (2 if v["italic"] else 0)
    fb.save(path)


def main():
    if sys.argv[1] == "face":
        face(sys.argv[2], sys.argv[3], sys.argv[4:])
        return
    if sys.argv[1] == "mm":
        data = subprocess.run(["t1asm", "-b"], input=font_text(*sys.argv[3:6]).encode("latin-1"),
                              stdout=subprocess.PIPE, check=True).stdout
        with open(sys.argv[2], "wb") as f:
            f.write(data)
        return
    try:
        from fontTools import cffLib
    except ImportError:
        sys.exit(77)
    cff = cffLib.CFFFontSet()
    cff.decompile(io.BytesIO(open(sys.argv[2], "rb").read()), None)
    glyphs = cff[cff.fontNames[0]].CharStrings
    for name in sys.argv[3:]:
        if name in glyphs:
            glyphs[name].decompile()
            g = glyphs[name]
            g.draw(__import__("fontTools.pens.boundsPen", fromlist=["BoundsPen"]).BoundsPen(None))
            print("%g" % g.width)
        else:
            print("-")


if __name__ == "__main__":
    main()
