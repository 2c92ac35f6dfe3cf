#!/usr/bin/python3
"""fontTools' view of CFF font sets, printed in the form the CFF tests compare with ours.

    cff_peer.py extract FONT OUT.cff [MEMBER]    writes the 'CFF ' table of an OpenType font
    cff_peer.py dump FILE.cff [STEP]             strings, DICTs, charset, encoding, FDSelect,
                                                 Subrs counts and every STEP-th glyph's outline
    cff_peer.py wrap FONT FILE.cff OUT.otf       the font with its 'CFF ' table replaced by
                                                 the file's bytes as they are
    cff_peer.py ttx FONT                         the font's `ttx -t "CFF "` dump, with what our
                                                 writer writes differently by design left out
Exits 77 when fontTools is missing.
"""
import io
import os
import subprocess
import sys
import tempfile

try:
    from fontTools import cffLib
    from fontTools.pens.recordingPen import RecordingPen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit(77)


def n(x):
    x = float(x)
    if abs(x) < 5e-6:
        x = 0.0
    return "%.5f" % x


def vals(v):
    if isinstance(v, (list, tuple)):
        return " ".join(n(x) for x in v)
    return n(v)


TOP = ["isFixedPitch", "ItalicAngle", "UnderlinePosition", "UnderlineThickness", "PaintType", "CharstringType",
       "FontMatrix", "UniqueID", "FontBBox", "StrokeWidth"]
TOP_STR = ["version", "Notice", "Copyright", "FullName", "FamilyName", "Weight"]
PRIV = ["BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues", "BlueScale", "BlueShift", "BlueFuzz",
        "StdHW", "StdVW", "StemSnapH", "StemSnapV", "ForceBold", "LanguageGroup", "ExpansionFactor",
        "defaultWidthX", "nominalWidthX"]


PRIV_DEFAULTS = {"BlueScale": 0.039625, "BlueShift": 7, "BlueFuzz": 1, "ExpansionFactor": 0.06}
TOP_DEFAULTS = {"UnderlinePosition": -100, "UnderlineThickness": 50, "CharstringType": 2,
                "FontMatrix": [0.001, 0, 0, 0.001, 0, 0], "FontBBox": [0, 0, 0, 0]}


def get(d, k, defaults):
    if k in d.rawDict:
        return getattr(d, k)
    return defaults.get(k, [] if k in ("BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues",
                                       "StemSnapH", "StemSnapV") else 0)


def private(out, prefix, p):
    for k in PRIV:
        v = get(p, k, PRIV_DEFAULTS)
        if isinstance(v, list) and not v:
            continue
        out.append("%s %s %s" % (prefix, k, vals(v)))
    subrs = p.rawDict.get("Subrs") and p.Subrs
    out.append("%s Subrs %d" % (prefix, len(subrs) if subrs else 0))


def dump(path, step):
    data = open(path, "rb").read()
    cff = cffLib.CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    out = []
    out.append("strings %d" % len(cff.strings.strings))
    for i, s in enumerate(cff.strings.strings):
        out.append("string %d %s" % (391 + i, s))
    out.append("gsubrs %d" % len(cff.GlobalSubrs))
    for name in cff.fontNames:
        top = cff[name]
        out.append("font %s" % name)
        cid = hasattr(top, "ROS")
        for k in TOP_STR:
            if k in top.rawDict:
                out.append("top %s %s" % (k, getattr(top, k)))
        for k in TOP:
            out.append("top %s %s" % (k, vals(get(top, k, TOP_DEFAULTS))))
        order = top.charset
        out.append("glyphs %d" % len(order))
        if cid:
            out.append("ros %s %s %d" % top.ROS)
            out.append("top CIDCount %d" % top.CIDCount)
            fds = top.FDArray
            out.append("fds %d" % len(fds))
            for j, fd in enumerate(fds):
                private(out, "fd%d" % j, fd.Private)
            sel = top.FDSelect
            out.append("fdselect " + " ".join(str(sel[g]) for g in range(0, len(order), max(step, 1))))
        else:
            private(out, "private", top.Private)
            enc = top.Encoding if "Encoding" in top.rawDict else "StandardEncoding"
            if isinstance(enc, str):
                out.append("encoding %s" % enc)
            else:
                out.append("encoding" + "".join(" %d:%s" % (c, g) for c, g in enumerate(enc) if g != ".notdef"))
        out.append("charset " + " ".join(order))
        cs = top.CharStrings
        for g in range(0, len(order), max(step, 1)):
            c = cs[order[g]]
            pen = RecordingPen()
            c.draw(pen)
            out.append("glyph %d %s" % (g, n(c.width)))
            for op, args in pen.value:
                if op == "addComponent":
                    out.append("component %s %s %s" % (args[0], n(args[1][4]), n(args[1][5])))
                else:
                    out.append(op + "".join(" " + n(x) + " " + n(y) for x, y in args))
    print("\n".join(out))


def main():
    cmd = sys.argv[1]
    if cmd == "extract":
        member = int(sys.argv[4]) if len(sys.argv) > 4 else 0
        font = TTFont(sys.argv[2], fontNumber=member, lazy=True) if sys.argv[2].endswith((".ttc", ".otc")) \
            else TTFont(sys.argv[2], lazy=True)
        open(sys.argv[3], "wb").write(font.reader["CFF "])
    elif cmd == "dump":
        dump(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    elif cmd == "wrap":
        # The bytes go in as they are: fontTools does not recompile them.
        from fontTools.ttLib.tables.DefaultTable import DefaultTable
        # No recalculation either: head's would read the table fontTools no longer holds.
        font = TTFont(sys.argv[2], recalcBBoxes=False, recalcTimestamp=False)
        for tag in font.keys():
            if tag != "GlyphOrder":
                font[tag]
        raw = DefaultTable("CFF ")
        raw.data = open(sys.argv[3], "rb").read()
        font.tables["CFF "] = raw
        font.save(sys.argv[4])
    elif cmd == "ttx":
        # ttx shows neither offsets nor charset formats. Our writer always writes FontName
        # (SID 0, ".notdef", when the font has none) and leaves out Private values equal to
        # their defaults, which ttx shows when the font holds them: those lines go.
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "dump.ttx")
            subprocess.run([sys.executable, "-m", "fontTools.ttx", "-q", "-t", "CFF ", "-o", out,
                            sys.argv[2]], check=True)
            dropped = ('<FontName value=".notdef"/>', '<StdHW value="0"/>', '<StdVW value="0"/>')
            for line in open(out, encoding="utf-8"):
                if line.strip() not in dropped and "ttLibVersion" not in line:
                    sys.stdout.write(line)


if __name__ == "__main__":
    main()
