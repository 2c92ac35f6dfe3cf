#!/usr/bin/python3
# fontTools' view of the OpenType fonts made from CFF and Type 1 programs.
#   cut FONT OUT           the bare CFF table of an OpenType font
#   tables OTF             the tables and the values the tests check, one per line
#   same OTF CFF [N]       glyphs whose charstrings differ from the bare CFF's (first N)
#   cids FONT HEX,HEX..    per Unicode value: the value, its CID and glyph index
#   samet1 OTF T1          glyphs whose outlines differ from the Type 1 font's (by name)
#   pdf FONT OUT TEXT      a one-page PDF showing TEXT in the OpenType font FONT
import io
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

from pdffontprogram_convert_pdf import classic_pdf


def cut(src, out):
    with open(out, "wb") as o:
        f = TTFont(src, fontNumber=0) if src.endswith(".ttc") else TTFont(src)
        o.write(f.getTableData("CFF "))


def tables(path):
    f = TTFont(path)
    print("sfnt", f.sfntVersion == "OTTO" and "OTTO" or repr(f.sfntVersion))
    print("tags", " ".join(sorted(f.keys())))
    h = f["head"]
    print("head", h.unitsPerEm, hex(h.flags), hex(h.magicNumber), h.xMin, h.yMin, h.xMax, h.yMax,
          h.lowestRecPPEM, h.fontDirectionHint, h.macStyle, h.created > 0)
    hh = f["hhea"]
    print("hhea", hh.ascent, hh.descent, hh.lineGap, hh.advanceWidthMax, hh.xMaxExtent,
          hh.caretSlopeRise, hh.caretSlopeRun, hh.numberOfHMetrics)
    print("maxp", hex(f["maxp"].tableVersion), f["maxp"].numGlyphs)
    p = f["post"]
    print("post", p.formatType, p.italicAngle, p.underlinePosition, p.underlineThickness, p.isFixedPitch)
    for r in f["name"].names:
        print("name", r.platformID, r.platEncID, r.langID, r.nameID, r.toUnicode())
    for t in f["cmap"].tables:
        print("cmap", t.platformID, t.platEncID, t.format, len(t.cmap))
        order = f.getGlyphOrder()
        for code in (0x41, 0x42, 0xF041, 0xF042):
            if code in t.cmap:
                g = t.cmap[code]
                print("map %04X %d %s %d" % (code, order.index(g), g, f["hmtx"][g][0]))
    hm = f["hmtx"]
    order = f.getGlyphOrder()
    print("widths", " ".join(str(hm[g][0]) for g in order[:8]))
    print("os2", f["OS/2"].version, f["OS/2"].usWeightClass)


def outlines(glyphs, names):
    out = {}
    for n in names:
        pen = RecordingPen()
        glyphs[n].draw(pen)
        out[n] = [(op, tuple((round(x, 3), round(y, 3)) for x, y in args)) for op, args in pen.value]
    return out


def cids(path, text):
    f = TTFont(path, fontNumber=0) if path.endswith(".ttc") else TTFont(path)
    cmap = f.getBestCmap()
    order = f.getGlyphOrder()
    for u in [int(x, 16) for x in text.split(",")]:
        name = cmap[u]
        cid = 0 if name == ".notdef" else int(name[3:])
        print("%d %d %d" % (u, cid, order.index(name)))


def same(path, cff_path, limit=1 << 30):
    f = TTFont(path)
    ours = f["CFF "].cff
    ref = CFFFontSet()
    with open(cff_path, "rb") as fh:
        ref.decompile(io.BytesIO(fh.read()), None)
    a = ours[ours.fontNames[0]]
    b = ref[ref.fontNames[0]]
    na, nb = a.getGlyphOrder(), b.getGlyphOrder()
    if len(na) != len(nb):
        print("count", len(na), len(nb))
    bad = 0
    for i, (x, y) in enumerate(list(zip(na, nb))[:limit]):
        ca, cb = a.CharStrings[x], b.CharStrings[y]
        ca.decompile()
        cb.decompile()
        if x != y or ca.program != cb.program:
            bad += 1
            print("differs", i, x, y)
    print("glyphs", len(na), "differ", bad)


def samet1(path, t1_path):
    from fontTools.t1Lib import T1Font
    f = TTFont(path)
    gs = f.getGlyphSet()
    t1 = T1Font(t1_path)
    t1.parse()
    ts = t1.getGlyphSet()
    names = [n for n in t1.font["CharStrings"].keys()]
    bad = 0
    mine = outlines(gs, [n for n in names if n in gs])
    theirs = outlines(ts, names)
    for n in names:
        if n not in mine:
            print("missing", n)
            bad += 1
            continue
        a, b = mine[n], theirs[n]
        # The Type 2 form ends every contour with a closing line that Type 1 may leave out.
        a = [s for s in a if s[0] != "closePath" and s[0] != "endPath"]
        b = [s for s in b if s[0] != "closePath" and s[0] != "endPath"]
        if len(a) != len(b) or any(x[0] != y[0] or any(abs(p[0] - q[0]) > 1 or abs(p[1] - q[1]) > 1
                                                        for p, q in zip(x[1], y[1])) for x, y in zip(a, b)):
            bad += 1
            print("differs", n)
    print("glyphs", len(names), "differ", bad)


def pdf(font_path, out, text):
    f = TTFont(font_path)
    data = open(font_path, "rb").read()
    cmap = f.getBestCmap() or {}
    order = f.getGlyphOrder()
    hm = f["hmtx"]
    widths = []
    for c in range(32, 127):
        g = cmap.get(c)
        widths.append(hm[g][0] if g is not None else 0)
    name = "Embedded"
    objs = []
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 80] /Resources << /Font << /F1 5 0 R >> >> "
                b"/Contents 4 0 R >>")
    esc = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    content = ("BT /F1 24 Tf 10 30 Td (%s) Tj ET" % esc).encode("latin-1")
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objs.append(("<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 32 /LastChar 126 /Widths [%s] "
                 "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % (name, " ".join(map(str, widths)))).encode())
    objs.append(("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [%d %d %d %d] /ItalicAngle 0 "
                 "/Ascent %d /Descent %d /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>"
                 % (name, f["head"].xMin, f["head"].yMin, f["head"].xMax, f["head"].yMax, f["hhea"].ascent,
                    f["hhea"].descent)).encode())
    objs.append(b"<< /Subtype /OpenType /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    body = classic_pdf(objs, "1.7")
    with open(out, "wb") as o:
        o.write(body)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "cut":
        cut(sys.argv[2], sys.argv[3])
    elif cmd == "tables":
        tables(sys.argv[2])
    elif cmd == "same":
        same(sys.argv[2], sys.argv[3], *(int(a) for a in sys.argv[4:5]))
    elif cmd == "cids":
        cids(sys.argv[2], sys.argv[3])
    elif cmd == "samet1":
        samet1(sys.argv[2], sys.argv[3])
    elif cmd == "pdf":
        pdf(sys.argv[2], sys.argv[3], sys.argv[4])
