#!/usr/bin/python3
# Fixtures and answers of fontTools for the CFF program tests.
#   cut FONT OUT        write the bare CFF table of an OpenType font
#   cid OUT             write the CID-keyed CFF of Noto Sans CJK
#   dump CFF [N]        per glyph: index, name or CID, width in text space, points
#   check OUT ORIG      reads our written CFF completely and compares each kept glyph with
#                       the source (outline and desubroutinized program): "ok N G L" with
#                       the glyph count and the global and local subroutine counts of OUT
#                       (then the same counts of ORIG), or the differences
import io
import sys

from fontTools.cffLib import CFFFontSet, _DesubroutinizingT2Decompiler
from fontTools.misc.xmlWriter import XMLWriter
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def cut(src, out):
    f = TTFont(src)
    with open(out, "wb") as o:
        o.write(f.getTableData("CFF "))


def cid(out):
    # The CID-keyed CFF of the first face of Noto Sans CJK (many FDs with their matrices).
    f = TTFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", fontNumber=0)
    with open(out, "wb") as o:
        o.write(f.getTableData("CFF "))


def dump(path, limit):
    cff = CFFFontSet()
    import io
    with open(path, "rb") as fh:
        data = fh.read()
    cff.decompile(io.BytesIO(data), None)
    top = cff[cff.fontNames[0]]
    order = top.getGlyphOrder()
    cid = hasattr(top, "ROS")
    for gid, name in enumerate(order[:limit]):
        c = top.CharStrings[name]
        c.decompile()
        pen = RecordingPen()
        c.draw(pen)
        if cid:
            fd = top.FDArray[top.FDSelect[gid]] if hasattr(top, "FDSelect") else top.FDArray[0]
            a = getattr(fd, "FontMatrix", [0.001])[0]
            key = "0" if name == ".notdef" else (name[3:].lstrip("0") or "0")
        else:
            a = top.FontMatrix[0]
            key = name
        pts = []
        for op, args in pen.value:
            for p in args:
                pts.append("%g,%g" % (round(p[0], 3), round(p[1], 3)))
        print("%d %s %.3f %s" % (gid, key, c.width * a * 1000, " ".join(pts)))


def read(path):
    cff = CFFFontSet()
    with open(path, "rb") as fh:
        cff.decompile(io.BytesIO(fh.read()), None)
    return cff


def outline(cs):
    pen = RecordingPen()
    cs.draw(pen)
    return pen.value


def expanded(cs):
    cs.decompile()
    decompiler = _DesubroutinizingT2Decompiler(getattr(cs.private, "Subrs", []), cs.globalSubrs, cs.private)
    decompiler.execute(cs)
    return cs._desubroutinized


def counts(cff):
    top = cff[cff.fontNames[0]]
    if hasattr(top, "FDArray"):
        privates = [fd.Private for fd in top.FDArray]
    else:
        privates = [top.Private]
    local = sum(len(getattr(p, "Subrs", [])) for p in privates)
    return len(top.getGlyphOrder()), len(cff.GlobalSubrs), local


def check(out, orig):
    ours = read(out)
    src = read(orig)
    # Everything decodes, as ttx would need.
    ours.toXML(XMLWriter(io.StringIO()))
    o_top = ours[ours.fontNames[0]]
    s_top = src[src.fontNames[0]]
    s_names = set(s_top.getGlyphOrder())
    problems = []
    for name in o_top.getGlyphOrder():
        if name not in s_names:
            problems.append("unknown glyph %s" % name)
            continue
        a = o_top.CharStrings[name]
        b = s_top.CharStrings[name]
        if outline(a) != outline(b):
            problems.append("outline of %s" % name)
        if expanded(a) != expanded(b):
            problems.append("program of %s" % name)
    if problems:
        print("\n".join(problems[:20]))
    else:
        print("ok %d %d %d" % counts(ours))
        print("source %d %d %d" % counts(src))


if __name__ == "__main__":
    if sys.argv[1] == "cut":
        cut(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "cid":
        cid(sys.argv[2])
    else:
        dump(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1 << 30)
