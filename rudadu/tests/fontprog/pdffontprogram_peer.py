#!/usr/bin/python3
"""Fixtures and judges of the font-program tests, made with fontTools.

  ttc DIR            writes collections of DejaVu fonts into DIR: both.ttc (two members
                     with names), noname2.ttc (second member without name table),
                     noname1.ttc (first member without name table).
  cmaps SRC OUT      writes SRC with cmap subtables of formats 0, 2, 4 and 6 to OUT.
  ttoutlines FONT DUMP  compares the outline dump of every glyph (see the test) with
                     fontTools' glyf pen, quadratics raised to cubics by the 2/3 rule and
                     implied on-curve points at integer midpoints. Prints OK N or FAIL.
  t1outlines FONT DUMP... / cffoutlines FONT DUMP...
                     compares the dump of every glyph's flattened walker outline ("g NAME"
                     or "g GID", then "kind x y" per point) with fontTools' t1Lib or
                     cffLib pen: the same points in the same order. Prints OK N or FAIL.
  cmapcmp A B        for each subtable of B, the mapping (glyph 0 left out) equals that
                     of the subtable of A with the same platform and encoding. Prints OK or
                     the differences.
"""
import math
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

DEJAVU = "/usr/share/fonts/truetype/dejavu/"


def ttc(folder):
    def member(name, keep_name=True):
        f = TTFont(DEJAVU + name)
        if not keep_name:
            del f["name"]
        return f

    for out, names in (("both.ttc", (True, True)), ("noname2.ttc", (True, False)), ("noname1.ttc", (False, True))):
        c = TTCollection()
        c.fonts = [member("DejaVuSans.ttf", names[0]), member("DejaVuSans-Bold.ttf", names[1])]
        c.save(folder + "/" + out, shareTables=True)
    print("OK")


def subtable(fmt, platform, encoding, mapping):
    t = CmapSubtable.newSubtable(fmt)
    t.platformID, t.platEncID, t.language, t.cmap = platform, encoding, 0, mapping
    return t


def cmaps(src, out):
    f = TTFont(src)
    order = f.getGlyphOrder()
    best = f["cmap"].getBestCmap()
    uni = {c: g for c, g in best.items() if c <= 0xFFFF}
    mac = {c: order[(c * 7) % 256] for c in range(256)}
    sym = {0xF020 + i: order[3 + i] for i in range(0x60)}
    # A double-byte layout: one-byte codes 0x20 to 0x7E and lead bytes 0x81 and 0x9F.
    dbcs = {c: order[c] for c in range(0x20, 0x7F)}
    for lead in (0x81, 0x9F):
        for trail in range(0x40, 0xFD):
            if trail != 0x7F:
                dbcs[lead << 8 | trail] = order[(lead * trail) % (len(order) - 1) + 1]
    trimmed = {0x100 + i: order[(i * 13) % len(order)] for i in range(0x180)}
    f["cmap"].tables = [
        subtable(4, 0, 3, uni),
        subtable(0, 1, 0, mac),
        subtable(6, 1, 1, trimmed),
        subtable(2, 3, 2, dbcs),
        subtable(4, 3, 0, sym),
        subtable(4, 3, 1, uni),
    ]
    f.save(out)
    print("OK")


def cmapcmp(a, b):
    fa, fb = TTFont(a), TTFont(b)
    ga = fa.getGlyphOrder()
    notdef = ga[0]
    bad = []
    for t in fb["cmap"].tables:
        o = fa["cmap"].getcmap(t.platformID, t.platEncID)
        if o is None:
            bad.append("no subtable (%d,%d) in the original" % (t.platformID, t.platEncID))
            continue
        ma = {c: g for c, g in o.cmap.items() if g != notdef}
        mb = {c: g for c, g in t.cmap.items() if g != notdef}
        if ma != mb:
            diff = sorted(set(ma.items()) ^ set(mb.items()))[:5]
            bad.append("(%d,%d) format %d differs: %s" % (t.platformID, t.platEncID, t.format, diff))
    print("OK" if not bad else "FAIL " + "; ".join(bad))


def tmid(a, b):
    return (math.trunc((a[0] + b[0]) / 2), math.trunc((a[1] + b[1]) / 2))


def raise_quad(p0, q, p1):
    return ("C", p0, (p0[0] + 2.0 / 3.0 * (q[0] - p0[0]), p0[1] + 2.0 / 3.0 * (q[1] - p0[1])),
            (p1[0] + 2.0 / 3.0 * (q[0] - p1[0]), p1[1] + 2.0 / 3.0 * (q[1] - p1[1])), p1)


