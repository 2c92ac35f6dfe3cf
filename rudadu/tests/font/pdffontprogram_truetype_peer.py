#!/usr/bin/python3
"""Peers of the TrueType program tests: fontTools reads the same fonts and judges the
fonts the library wrote; pyftsubset, hb-subset and ots-sanitize judge its subsets.

  metrics FONT OURS      OURS holds "key value" lines the library computed; prints "OK" or
                         the keys that differ from what fontTools reads.
  subset FONT OURS GIDS  compares every kept glyph of OURS (glyph numbers kept) with
                         pyftsubset --retain-gids (and hb-subset when present) by outline;
                         OTS must accept OURS. Prints "OK" or reasons.
  pdf FULL OURS DIR KIND TEXT
                         writes full.pdf (FULL embedded) and ours.pdf (OURS embedded as a
                         subset) showing TEXT in a simple TrueType font (KIND symbolic or
                         nonsymbolic); pdffonts, pdftotext and mutool draw (150 dpi,
                         compared by ImageMagick) judge ours.pdf. Prints "OK" or reasons.
  make KIND OUT          writes a test font: format2, mac, unicode, symbol, format6,
                         post1, post25, post3, chain (composites nested 300 deep).
"""
import os
import subprocess
import sys
import tempfile

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def trunc_div(a, b):
    q = abs(a) * 1000 // b
    return q if a >= 0 else -q


def expected(font):
    head, hhea, os2, post = font["head"], font["hhea"], font["OS/2"], font["post"]
    upem = head.unitsPerEm
    out = {
        "upem": upem,
        "bbox": " ".join(str(int(round(v * 1000.0 / upem))) for v in (head.xMin, head.yMin, head.xMax, head.yMax)),
        "ascent": trunc_div(hhea.ascent, upem),
        "descent": trunc_div(hhea.descent, upem),
        "leading": trunc_div(hhea.lineGap, upem),
        "capheight": trunc_div(getattr(os2, "sCapHeight", 0), upem),
        "xheight": trunc_div(getattr(os2, "sxHeight", 0), upem),
        "weight": os2.usWeightClass,
        "italic": round(post.italicAngle * 10) / 10.0,
        "glyphs": font["maxp"].numGlyphs,
        "cpr": "%d %d" % (getattr(os2, "ulCodePageRange1", 0), getattr(os2, "ulCodePageRange2", 0)),
    }
    hmtx = font["hmtx"]
    order = font.getGlyphOrder()
    out["widthsum"] = "%.6f" % sum(hmtx[g][0] * 1000.0 / upem for g in order)
    cmap = font["cmap"].getcmap(3, 1)
    gid = {g: i for i, g in enumerate(order)}
    if cmap:
        out["cmap31"] = ",".join("%X:%d" % (c, gid[g]) for c, g in sorted(cmap.cmap.items()) if c <= 0xFFFF)
    if post.formatType in (2.0, 1.0):
        out["names"] = ",".join(order)
    return out


def metrics(path, ours):
    want = {k: str(v) for k, v in expected(TTFont(path)).items()}
    have = {}
    for line in open(ours):
        k, _, v = line.rstrip("\n").partition(" ")
        have[k] = v
    bad = []
    for k, v in want.items():
        if k == "italic":
            ok = k in have and abs(float(have[k]) - float(v)) < 1e-9
        elif k == "widthsum":
            ok = k in have and abs(float(have[k]) - float(v)) < 1e-3
        else:
            ok = have.get(k) == v
        if not ok and k == "names" and k in have:
            # fontTools makes repeated names unique with "#n"; the font holds them as they are.
            a, b = have[k].split(","), [n.split("#")[0] for n in v.split(",")]
            if a == b:
                continue
            i = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            bad.append("names from glyph %d: ours %r, fontTools %r" % (i, a[i:i + 3], b[i:i + 3]))
        elif not ok:
            bad.append("%s: ours %r, fontTools %r" % (k, have.get(k, "")[:200], v[:200]))
    print("OK" if not bad else "FAIL " + "; ".join(bad))


def outlines(font, gids):
    gs = font.getGlyphSet()
    order = font.getGlyphOrder()
    res = {}
    for g in gids:
        if g >= len(order):
            res[g] = None
            continue
        pen = DecomposingRecordingPen(gs)
        gs[order[g]].draw(pen)
        res[g] = (pen.value, font["hmtx"][order[g]][0])
    return res


