#!/usr/bin/python3
"""A two-axis, four-master Type 1 font and the check of its instances by fontTools.

    cff_mmpeer.py font OUT.pfb                     the font, assembled by t1asm (t1utils)
    cff_mmpeer.py check CFF T1 WEIGHT WIDTH        draws glyphs A, Aacute and B of the CFF
        instance (cffLib) and of the Type 1 instance (t1Lib) and compares them with the
        masters' weighted sums for that design vector; prints "ok" or what differs.
The font: /Blend with BlueValues and StdVW, othersubrs 14 and 15 blending the width and
the first point of A and the width of B, flex through Subrs 0 to 2 in B, and Aacute as a
seac of A and acute. Exits 77 without fontTools.
"""
import io
import subprocess
import sys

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


def font_text():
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
    return t


def assemble():
    return subprocess.run(["t1asm", "-b"], input=font_text().encode("latin-1"), stdout=subprocess.PIPE,
                          check=True).stdout


def weights(u, v):
    a = min(max(u / 1000.0, 0), 1)
    b = min(max(v / 1000.0, 0), 1)
    return [(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b]


def blend(w, values):
    return sum(x * y for x, y in zip(w, values))


def expected(w, kind):
    x = blend(w, [100, 110, 120, 130])
    y = blend(w, [50, 55, 55, 55])
    a = [[("M", x, y), ("L", x + 200, y), ("L", x + 200, y + 300)]]
    acute = [("M", 20, 400), ("L", 70, 400)]
    if kind == "cff":
        aacute = a + [[("M", 120, 600), ("L", 170, 600)]]
    else:
        aacute = [("component", "A", 0, 0), ("component", "acute", 100, 200)]
    b = [[("M", 0, 0), ("C", 20, 10, 30, 20, 40, 20), ("C", 50, 10, 60, 0, 70, 0)]]
    return {"A": (blend(w, [500, 600, 500, 600]), a), "acute": (300, [acute]), "Aacute": (500, aacute),
            "B": (blend(w, [400, 400, 500, 500]), b)}


def contours(value):
    out, cur = [], None
    for op, args in value:
        if op == "moveTo":
            cur = [("M",) + tuple(args[0])]
            out.append(cur)
        elif op in ("lineTo", "curveTo"):
            cur.append((op[0].upper(),) + tuple(c for p in args for c in p))
        elif op in ("closePath", "endPath"):
            if cur and len(cur) > 1 and cur[-1][0] == "L" and tuple(cur[-1][1:]) == tuple(cur[0][1:]):
                cur.pop()
            cur = None
        elif op == "addComponent":
            out.append(("component", args[0], args[1][4], args[1][5]))
    return out


def close(a, b, tol=0.02):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= tol
    if isinstance(a, str) or isinstance(b, str):
        return a == b
    return len(a) == len(b) and all(close(x, y, tol) for x, y in zip(a, b))


def main():
    if sys.argv[1] == "font":
        with open(sys.argv[2], "wb") as f:
            f.write(assemble())
        return
    try:
        from fontTools import cffLib, t1Lib
        from fontTools.pens.recordingPen import RecordingPen
    except ImportError:
        sys.exit(77)
    w = weights(float(sys.argv[4]), float(sys.argv[5]))
    cff = cffLib.CFFFontSet()
    cff.decompile(io.BytesIO(open(sys.argv[2], "rb").read()), None)
    top = cff[cff.fontNames[0]]
    t1 = t1Lib.T1Font(sys.argv[3])
    # An instance has no subroutines (its programs call none): t1Lib's parse wants them.
    from fontTools.misc import eexec, psCharStrings, psLib
    t1.font = psLib.suckfont(t1.data, t1.encoding)
    lenIV = t1.font["Private"].get("lenIV", 4)
    for name, data in t1.font["CharStrings"].items():
        plain, _ = eexec.decrypt(data, 4330)
        t1.font["CharStrings"][name] = psCharStrings.T1CharString(plain[lenIV:], subrs=[])
    problems = []
    for kind, glyphs in (("cff", top.CharStrings), ("t1", t1["CharStrings"])):
        for name, (width, outline) in expected(w, kind).items():
            pen = RecordingPen()
            glyphs[name].draw(pen)
            got = contours(pen.value)
            if kind == "t1" and name == "Aacute":
                got = [c for c in got if c[0] == "component"]
            else:
                got = [c for c in got if c and c[0] != "component"]
            if not close(glyphs[name].width, width) or not close(got, outline):
                problems.append("%s %s: %r %r, expected %r %r" % (kind, name, glyphs[name].width, got, width, outline))
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main()