def pen_contours(value):
    """Contours as lists of segments (kind, start, ..., end) from a RecordingPen."""
    out, cur, start, segs = [], None, None, None
    for op, args in value:
        if op == "moveTo":
            segs, start, cur = [], args[0], args[0]
        elif op == "lineTo":
            segs.append(("L", cur, args[0]))
            cur = args[0]
        elif op == "qCurveTo":
            pts = list(args)
            if pts[-1] is None:
                offs = pts[:-1]
                start = cur = tmid(offs[-1], offs[0])
                segs = []
                pts = offs + [start]
            offs, end = pts[:-1], pts[-1]
            for i, q in enumerate(offs):
                e = end if i == len(offs) - 1 else tmid(q, offs[i + 1])
                segs.append(raise_quad(cur, q, e))
                cur = e
        elif op == "curveTo":
            segs.append(("C", cur) + tuple(args))
            cur = args[-1]
        elif op in ("closePath", "endPath"):
            if cur != start:
                segs.append(("L", cur, start))
            out.append(segs)
    return out


def dump_contours(points):
    out, segs, i = [], None, 0
    start = cur = None
    while i < len(points):
        k, x, y = points[i]
        kind = k & 0x7F
        if kind == 0:
            segs, start, cur = [], (x, y), (x, y)
            i += 1
        elif kind == 1:
            segs.append(("L", cur, (x, y)))
            cur = (x, y)
            i += 1
        else:
            c1, c2, e = points[i][1:], points[i + 1][1:], points[i + 2][1:]
            segs.append(("C", cur, c1, c2, e))
            cur = e
            k = points[i + 2][0]
            i += 3
        if k & 0x80:
            if cur != start:
                segs.append(("L", cur, start))
            out.append(segs)
    return out


def same_seg(a, b):
    return a[0] == b[0] and len(a) == len(b) and all(
        abs(p[0] - q[0]) <= 1e-9 and abs(p[1] - q[1]) <= 1e-9 for p, q in zip(a[1:], b[1:]))


def same_contour(a, b):
    if len(a) != len(b):
        return False
    if not a:
        return True
    return any(all(same_seg(a[(r + i) % len(a)], b[i]) for i in range(len(b))) for r in range(len(a)))


def ttoutlines(font_path, dump_path):
    f = TTFont(font_path)
    order = f.getGlyphOrder()
    gs = f.getGlyphSet()
    glyf, hmtx = f["glyf"], f["hmtx"]
    ours = {}
    cur = None
    for line in open(dump_path):
        w = line.split()
        if w[0] == "g":
            cur = {"kind": w[2], "shift": float(w[3]) if len(w) > 3 else 0, "items": []}
            ours[int(w[1])] = cur
        else:
            cur["items"].append([float(v) for v in w])
    bad = []
    for gid, name in enumerate(order):
        g = glyf[name]
        o = ours.get(gid)
        if g.numberOfContours == 0:
            if o["kind"] != "none":
                bad.append("%s: empty glyph gave %s" % (name, o["kind"]))
            continue
        if abs(o["shift"] - (hmtx[name][1] - g.xMin)) > 1e-9:
            bad.append("%s: shift %g" % (name, o["shift"]))
        if g.isComposite():
            comps = [(order.index(c.glyphName),) + tuple(c.getComponentInfo()[1]) for c in g.components]
            mine = [tuple(v) for v in o["items"]]
            exp = []
            for c, comp in zip(comps, g.components):
                a, b, cc, d, e, ff = c[1:]
                if hasattr(comp, "transform"):
                    m = max(abs(a), abs(b)) * (2 if abs(abs(a) - abs(cc)) < 33 / 65536 else 1)
                    n = max(abs(cc), abs(d)) * (2 if abs(abs(b) - abs(d)) < 33 / 65536 else 1)
                    if m:
                        a, cc = a / m, cc / m
                    if n:
                        b, d = b / n, d / n
                exp.append((c[0], a, b, cc, d, e, ff))
            if o["kind"] != "compound" or len(mine) != len(exp) or any(
                    abs(x - y) > 1e-9 for p, q in zip(mine, exp) for x, y in zip(p, q)):
                bad.append("%s: components %s, expected %s" % (name, mine[:3], exp[:3]))
            continue
        p = RecordingPen()
        gs[name].draw(p)
        # The glyph set draws glyphs moved by lsb - xMin; the outline keeps that apart.
        dx = hmtx[name][1] - g.xMin
        p.value = [(op, tuple(None if a is None else (a[0] - dx, a[1]) for a in args)) for op, args in p.value]
        ends = list(g.endPtsOfContours)
        sizes = [e - s for s, e in zip([-1] + ends[:-1], ends)]
        theirs = [c for c, n in zip(pen_contours(p.value), sizes) if n >= 3]
        mine = dump_contours([(int(v[0]), v[1], v[2]) for v in o["items"]]) if o["kind"] == "path" else []
        if len(mine) != len(theirs) or not all(same_contour(a, b) for a, b in zip(mine, theirs)):
            bad.append("%s: outline differs (%d contours, expected %d)" % (name, len(mine), len(theirs)))
    print("OK %d" % len(order) if not bad else "FAIL %d: %s" % (len(bad), "; ".join(bad[:5])))


