#!/usr/bin/python3
"""Peers of the sfnt tests: fontTools and the OpenType Sanitizer judge the fonts the
library wrote, fontTools makes broken fonts to repair.

  check LIST       each line: original<TAB>member<TAB>written<TAB>dump|-  (member -1: no
                   collection). Prints "OK <written>" or "FAIL <written>: reasons".
  sum FILE...      prints "OK" when every file's 32-bit words sum to 0xB1B0AFBA.
  break SRC DIR    writes broken copies of SRC into DIR, one name a line.
  strip SRC DIR    writes SRC without its (3,1) cmap and a symbol variant into DIR.
  windows FILE KIND  checks a font after the Windows update (KIND text or symbol).
"""
import io
import json
import os
import struct
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.sfnt import SFNTReader, SFNTWriter

# The tags the library keeps.
KEEP = {"acnt", "avar", "bdat", "bhed", "bloc", "bsln", "cmap", "cvar", "cvt ", "EBSC", "fdsc", "feat", "fmtx",
        "fpgm", "fvar", "gasp", "glyf", "gvar", "hdmx", "head", "hhea", "hmtx", "hsty", "just", "kern", "lcar",
        "loca", "maxp", "mort", "morx", "name", "opbd", "OS/2", "post", "prep", "prop", "trak", "vhea", "vmtx",
        "Zapf", "CFF ", "VORG", "EBDT", "EBLC", "BASE", "GDEF", "GPOS", "GSUB", "JSTF", "DSIG", "LTSH", "PCLT",
        "VDMX"}


