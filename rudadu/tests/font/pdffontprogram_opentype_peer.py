#!/usr/bin/python3
# Answers of fontTools for the OpenType program tests, and the PDFs they render.
#   dump FONT INDEX LIMIT STEP   metrics line "M ...", then per glyph (every STEP-th up to
#                                LIMIT): index, name or CID, hmtx width in 1/1000 em, points
#   check OUT ORIG INDEX         reads our written font completely and compares each kept
#                                glyph with the source: "ok N" or the differences
#   vorg OUT ORIG INDEX          the vertical origins OUT should carry: "default D", then
#                                "NAME Y" for each glyph of OUT (in its order) that has a
#                                record in the source, as `ttx -t VORG` would list them
#   seacloop OUT                 a small NimbusSans whose "A" is an accented glyph made of
#                                itself and whose "B" and "C" are made of each other
#   damaged OUT                  a small NimbusSans whose "D" calls a subroutine with an
#                                empty stack
#   computed OUT                 a small NimbusSans whose "C" takes its local subroutine
#                                index from another subroutine instead of a literal
#   pdf FONT OUT KIND BASEFONT CODES...
#                                a one-page PDF showing the codes (simple: bytes through
#                                WinAnsiEncoding; cid: two-byte CIDs through Identity-H)
#                                with FONT embedded as FontFile3 /OpenType
import io
import sys
import zlib

from fontTools.cffLib import _DesubroutinizingT2Decompiler
from fontTools.misc.psCharStrings import calcSubrBias
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def load(path, index):
    if path.endswith(".ttc"):
        return TTFont(path, fontNumber=index)
    return TTFont(path)


def key_of(name, cid):
    if not cid:
        return name
    return "0" if name == ".notdef" else (name[3:].lstrip("0") or "0")


def points(cs):
    # Every point of every segment; a last line back to the contour's start is left out,
    # as the implicit closing line is.
    pen = RecordingPen()
    cs.draw(pen)
    out = []
    start = None
    last = None
    for op, args in pen.value:
        if op == "moveTo":
            start = args[0]
        if op in ("closePath", "endPath") and last == ("lineTo", start):
            out.pop()
        for p in args:
            out.append("%g,%g" % (round(p[0], 3), round(p[1], 3)))
        last = (op, args[-1] if args else None)
    return out


def dump(path, index, limit, step):
    f = load(path, index)
    head, hhea, post = f["head"], f["hhea"], f["post"]
    os2 = f["OS/2"]
    os2len = len(f.reader["OS/2"]) if "OS/2" in f.reader else 0
    postlen = len(f.reader["post"]) if "post" in f.reader else 0
    print("M %d %d %d %d %d %d %d %d %d %d %.6f %d %d %d %d %d %d" % (
        head.unitsPerEm, hhea.ascent, hhea.descent, hhea.lineGap, os2len,
        getattr(os2, "sCapHeight", 0), getattr(os2, "sxHeight", 0), os2.usWeightClass,
        head.macStyle, postlen, post.italicAngle, f["maxp"].numGlyphs,
        head.xMin, head.yMin, head.xMax, head.yMax, 1 if "VORG" in f else 0))
    cff = f["CFF "].cff
    top = cff[cff.fontNames[0]]
    cid = hasattr(top, "ROS")
    order = top.getGlyphOrder()
    hmtx = f["hmtx"].metrics
    for gid in range(0, min(limit, len(order)), step):
        name = order[gid]
        cs = top.CharStrings[name]
        w = hmtx[name][0] * 1000.0 / head.unitsPerEm
        print("%d %s %.3f %s" % (gid, key_of(name, cid), w, " ".join(points(cs))))


def expanded(cs):
    # The program with every subroutine call replaced by the subroutine's own program
    # (fontTools' desubroutinizer, per glyph): equal for a glyph whose subroutines were
    # renumbered or dropped around it.
    cs.decompile()
    decompiler = _DesubroutinizingT2Decompiler(getattr(cs.private, "Subrs", []), cs.globalSubrs, cs.private)
    decompiler.execute(cs)
    return cs._desubroutinized


def check(out, orig, index):
    ours = TTFont(out)
    # Every table decodes, as ttx would need.
    sink = io.StringIO()
    ours.saveXML(sink)
    src = load(orig, index)
    o_cff = ours["CFF "].cff
    s_cff = src["CFF "].cff
    o_top = o_cff[o_cff.fontNames[0]]
    s_top = s_cff[s_cff.fontNames[0]]
    o_order = o_top.getGlyphOrder()
    problems = []
    if ours.sfntVersion != "OTTO":
        problems.append("version %r" % ours.sfntVersion)
    if ours["maxp"].numGlyphs != len(o_order):
        problems.append("maxp %d charstrings %d" % (ours["maxp"].numGlyphs, len(o_order)))
    s_names = set(s_top.getGlyphOrder())
    same_bytes = 0
    for name in o_order:
        if name not in s_names:
            problems.append("unknown glyph %s" % name)
            continue
        a = o_top.CharStrings[name]
        b = s_top.CharStrings[name]
        if points(a) != points(b):
            problems.append("outline of %s" % name)
        try:
            same = expanded(a) == expanded(b)
        except AssertionError:
            # fontTools expands only literal subroutine indices: such a glyph must keep
            # its bytes.
            a.compile()
            b.compile()
            same = a.bytecode == b.bytecode
        if same:
            same_bytes += 1
        if ours["hmtx"].metrics[name][0] != src["hmtx"].metrics[name][0]:
            problems.append("advance of %s" % name)
    if "VORG" in src:
        # Vertical origins follow the renumbered glyphs.
        if "VORG" not in ours:
            problems.append("VORG dropped")
        else:
            ov, sv = ours["VORG"], src["VORG"]
            for name in o_order:
                a = ov.VOriginRecords.get(name, ov.defaultVertOriginY)
                b = sv.VOriginRecords.get(name, sv.defaultVertOriginY)
                if a != b:
                    problems.append("vertical origin of %s: %d, not %d" % (name, a, b))
    if same_bytes != len(o_order):
        problems.append("charstring programs differ for %d glyphs" % (len(o_order) - same_bytes))
    if problems:
        print("\n".join(problems[:20]))
    else:
        print("ok %d" % len(o_order))


