#!/usr/bin/python3
# fontTools' view of the font conversions.
#   cut FONT OUT              write the bare CFF table of an OpenType font
#   cid OUT                   write the CID-keyed CFF of Noto Sans CJK
#   compare SRC OURS [NAMES]  compare every glyph of our TrueType font OURS with the same
#                             glyph of SRC (.t1/.pfb through t1Lib, .cff through cffLib,
#                             .otf/.ttf through ttLib) in units of 1/1000 em: bounds within
#                             TOL, areas equal with the sign turned (TrueType contours run
#                             the other way). NAMES lists the glyph names of the program
#                             in glyph order (Type 1 sources). Prints "ok N" or the faults.
#   t1 SRC OURS [NAME...]     the named glyphs (all) of our Type 1 font OURS drawn as in
#                             SRC, within a unit
#   seac SRC OUT [loops]      SRC with seac accents made by t1disasm/t1asm; with loops
#                             also glyphs that use themselves and each other
#   pdf FONT OUT TEXT         a one-page PDF showing TEXT in the TrueType or OpenType
#                             font (WinAnsi, every advance 600)
import io
import sys

from pdffontprogram_convert_pdf import classic_pdf

TOL = 1.0


def transform_pen(pen, m):
    from fontTools.pens.transformPen import TransformPen
    return TransformPen(pen, m)


def source_glyphs(path, names_path):
    """(name list, draw(name, pen) in 1000 units per em)"""
    if path.endswith(".t1") or path.endswith(".pfb"):
        from fontTools.t1Lib import T1Font
        f = T1Font(path)
        f.parse()
        gs = f.getGlyphSet()
        m = [v * 1000 for v in f.font["FontMatrix"]]
        names = open(names_path).read().split()
        return names, decomposed(gs, m)
    if path.endswith(".cff"):
        from fontTools.cffLib import CFFFontSet
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(open(path, "rb").read()), None)
        top = cff[cff.fontNames[0]]
        cs = top.CharStrings
        m = [v * 1000 for v in top.FontMatrix]
        return top.getGlyphOrder(), decomposed(cs, m)
    from fontTools.ttLib import TTFont
    f = TTFont(path)
    s = 1000.0 / f["head"].unitsPerEm
    return f.getGlyphOrder(), decomposed(f.getGlyphSet(), (s, 0, 0, s, 0, 0))


def decomposed(gs, m):
    from fontTools.pens.recordingPen import DecomposingRecordingPen

    def draw(n, pen):
        # Components (seac, composites) decomposed first, so that the matrix reaches
        # their points too.
        rec = DecomposingRecordingPen(gs)
        gs[n].draw(rec)
        rec.replay(transform_pen(pen, m))
    return draw


def measure(draw, glyphset=None):
    from fontTools.pens.areaPen import AreaPen
    from fontTools.pens.boundsPen import BoundsPen
    from fontTools.pens.recordingPen import DecomposingRecordingPen
    rec = DecomposingRecordingPen(glyphset)
    draw(rec)
    # A contour of one point draws nothing (and TrueType conversions drop it).
    ops = []
    for op, args in rec.value:
        if op in ("closePath", "endPath") and ops and ops[-1][0] == "moveTo":
            ops.pop()
            continue
        ops.append((op, args))
    b = BoundsPen(None)
    a = AreaPen(None)
    for pen in (b, a):
        for op, args in ops:
            getattr(pen, op)(*args)
    return b.bounds, a.value