def subset(path, ours, gids):
    gids = sorted(set(int(g) for g in gids.split(",")))
    reasons = []
    tmp = tempfile.mkdtemp()
    ref = os.path.join(tmp, "ref.ttf")
    subprocess.run(["pyftsubset", path, "--retain-gids", "--gids=" + ",".join(map(str, gids)),
                    "--output-file=" + ref, "--notdef-outline", "--no-hinting", "--layout-features=",
                    "--drop-tables+=kern,GSUB,GPOS,GDEF"], check=True, stderr=subprocess.DEVNULL)
    peers = [("pyftsubset", ref)]
    try:
        hb = os.path.join(tmp, "hb.ttf")
        r = subprocess.run(["hb-subset", path, "--retain-gids", "--notdef-outline", "--gids=" + ",".join(map(str, gids)),
                            "--output-file=" + hb],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            peers.append(("hb-subset", hb))
    except FileNotFoundError:
        pass
    mine = TTFont(ours)
    have = outlines(mine, gids)
    for name, p in peers:
        want = outlines(TTFont(p), gids)
        for g in gids:
            if have[g] != want[g]:
                reasons.append("%s glyph %d differs" % (name, g))
                break
    if mine["maxp"].numGlyphs != max(gids) + 1:
        reasons.append("numGlyphs %d, want %d" % (mine["maxp"].numGlyphs, max(gids) + 1))
    # Unused glyphs are empty.
    gs = mine.getGlyphSet()
    order = mine.getGlyphOrder()
    for g in range(mine["maxp"].numGlyphs):
        if g not in gids and mine["glyf"][order[g]].numberOfContours != 0:
            reasons.append("glyph %d not empty" % g)
            break
    r = subprocess.run(["ots-sanitize", ours, os.path.join(tmp, "ots.ttf")], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if r.returncode != 0:
        reasons.append("ots: " + r.stdout.decode("utf-8", "replace")[-300:])
    print("OK %d" % len(peers) if not reasons else "FAIL " + "; ".join(reasons))


DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def make(kind, out):
    font = TTFont(DEJAVU)
    cmap = font["cmap"]
    best = {c: g for c, g in font.getBestCmap().items() if c <= 0xFFFF}
    low = {c: g for c, g in best.items() if c < 0x100}

    def sub(fmt, pid, eid, mapping):
        t = CmapSubtable.newSubtable(fmt)
        t.platformID, t.platEncID, t.language = pid, eid, 0
        t.cmap = dict(mapping)
        return t

    if kind == "format2":
        # fontTools' own format 2 writer keeps no one-byte codes: the subtable is written
        # below, every high byte on subheader 0 (one-byte codes 0 to 255).
        cmap.tables = [sub(4, 3, 1, low)]
    elif kind == "mac":
        cmap.tables = [sub(0, 1, 0, {c: g for c, g in low.items() if c < 0x80})]
    elif kind == "unicode":
        cmap.tables = [sub(4, 0, 3, best)]
    elif kind == "symbol":
        cmap.tables = [sub(4, 3, 0, {0xF000 + c: g for c, g in low.items() if 0x20 <= c}), sub(4, 3, 1, best)]
    elif kind == "format6":
        cmap.tables = [sub(6, 3, 1, {c: best[c] for c in range(0x41, 0x5B)})]
    elif kind == "post3":
        font["post"].formatType = 3.0
    elif kind == "chain":
        glyf = font["glyf"]
        order = font.getGlyphOrder()
        from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
        prev = "A"
        names = []
        for i in range(300):
            g = Glyph()
            c = GlyphComponent()
            c.glyphName, c.x, c.y, c.flags = prev, 0, 0, 0
            g.components = [c]
            g.numberOfContours = -1
            name = "chain%d" % i
            glyf.glyphs[name] = g
            font["hmtx"].metrics[name] = font["hmtx"][prev]
            names.append(name)
            prev = name
        font.setGlyphOrder(order + names)
        glyf.glyphOrder = order + names
        font["maxp"].numGlyphs = len(order) + len(names)
        font["post"].formatType = 3.0
        font["maxp"].maxComponentDepth = 300
    font.save(out)
    if kind in ("post1", "post25", "format2"):
        # fontTools writes no version 2.5 table: the header is patched in, the first 258
        # glyphs named in the standard order (offset 0 each).
        import io
        import struct
        from fontTools.ttLib.sfnt import SFNTReader, SFNTWriter
        raw = open(out, "rb").read()
        reader = SFNTReader(io.BytesIO(raw))
        tables = {t: reader[t] for t in reader.keys()}
        n = min(font["maxp"].numGlyphs, 258)
        if kind == "format2":
            order = {g: i for i, g in enumerate(font.getGlyphOrder())}
            glyphs = [order[low[c]] if c in low else 0 for c in range(256)]
            body = struct.pack(">256H", *([0] * 256)) + struct.pack(">4H", 0, 256, 0, 2)
            body += struct.pack(">256H", *glyphs)
            subtable = struct.pack(">3H", 2, 6 + len(body), 0) + body
            tables["cmap"] = struct.pack(">2HHHI", 0, 1, 3, 1, 12) + subtable
        elif kind == "post1":
            tables["post"] = struct.pack(">I", 0x00010000) + tables["post"][4:32]
        else:
            tables["post"] = struct.pack(">I", 0x00025000) + tables["post"][4:32] + struct.pack(">H", n) + bytes(n)
        w = io.BytesIO()
        writer = SFNTWriter(w, len(tables))
        for t in sorted(tables):
            writer[t] = tables[t]
        writer.close()
        open(out, "wb").write(w.getvalue())

def write_pdf(path, font_bytes, base, text, symbolic, widths):
    objs = []
    content = ("BT /F1 36 Tf 40 100 Td (%s) Tj ET" % text).encode("latin-1")
    flags = 4 if symbolic else 32
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R "
                b"/Resources << /Font << /F1 5 0 R >> >> >>")
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    enc = b"" if symbolic else b"/Encoding /WinAnsiEncoding "
    objs.append(b"<< /Type /Font /Subtype /TrueType /BaseFont /" + base + b" " + enc +
                b"/FirstChar 32 /LastChar 126 /Widths [" + b" ".join(b"%d" % w for w in widths) + b"] "
                b"/FontDescriptor 6 0 R >>")
    objs.append(b"<< /Type /FontDescriptor /FontName /" + base + b" /Flags %d /FontBBox [-1021 -463 1793 1232] "
                b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>" % flags)
    objs.append(b"<< /Length %d /Length1 %d >>\nstream\n" % (len(font_bytes), len(font_bytes)) + font_bytes +
                b"\nendstream")
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open(path, "wb").write(out)


def pdf(full, ours, d, kind, text):
    symbolic = kind == "symbolic"
    f = TTFont(full)
    best = f.getBestCmap()
    upem = f["head"].unitsPerEm
    widths = [int(round(f["hmtx"][best[c]][0] * 1000.0 / upem)) if c in best else 0 for c in range(32, 127)]
    write_pdf(os.path.join(d, "full.pdf"), open(full, "rb").read(), b"DejaVuSans", text, symbolic, widths)
    write_pdf(os.path.join(d, "ours.pdf"), open(ours, "rb").read(), b"AAAAAA+DejaVuSans", text, symbolic, widths)
    reasons = []
    r = subprocess.run(["pdffonts", os.path.join(d, "ours.pdf")], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = r.stdout.decode().splitlines()
    fields = lines[2].split() if len(lines) > 2 else []
    # name type encoding emb sub uni object id
    if len(fields) < 7 or fields[-5:-2] != ["yes", "yes", "no"] or fields[1] != "TrueType":
        reasons.append("pdffonts: " + " / ".join(lines[-1:]))
    if not symbolic:
        t = subprocess.run(["pdftotext", os.path.join(d, "ours.pdf"), "-"], stdout=subprocess.PIPE).stdout.decode()
        if t.strip() != text:
            reasons.append("pdftotext: %r" % t.strip())
    for n in ("full", "ours"):
        subprocess.run(["mutool", "draw", "-q", "-r", "150", "-o", os.path.join(d, n + ".png"),
                        os.path.join(d, n + ".pdf")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    r = subprocess.run(["compare", "-metric", "AE", os.path.join(d, "full.png"), os.path.join(d, "ours.png"),
                        os.path.join(d, "diff.png")], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ae = r.stdout.decode().strip()
    if ae != "0":
        reasons.append("compare AE " + ae)
    print("OK" if not reasons else "FAIL " + "; ".join(reasons))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "metrics":
        metrics(sys.argv[2], sys.argv[3])
    elif cmd == "subset":
        subset(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "pdf":
        pdf(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])
    elif cmd == "make":
        make(sys.argv[2], sys.argv[3])