def vorg(out, orig, index):
    ours = TTFont(out)
    src = load(orig, index)["VORG"]
    print("default %d" % src.defaultVertOriginY)
    for name in ours.getGlyphOrder():
        if name in src.VOriginRecords:
            print("%s %d" % (name, src.VOriginRecords[name]))


def seacloop(out):
    from fontTools import subset
    font = TTFont("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF"]
    sub = subset.Subsetter(options)
    sub.populate(text="ABCD")
    sub.subset(font)
    top = font["CFF "].cff.topDictIndex[0]
    top.CharStrings["A"].program = [0, 0, 65, 65, "endchar"]
    top.CharStrings["B"].program = [0, 0, 67, 65, "endchar"]
    top.CharStrings["C"].program = [0, 0, 66, 66, "endchar"]
    # fontTools would follow the loops to measure the box.
    font.recalcBBoxes = False
    font.save(out)


def small_nimbus():
    from fontTools import subset
    font = TTFont("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF"]
    sub = subset.Subsetter(options)
    sub.populate(text="ABCD")
    sub.subset(font)
    return font


def damaged(out):
    font = small_nimbus()
    top = font["CFF "].cff.topDictIndex[0]
    top.CharStrings["D"].program = ["callsubr", "endchar"]
    font.recalcBBoxes = False
    font.save(out)


def computed(out):
    from fontTools.misc.psCharStrings import T2CharString
    font = small_nimbus()
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    subrs = top.Private.Subrs
    cs = top.CharStrings["C"]
    cs.decompile()
    program = []
    for tok in cs.program:
        if tok == "callsubr" and program and isinstance(program[-1], int):
            # A new subroutine leaves the index on the stack.
            subrs.append(T2CharString(program=[program.pop(), "return"], private=top.Private,
                                      globalSubrs=cff.GlobalSubrs))
            program += [len(subrs) - 1 - calcSubrBias(subrs), "callsubr", "callsubr"]
        else:
            program.append(tok)
    cs.program = program
    font.recalcBBoxes = False
    font.save(out)


def pdf(font, out, kind, basefont, codes):
    data = open(font, "rb").read()
    objs = []

    def add(body):
        objs.append(body)
        return len(objs)

    ff = add(b"<< /Length %d /Filter /FlateDecode /Subtype /OpenType >>\nstream\n" % 0)
    comp = zlib.compress(data)
    objs[ff - 1] = (b"<< /Length %d /Filter /FlateDecode /Subtype /OpenType >>\nstream\n" % len(comp)) + comp + \
        b"\nendstream"
    desc = add(("<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [-1000 -1000 2000 2000] "
                "/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>"
                % (basefont, 32 if kind == "simple" else 4, ff)).encode())
    if kind == "simple":
        font_obj = add(("<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 32 /LastChar 255 "
                        "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>"
                        % (basefont, " ".join(["600"] * 224), desc)).encode())
    else:
        cidfont = add(("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /%s "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                       "/DW 1000 /FontDescriptor %d 0 R >>" % (basefont, desc)).encode())
        font_obj = add(("<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H "
                        "/DescendantFonts [%d 0 R] >>" % (basefont, cidfont)).encode())
    # Several lines so that every code shows.
    lines = []
    per = 12 if kind == "cid" else 24
    if kind == "cid":
        hexes = ["%04X" % int(c) for c in codes]
        for i in range(0, len(hexes), per):
            lines.append("<%s> Tj" % "".join(hexes[i:i + per]))
    else:
        chars = ["\\%03o" % int(c) for c in codes]
        for i in range(0, len(chars), per):
            lines.append("(%s) Tj" % "".join(chars[i:i + per]))
    body = "BT /F1 24 Tf 30 TL 20 770 Td " + " T* ".join(lines) + " ET"
    content = add(b"<< /Length %d >>\nstream\n" % len(body) + body.encode() + b"\nendstream")
    page = add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                "/Resources << /Font << /F1 %d 0 R >> >> >>" % (len(objs) + 2, content, font_obj)).encode())
    pages = add(("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page).encode())
    cat = add(("<< /Type /Catalog /Pages %d 0 R >>" % pages).encode())
    outb = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(outb))
        outb += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(outb)
    outb += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        outb += b"%010d 00000 n \n" % off
    outb += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, cat, xref)
    open(out, "wb").write(outb)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "dump":
        dump(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif cmd == "check":
        check(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif cmd == "vorg":
        vorg(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif cmd == "seacloop":
        seacloop(sys.argv[2])
    elif cmd == "damaged":
        damaged(sys.argv[2])
    elif cmd == "computed":
        computed(sys.argv[2])
    elif cmd == "pdf":
        pdf(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
