#!/usr/bin/python3
"""Fixtures and judges of the font-program tests, made with fontTools.

  ttc DIR            writes collections of DejaVu fonts into DIR: both.ttc (two members
                     with names), noname2.ttc (second member without name table),
                     noname1.ttc (first member without name table).
  cmaps SRC OUT      writes SRC with cmap subtables of formats 0, 2, 4 and 6 to OUT.
  cmapcmp A B        for each subtable of B, the mapping (glyph 0 left out) equals that
                     of the subtable of A with the same platform and encoding. Prints OK or
                     the differences.
"""
import sys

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


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "ttc":
        ttc(sys.argv[2])
    elif cmd == "cmaps":
        cmaps(sys.argv[2], sys.argv[3])
    elif cmd == "cmapcmp":
        cmapcmp(sys.argv[2], sys.argv[3])