def pen_ops(value):
    out = []
    for op, args in value:
        if op == "moveTo":
            out.append(("M",) + tuple(args))
        elif op == "lineTo":
            out.append(("L",) + tuple(args))
        elif op == "curveTo":
            out.append(("C",) + tuple(args))
        elif op in ("closePath", "endPath"):
            out.append(("Z",))
    # A contour left open at the end is closed by the outline too.
    if out and out[-1][0] != "Z":
        out.append(("Z",))
    return out


def dump_ops(points):
    out, i = [], 0
    while i < len(points):
        k = int(points[i][0])
        kind = k & 0x7F
        if kind == 3:
            out.append(("C",) + tuple((p[1], p[2]) for p in points[i:i + 3]))
            k = int(points[i + 2][0])
            i += 3
        else:
            out.append(("M" if kind == 0 else "L", (points[i][1], points[i][2])))
            i += 1
        if k & 0x80:
            out.append(("Z",))
    # fontTools closes an open contour before the next move.
    fixed = []
    for j, op in enumerate(out):
        if op[0] == "M" and fixed and fixed[-1][0] != "Z":
            fixed.append(("Z",))
        fixed.append(op)
    if fixed and fixed[-1][0] != "Z":
        fixed.append(("Z",))
    return fixed


def same_ops(a, b):
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x[0] != y[0] or len(x) != len(y):
            return False
        for p, q in zip(x[1:], y[1:]):
            if abs(p[0] - q[0]) > 1e-6 or abs(p[1] - q[1]) > 1e-6:
                return False
    return True


def read_dump(path):
    ours, cur = {}, None
    for line in open(path):
        w = line.split()
        if w[0] == "g":
            cur = ours[w[1]] = []
        else:
            cur.append([float(v) for v in w])
    return ours


def walker_outlines(kind, font_path, dump_path):
    ours = read_dump(dump_path)
    if kind == "t1":
        from fontTools.t1Lib import T1Font
        f = T1Font(font_path)
        f.parse()
        gs = f.getGlyphSet()
        names = list(gs.keys())
        key = lambda i, n: n
    else:
        f = TTFont(font_path)
        gs = f.getGlyphSet()
        names = f.getGlyphOrder()
        key = lambda i, n: str(i)
    bad = []
    for i, name in enumerate(names):
        p = RecordingPen()
        gs[name].draw(p)
        theirs = [op for op in pen_ops(p.value)]
        # Contours without points are not outlines.
        theirs = [op for j, op in enumerate(theirs) if not (op[0] == "Z" and (j == 0 or theirs[j - 1][0] == "Z"))]
        mine = dump_ops(ours.get(key(i, name), []))
        if not same_ops(mine, theirs):
            bad.append("%s: %s / %s" % (name, mine[:4], theirs[:4]))
    print("OK %d" % len(names) if not bad else "FAIL %d: %s" % (len(bad), "; ".join(bad[:3])))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "ttc":
        ttc(sys.argv[2])
    elif cmd == "cmaps":
        cmaps(sys.argv[2], sys.argv[3])
    elif cmd == "ttoutlines":
        ttoutlines(sys.argv[2], sys.argv[3])
    elif cmd in ("t1outlines", "cffoutlines"):
        # Pairs of font and dump, one verdict line each.
        for i in range(2, len(sys.argv) - 1, 2):
            walker_outlines(cmd[:-8], sys.argv[i], sys.argv[i + 1])
    elif cmd == "cmapcmp":
        cmapcmp(sys.argv[2], sys.argv[3])
