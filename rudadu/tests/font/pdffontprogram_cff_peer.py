#!/usr/bin/python3
# Fixtures and answers of fontTools for the CFF program tests.
#   cut FONT OUT        write the bare CFF table of an OpenType font
#   cid OUT             write the CID-keyed CFF of Noto Sans CJK
#   dump CFF [N]        per glyph: index, name or CID, width in text space, points
import sys

from fontTools.cffLib import CFFFontSet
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


if __name__ == "__main__":
    if sys.argv[1] == "cut":
        cut(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "cid":
        cid(sys.argv[2])
    else:
        dump(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1 << 30)
