#!/usr/bin/python3
"""Outlines of Type 1 and CFF fonts as fontTools draws them, compared glyph by glyph.

    cff_t1peer.py compare KIND PATH KIND PATH [TOLERANCE] [--by-index]
KIND is t1 (a .t1/.pfb/.pfa file read by t1Lib), cff (a bare CFF font set) or otf.
Contours are compared as point lists (open and closed paths alike, a closing line back
to the start dropped), by glyph name or, with --by-index, by glyph index; coordinates may differ by TOLERANCE (default 0). Prints
"glyphs N differ M" and the first differing glyphs. Exits 77 without fontTools.
"""
import io
import sys

try:
    from fontTools import cffLib, t1Lib
    from fontTools.pens.recordingPen import RecordingPen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit(77)


def contours(value):
    out, cur = [], None
    for op, args in value:
        if op == "moveTo":
            cur = [("M",) + tuple(args[0])]
            out.append(cur)
        elif op in ("lineTo", "curveTo", "qCurveTo"):
            if cur is None:
                cur = [("M", 0, 0)]
                out.append(cur)
            cur.append((op[0].upper(),) + tuple(c for p in args for c in p))
        elif op in ("closePath", "endPath"):
            if cur and len(cur) > 1 and cur[-1][0] == "L" and tuple(cur[-1][1:]) == tuple(cur[0][1:]):
                cur.pop()
            cur = None
        elif op == "addComponent":
            out.append([("component", args[0], args[1][4], args[1][5])])
    return [c for c in out if len(c) > 1 or c[0][0] == "component"]


def load(kind, path, by_index):
    glyphs = {}
    if kind == "t1":
        font = t1Lib.T1Font(path)
        font.parse()
        cs = font["CharStrings"]
        for name in cs.keys():
            pen = RecordingPen()
            cs[name].draw(pen)
            glyphs[name] = (cs[name].width, contours(pen.value))
        return glyphs
    if kind == "otf":
        data = TTFont(path).reader["CFF "]
    else:
        data = open(path, "rb").read()
    cff = cffLib.CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    top = cff[cff.fontNames[0]]
    for i, name in enumerate(top.charset):
        c = top.CharStrings[name]
        pen = RecordingPen()
        c.draw(pen)
        glyphs["%05d" % i if by_index else name] = (c.width, contours(pen.value))
    return glyphs


def same(a, b, tol):
    if len(a) != len(b):
        return False
    for ca, cb in zip(a, b):
        if len(ca) != len(cb):
            return False
        for pa, pb in zip(ca, cb):
            if pa[0] != pb[0] or len(pa) != len(pb):
                return False
            if pa[0] == "component":
                if pa[1] != pb[1] or abs(pa[2] - pb[2]) > tol or abs(pa[3] - pb[3]) > tol:
                    return False
                continue
            if any(abs(x - y) > tol + 1e-6 for x, y in zip(pa[1:], pb[1:])):
                return False
    return True


def main():
    if sys.argv[1] != "compare":
        sys.exit(2)
    by_index = "--by-index" in sys.argv
    args = [a for a in sys.argv if a != "--by-index"]
    a = load(args[2], args[3], by_index)
    b = load(args[4], args[5], by_index)
    tol = float(args[6]) if len(args) > 6 else 0
    differ = []
    for name in sorted(set(a) | set(b)):
        if name not in a or name not in b:
            differ.append(name + " (missing)")
            continue
        wa, ca = a[name]
        wb, cb = b[name]
        if abs(wa - wb) > tol or not same(ca, cb, tol):
            differ.append("%s %r %r / %r %r" % (name, wa, ca[:2], wb, cb[:2]))
    print("glyphs %d differ %d" % (len(a), len(differ)))
    for d in differ[:5]:
        print(d)


if __name__ == "__main__":
    main()
