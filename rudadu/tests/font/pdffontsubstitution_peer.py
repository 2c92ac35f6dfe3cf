#!/usr/bin/python3
"""Fixtures and checks of the font substitution tests.

    pdffontsubstitution_peer.py mm OUT.pfb NAME WEIGHT WIDTH
        a two-axis (Weight, Width), four-master Type 1 font assembled by t1asm (t1utils)
        with the glyphs .notdef, space, A, B, a and b, whose DesignVector is WEIGHT WIDTH
    pdffontsubstitution_peer.py widths CFF GLYPH...
        the advance widths of the glyphs of a CFF font (fontTools cffLib), one per line,
        "-" for a glyph the font lacks; exits 77 without fontTools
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


def main():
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
