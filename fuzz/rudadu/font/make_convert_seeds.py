#!/usr/bin/python3
"""Writes the seed corpus of font_convert_fuzz: each seed is a font program followed by
one byte choosing the PDF font's flags. Type 1 fonts are assembled with t1asm (package
t1utils): seac accents, a glyph using itself, two glyphs using each other, a large font
matrix and many contours; a TrueType font with a composite of seven components and one
using itself is built with fontTools (package python3-fonttools); the CFF and TrueType
seeds of cffprogram_fuzz and ttfread_fuzz are taken as they are.

    /usr/bin/python3 fuzz/rudadu/font/make_convert_seeds.py
"""
import os
import subprocess

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "font_convert")

TYPE1 = """%!PS-AdobeFont-1.0: {name} 001.000
10 dict begin
/FontInfo 10 dict dup begin
/FullName ({name}) readonly def
/Weight (Bold) readonly def
/ItalicAngle -12 def
/isFixedPitch false def
end readonly def
/FontName /{name} def
/Encoding StandardEncoding def
/PaintType 0 def
/FontType 1 def
/FontMatrix [{matrix}] readonly def
/FontBBox {{0 -200 1000 900}} readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD {{string currentfile exch readstring pop}} executeonly def
/ND {{noaccess def}} executeonly def
/NP {{noaccess put}} executeonly def
/BlueValues [-10 0 700 710] def
/MinFeature {{16 16}} def
/password 5839 def
/Subrs 0 array
ND
2 index /CharStrings {count} dict dup begin
{glyphs}
end
end
readonly put
noaccess put
dup /FontName get exch definefont pop
mark currentfile closefile
"""


def glyph(name, body):
    return "/%s {\n%s\n\t} ND" % (name, "\n".join("\t" + line for line in body))


def type1(name, glyphs, matrix="0.001 0 0 0.001 0 0"):
    text = TYPE1.format(name=name, matrix=matrix, count=len(glyphs),
                        glyphs="\n".join(glyph(n, b) for n, b in glyphs))
    return subprocess.run(["t1asm", "-b"], input=text.encode("latin-1"), check=True,
                          capture_output=True).stdout


BOX = ["0 0 rmoveto", "400 0 rlineto", "0 700 rlineto", "-400 0 rlineto", "closepath"]
CURVE = ["50 0 rmoveto", "100 0 100 100 0 100 rrcurveto", "-100 0 -100 -100 0 -100 rrcurveto", "closepath"]


def seeds():
    out = {}
    out["seac.pfb"] = type1("SeacLoops", [
        (".notdef", ["0 250 hsbw", "endchar"]),
        ("A", ["10 600 hsbw"] + BOX + ["endchar"]),
        ("acute", ["20 300 hsbw"] + CURVE + ["endchar"]),
        ("Aacute", ["10 600 hsbw", "20 100 200 65 194 seac"]),
        ("B", ["0 600 hsbw", "0 0 0 67 194 seac"]),
        ("C", ["0 600 hsbw", "0 0 0 66 194 seac"]),
        ("D", ["0 600 hsbw", "0 0 0 68 194 seac"]),
    ])
    # Glyph space in units of the em: coordinates far beyond 16 bits once scaled.
    out["large-matrix.pfb"] = type1("LargeMatrix", [
        (".notdef", ["0 250 hsbw", "endchar"]),
        ("A", ["0 600 hsbw"] + BOX + ["endchar"]),
    ], matrix="1 0 0 1 0 0")
    many = ["0 600 hsbw"]
    for i in range(1100):
        many += ["5 5 rmoveto", "3 0 rlineto", "0 3 rlineto", "closepath"]
    out["many-contours.pfb"] = type1("ManyContours", [
        (".notdef", ["0 250 hsbw", "endchar"]),
        ("A", many + ["endchar"]),
    ])

    order = [".notdef", "O", "A", "Aself"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x4F: "O"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((400, 0)); pen.lineTo((400, 700)); pen.closePath()
    glyphs = {".notdef": pen.glyph()}
    pen = TTGlyphPen(None)
    pen.qCurveTo((0, 300), (300, 600), (600, 300), (300, 0), None)
    pen.closePath()
    glyphs["O"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    for i in range(7):
        pen.addComponent("O", (0.5, 0, 0, 0.5, 60 * i, 0))
    glyphs["A"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("O", (1, 0, 0, 1, 5, 5))
    glyphs["Aself"] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.font["glyf"]["Aself"].components[0].glyphName = "Aself"
    fb.font.recalcBBoxes = False
    fb.setupHorizontalMetrics({n: (600, 10) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Composites", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    path = os.path.join(OUT, "composites.tmp")
    fb.font.save(path)
    with open(path, "rb") as f:
        out["composites.ttf"] = f.read()
    os.remove(path)

    for folder, name in (("type1program", "simple.pfb"), ("type1program", "rich.t1"),
                         ("cffprogram", "nimbus-sans.cff"), ("cffprogram", "noto-cjk.cff"),
                         ("ttfread", "liberation-subset.ttf")):
        with open(os.path.join(HERE, "corpus", folder, name), "rb") as f:
            out[name] = f.read()
    return out


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for i, (name, data) in enumerate(sorted(seeds().items())):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data + bytes([i * 37 % 32]))