def file_sum(path):
    data = open(path, "rb").read()
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def ots(path):
    r = subprocess.run(["ots-sanitize", path, "/dev/null"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode == 0, r.stdout.decode("utf-8", "replace").strip()[-300:]


def raw_tables(path, member):
    with open(path, "rb") as f:
        if member >= 0:
            reader = SFNTReader(f, fontNumber=member)
        else:
            reader = SFNTReader(f)
        return {tag: reader[tag] for tag in reader.keys()}


def open_font(path, member):
    if member >= 0:
        return TTCollection(path, lazy=True).fonts[member]
    return TTFont(path, lazy=True)


def xml(font, tag):
    out = io.StringIO()
    font.saveXML(out, tables=[tag], newlinestr="\n")
    lines = [l for l in out.getvalue().splitlines()
             if "checkSumAdjustment" not in l and "<ttFont" not in l and "</ttFont" not in l]
    return "\n".join(lines)


def compare_typed(orig, dump, reasons):
    order = orig.getGlyphOrder()
    head = orig["head"]
    d = dump["head"]
    for k in ("magicNumber", "flags", "unitsPerEm", "xMin", "yMin", "xMax", "yMax", "macStyle", "lowestRecPPEM",
              "fontDirectionHint", "indexToLocFormat", "glyphDataFormat"):
        if getattr(head, k) != d[k]:
            reasons.append("head.%s %r != %r" % (k, d[k], getattr(head, k)))
    if round(head.fontRevision * 65536) != d["fontRevision"] and abs(head.fontRevision * 65536 - d["fontRevision"]) > 1:
        reasons.append("head.fontRevision")
    if head.created != d["created"] or head.modified != d["modified"]:
        reasons.append("head dates")
    hhea = orig["hhea"]
    names = {"ascender": "ascent", "descender": "descent"}
    for k, v in dump["hhea"].items():
        if getattr(hhea, names.get(k, k)) != v:
            reasons.append("hhea.%s %r != %r" % (k, v, getattr(hhea, names.get(k, k))))
    maxp = orig["maxp"]
    for k, v in dump["maxp"].items():
        if k == "version":
            if maxp.tableVersion != v:
                reasons.append("maxp.version")
        elif getattr(maxp, k, 0) != v:
            reasons.append("maxp.%s %r != %r" % (k, v, getattr(maxp, k, 0)))
    if "OS/2" in orig and dump.get("OS/2"):
        os2 = orig["OS/2"]
        for k, v in dump["OS/2"].items():
            if k == "panose":
                ft = [getattr(os2.panose, a) for a in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion",
                                                        "bContrast", "bStrokeVariation", "bArmStyle", "bLetterForm",
                                                        "bMidline", "bXHeight")]
                if ft != v:
                    reasons.append("OS/2.panose")
            elif k == "achVendID":
                if os2.achVendID.encode("latin-1").ljust(4)[:4].hex() != v:
                    reasons.append("OS/2.achVendID")
            elif getattr(os2, k, 0) != v:
                reasons.append("OS/2.%s %r != %r" % (k, v, getattr(os2, k, 0)))
    hmtx = orig["hmtx"].metrics
    for i, (adv, lsb) in enumerate(dump["hmtx"]):
        if tuple(hmtx[order[i]]) != (adv, lsb):
            reasons.append("hmtx[%d] %r != %r" % (i, (adv, lsb), hmtx[order[i]]))
            break
    if orig["post"].formatType in (2.0, 2.5):
        for i, n in enumerate(dump["post"]):
            if n is not None and "#" not in order[i] and n != order[i]:
                reasons.append("post name %d %r != %r" % (i, n, order[i]))
                break
    ft_names = [(r.platformID, r.platEncID, r.langID, r.nameID,
                 r.string.hex() if isinstance(r.string, bytes) else r.toBytes().hex()) for r in orig["name"].names]
    ours = [tuple(x) for x in dump["name"]]
    if sorted(ft_names) != sorted(ours):
        reasons.append("name records differ (%d vs %d)" % (len(ours), len(ft_names)))
    ft_tables = [t for t in orig["cmap"].tables if t.format in (0, 2, 4, 6)]
    ours_tables = dump["cmap"]
    if len(ft_tables) != len(ours_tables):
        reasons.append("cmap subtable count %d != %d" % (len(ours_tables), len(ft_tables)))
    else:
        for t, (p, e, fmt, pairs) in zip(ft_tables, ours_tables):
            ft = {c: orig.getGlyphID(g) for c, g in t.cmap.items() if c != 0xFFFF}
            ft = {c: g for c, g in ft.items() if g != 0}
            mine = {c: g for c, g in pairs if c != 0xFFFF and g != 0}
            if (t.platformID, t.platEncID, t.format) != (p, e, fmt) or ft != mine:
                diff = [c for c in set(ft) | set(mine) if ft.get(c) != mine.get(c)][:3]
                reasons.append("cmap (%d,%d) format %d differs at %s" % (p, e, fmt, [hex(c) for c in diff]))
    if "glyf" in orig and dump.get("glyf") is not None:
        glyf = orig["glyf"]
        for i, g in enumerate(dump["glyf"]):
            ft = glyf[order[i]]
            n = getattr(ft, "numberOfContours", 0)
            if n != g[0]:
                reasons.append("glyph %d contours %r != %r" % (i, g[0], n))
                break
            if n > 0:
                coords = list(ft.coordinates)
                same = (list(ft.endPtsOfContours) == g[1] and [f & 1 for f in ft.flags] == g[2] and
                        [c[0] for c in coords] == g[3] and [c[1] for c in coords] == g[4])
                if not same:
                    reasons.append("glyph %d points differ" % i)
                    break
            elif n < 0:
                comps = []
                for c in ft.components:
                    x, y = (c.x, c.y) if hasattr(c, "x") else (0, 0)
                    comps.append([orig.getGlyphID(c.glyphName), x, y, c.flags & 0x0200])
                if comps != g[5]:
                    reasons.append("glyph %d components %r != %r" % (i, g[5][:3], comps[:3]))
                    break


def check_one(line):
    original, member, written, dump = line.split("\t")
    member = int(member)
    reasons = []
    try:
        if file_sum(written) != 0xB1B0AFBA:
            reasons.append("file sum %#x" % file_sum(written))
        ok, text = ots(written)
        if not ok:
            orig_path = original
            if member >= 0:
                orig_ok = True
            else:
                orig_ok, _ = ots(orig_path)
            if orig_ok:
                reasons.append("ots-sanitize: " + text.replace("\n", " | "))
        ours = TTFont(written, checkChecksums=2, lazy=True)
        orig = open_font(original, member)
        mine_raw = raw_tables(written, -1)
        orig_raw = raw_tables(original, member)
        for tag in orig_raw:
            if tag in KEEP and tag not in mine_raw:
                reasons.append("table %s lost" % tag)
        for tag, data in mine_raw.items():
            if tag not in orig_raw:
                reasons.append("table %s added" % tag)
                continue
            a, b = orig_raw[tag], data
            if tag == "head":
                a = a[:8] + b"\0\0\0\0" + a[12:]
                b = b[:8] + b"\0\0\0\0" + b[12:]
            if a == b:
                continue
            if tag in ("loca",):
                continue  # judged through glyf
            if xml(orig, tag) != xml(ours, tag):
                reasons.append("table %s differs" % tag)
        if dump != "-":
            compare_typed(orig, json.load(open(dump)), reasons)
    except Exception as e:  # a peer that cannot read the font is a failure too
        reasons.append("%s: %s" % (type(e).__name__, e))
    return ("OK " + written) if not reasons else ("FAIL %s: %s" % (written, "; ".join(reasons)))


def check(listfile):
    lines = [l.rstrip("\n") for l in open(listfile) if l.strip()]
    with ProcessPoolExecutor(max_workers=3) as pool:
        for result in pool.map(check_one, lines):
            print(result, flush=True)


def write_tables(path, tables, version=b"\0\1\0\0"):
    with open(path, "wb") as f:
        w = SFNTWriter(f, len(tables), sfntVersion=version)
        for tag in sorted(tables):
            w[tag] = tables[tag]
        w.close()


def make_broken(src, outdir):
    base = raw_tables(src, -1)
    font = TTFont(src)
    n = font["maxp"].numGlyphs
    out = []

    def emit(name, tables):
        path = os.path.join(outdir, name + ".ttf")
        write_tables(path, tables)
        out.append(name)

    t = dict(base)
    hhea = bytearray(t["hhea"])
    struct.pack_into(">H", hhea, 34, n + 10)
    t["hhea"] = bytes(hhea)
    emit("hmetrics", t)

    t = dict(base)
    k = n // 2
    hhea = bytearray(t["hhea"])
    struct.pack_into(">H", hhea, 34, k)
    t["hhea"] = bytes(hhea)
    t["hmtx"] = t["hmtx"][:4 * k + 2 * ((n - k) // 2)]
    emit("shorthmtx", t)

    t = dict(base)
    cmap = t["cmap"]
    count = struct.unpack(">H", cmap[2:4])[0]
    records = [cmap[4 + 8 * i:12 + 8 * i] for i in range(count)]
    t["cmap"] = cmap[:4] + b"".join(reversed(records)) + cmap[4 + 8 * count:]
    emit("cmaporder", t)

    # Glyphs 10 and 11 trade places in glyf; loca (long) points at the new places.
    t = dict(base)
    long_loca = font["head"].indexToLocFormat == 1
    fmt = ">%d%s" % (n + 1, "I" if long_loca else "H")
    loca = list(struct.unpack(fmt, t["loca"][:struct.calcsize(fmt)]))
    scale = 1 if long_loca else 2
    offs = [o * scale for o in loca]
    glyf = t["glyf"]
    pieces = [glyf[offs[i]:offs[i + 1]] for i in range(n)]
    a, b = 10, 11
    new = bytearray()
    starts = [0] * (n + 1)
    for i in list(range(a)) + [b, a] + list(range(b + 1, n)):
        starts[i] = len(new)
        new += pieces[i]
    end = len(new)
    t["glyf"] = bytes(new)
    t["loca"] = struct.pack(">%dI" % (n + 1), *(starts[:n] + [end]))
    head = bytearray(t["head"])
    struct.pack_into(">h", head, 50, 1)
    t["head"] = bytes(head)
    emit("descloca", t)

    t = dict(base)
    maxp = bytearray(t["maxp"])
    struct.pack_into(">H", maxp, 6, 10)
    t["maxp"] = bytes(maxp)
    emit("maxpoints", t)

    t = dict(base)
    head = bytearray(t["head"])
    struct.pack_into(">h", head, 40, 10)  # xMax
    t["head"] = bytes(head)
    emit("bbox", t)

    # A composite glyph made to refer to itself.
    t = dict(base)
    glyf = bytearray(t["glyf"])
    for i in range(n):
        if offs[i + 1] > offs[i] and struct.unpack(">h", glyf[offs[i]:offs[i] + 2])[0] == -1:
            struct.pack_into(">H", glyf, offs[i] + 12, i)
            break
    t["glyf"] = bytes(glyf)
    emit("selfcomposite", t)
    print("\n".join(out))


def make_stripped(src, outdir):
    font = TTFont(src)
    font["cmap"].tables = [t for t in font["cmap"].tables if (t.platformID, t.platEncID) != (3, 1) and t.platformID != 0]
    # The layout tables stay: the update removes them.
    font.save(os.path.join(outdir, "text.ttf"))
    font = TTFont(src)
    best = font.getBestCmap()
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF000 + c: g for c, g in best.items() if 0x20 <= c <= 0xFF}
    font["cmap"].tables = [sub]
    font.save(os.path.join(outdir, "symbol.ttf"))
    print("text\nsymbol")


def check_windows(path, kind):
    reasons = []
    ok, text = ots(path)
    if not ok:
        reasons.append("ots-sanitize: " + text.replace("\n", " | "))
    if file_sum(path) != 0xB1B0AFBA:
        reasons.append("file sum")
    font = TTFont(path, checkChecksums=2)
    for tag in ("GSUB", "GPOS", "GDEF", "DSIG", "LTSH", "PCLT", "VDMX", "BASE", "JSTF"):
        if tag in font:
            reasons.append("%s kept" % tag)
    win = [t for t in font["cmap"].tables if t.platformID == 3]
    enc = 0 if kind == "symbol" else 1
    if len(win) != 1 or win[0].platEncID != enc:
        reasons.append("windows cmaps %r" % [(t.platformID, t.platEncID) for t in font["cmap"].tables])
    else:
        m = win[0].cmap
        if kind == "symbol":
            if m.get(0x41) is None or m.get(0x41) != m.get(0xF041):
                reasons.append("symbol 0x41 %r 0xF041 %r" % (m.get(0x41), m.get(0xF041)))
            if not font["OS/2"].ulCodePageRange1 & 0x80000000:
                reasons.append("symbol code page bit")
        else:
            if m.get(0x41) != "A" or m.get(0xE9) != "eacute":
                reasons.append("text cmap A=%r eacute=%r" % (m.get(0x41), m.get(0xE9)))
            if not font["OS/2"].ulCodePageRange1 & 1:
                reasons.append("code page 1252 bit")
    # Macintosh records stay beside the Windows ones; every Windows record has the
    # cmap's encoding.
    for r in font["name"].names:
        if r.platformID != 1 and (r.platformID != 3 or r.platEncID != enc):
            reasons.append("name record (%d,%d)" % (r.platformID, r.platEncID))
            break
    fam = font["name"].getName(1, 3, enc, 0x409)
    if fam is None or not fam.toUnicode().startswith("Liberation"):
        reasons.append("family name %r" % (fam and fam.toUnicode()))
    if font["OS/2"].version != 3 or font["post"].formatType != 3.0:
        reasons.append("OS/2 %d post %r" % (font["OS/2"].version, font["post"].formatType))
    print("OK" if not reasons else "FAIL " + "; ".join(reasons))


def main():
    mode = sys.argv[1]
    if mode == "check":
        check(sys.argv[2])
    elif mode == "sum":
        bad = [p for p in sys.argv[2:] if file_sum(p) != 0xB1B0AFBA]
        print("OK" if not bad else "FAIL " + " ".join(bad))
    elif mode == "break":
        make_broken(sys.argv[2], sys.argv[3])
    elif mode == "strip":
        make_stripped(sys.argv[2], sys.argv[3])
    elif mode == "windows":
        check_windows(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