def compare(src, ours, names_path=None):
    from fontTools.ttLib import TTFont
    names, draw = source_glyphs(src, names_path)
    t = TTFont(ours)
    assert t["head"].unitsPerEm == 1000
    order = t.getGlyphOrder()
    gs = t.getGlyphSet()
    faults = []
    if len(order) != len(names):
        faults.append("glyph count %d != %d" % (len(order), len(names)))
    n = 0
    # A large font is judged on every STRIDE-th glyph.
    stride = max(1, len(order) // 4000)
    for i, name in list(enumerate(names[: len(order)]))[::stride]:
        theirs = measure(lambda pen: draw(name, pen))
        mine = measure(lambda pen: gs[order[i]].draw(pen), gs)
        if (theirs[0] is None) != (mine[0] is None):
            faults.append("%d %s: bounds %s vs %s" % (i, name, theirs[0], mine[0]))
            continue
        if theirs[0] is not None:
            d = max(abs(x - y) for x, y in zip(theirs[0], mine[0]))
            if d > TOL:
                faults.append("%d %s: bounds %s vs %s" % (i, name, theirs[0], mine[0]))
            # The areas agree to the rounding of the points along the outline.
            (x0, y0, x1, y1) = theirs[0]
            slack = 2.0 * ((x1 - x0) + (y1 - y0)) + 0.01 * abs(theirs[1])
            if abs(theirs[1] + mine[1]) > slack:
                faults.append("%d %s: area %g vs %g" % (i, name, theirs[1], mine[1]))
        n += 1
    print("\n".join(faults[:20]) if faults else "ok %d" % n)


def t1(src, ours, names):
    from fontTools.misc import psLib
    from fontTools.pens.recordingPen import RecordingPen
    from fontTools.t1Lib import T1Font

    # t1Lib insists on a Subrs array; a font whose glyphs call none may leave it out.
    suck = psLib.suckfont

    def suckfont(data, encoding="ascii"):
        font = suck(data, encoding)
        font["Private"].setdefault("Subrs", [])
        return font
    psLib.suckfont = suckfont

    def glyphs(path):
        f = T1Font(path)
        f.parse()
        return f.getGlyphSet()

    def points(gs, name):
        pen = RecordingPen()
        gs[name].draw(pen)
        return [(op, args) for op, args in pen.value if op != "endPath"]

    def same(a, b):
        # Our charstrings take coordinates rounded down: within a unit of the source.
        return len(a) == len(b) and all(
            oa == ob and len(pa) == len(pb) and all(abs(x - u) <= 1 and abs(y - v) <= 1
                                                     for (x, y), (u, v) in zip(pa, pb))
            for (oa, pa), (ob, pb) in zip(a, b))

    if src.endswith(".cff"):
        from fontTools.cffLib import CFFFontSet
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(open(src, "rb").read()), None)
        theirs = cff[cff.fontNames[0]].CharStrings
    else:
        theirs = glyphs(src)
    mine = glyphs(ours)
    if not names:
        names = [n for n in mine.keys() if n != ".notdef"]
    # An encoding's second name for a glyph ("bullet_1") draws the glyph of the first.
    def source(n):
        return n if n in theirs else n.rsplit("_", 1)[0]
    bad = [n for n in names if not same(points(theirs, source(n)), points(mine, n))]
    print("ok %d" % len(names) if not bad else "differ " + " ".join(bad[:20]))


def seac(src, out, loops):
    """A Type 1 font with accented glyphs as seac (Aacute, Ccedilla); with loops also
    glyphs that use themselves (A) and each other (B, C), through t1disasm and t1asm."""
    import re
    import subprocess
    text = subprocess.run(["t1disasm", src], check=True, capture_output=True).stdout.decode("latin-1")

    def glyph(name, body):
        nonlocal text
        pattern = re.compile(r"^/%s \{\n.*?\n\t\}(ND|\|-)$" % re.escape(name), re.S | re.M)
        assert pattern.search(text), name
        text = pattern.sub(lambda m: "/%s {\n%s\n\t}%s" % (name, body, m.group(1)), text, count=1)
    glyph("Aacute", "\t0 667 hsbw\n\t0 195 0 65 194 seac")
    glyph("Ccedilla", "\t0 722 hsbw\n\t0 215 0 67 203 seac")
    if loops:
        glyph("A", "\t0 667 hsbw\n\t0 195 0 65 194 seac")
        glyph("B", "\t0 667 hsbw\n\t0 0 0 67 194 seac")
        glyph("C", "\t0 722 hsbw\n\t0 0 0 66 194 seac")
    subprocess.run(["t1asm", "-b", "-", out], input=text.encode("latin-1"), check=True)


def pdf(ttf, out, text):
    data = open(ttf, "rb").read()
    # An OpenType font with CFF outlines goes in as FontFile3, the rest as FontFile2.
    otf = data[:4] == b"OTTO"
    subtype = b"Type1" if otf else b"TrueType"
    fontfile = b"FontFile3" if otf else b"FontFile2"
    extra = b" /Subtype /OpenType" if otf else b" /Length1 %d" % len(data)
    content = ("BT /F1 24 Tf 40 100 Td (%s) Tj ET" % text).encode("latin-1")
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 200] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /" + subtype + b" /BaseFont /Converted /FirstChar 32 /LastChar 126 "
        b"/Widths [" + b" ".join(b"600" for _ in range(95)) + b"] /Encoding /WinAnsiEncoding "
        b"/FontDescriptor 6 0 R >>",
        b"<< /Type /FontDescriptor /FontName /Converted /Flags 32 /FontBBox [-200 -300 1200 1000] "
        b"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" + fontfile + b" 7 0 R >>",
        b"<< /Length %d" % len(data) + extra + b" >>\nstream\n" + data + b"\nendstream",
    ]
    body = classic_pdf(objs, "1.4")
    open(out, "wb").write(body)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "cut":
        from fontTools.ttLib import TTFont
        open(sys.argv[3], "wb").write(TTFont(sys.argv[2]).getTableData("CFF "))
    elif cmd == "cid":
        # The CID-keyed CFF of the first face of Noto Sans CJK.
        from fontTools.ttLib import TTFont
        f = TTFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", fontNumber=0)
        open(sys.argv[2], "wb").write(f.getTableData("CFF "))
    elif cmd == "compare":
        compare(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    elif cmd == "t1":
        t1(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif cmd == "seac":
        seac(sys.argv[2], sys.argv[3], len(sys.argv) > 4)
    elif cmd == "pdf":
        pdf(sys.argv[2], sys.argv[3], sys.argv[4])
