#!/usr/bin/env python3
"""Writes the PDF of the glyph-origin comparisons, one font kind per page:
  1 a simple TrueType font (DejaVu Sans embedded, WinAnsi, own Widths),
  2 a composite font, Identity-H over DejaVu Sans as CIDFontType2 with a W array,
  3 a Type 3 font with a scaled font matrix,
  4 a composite font, Identity-V with W2 and DW2.
Each glyph is shown alone and followed by a TJ of one large adjustment, so that the next
show starts where the glyph's advance ends and text extractors give one word per glyph;
Tc, Tz and a scaled text matrix are in play on the horizontal pages.

    pdfdoc_text_peers.py OUT.pdf
"""

import sys
import zlib

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def stream(data, extra=""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"


def glyph_ids(font, text):
    """The glyph of each character by the font's (3,1) or (0,x) format 4 cmap."""
    import struct
    num = struct.unpack(">H", font[4:6])[0]
    tables = {}
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = (off, length)
    off = tables[b"cmap"][0]
    n = struct.unpack(">H", font[off + 2:off + 4])[0]
    sub = None
    for i in range(n):
        pid, eid, so = struct.unpack(">HHI", font[off + 4 + 8 * i:off + 12 + 8 * i])
        if struct.unpack(">H", font[off + so:off + so + 2])[0] == 4 and (pid, eid) in ((3, 1), (0, 3), (0, 4)):
            sub = off + so
            break
    seg2 = struct.unpack(">H", font[sub + 6:sub + 8])[0]
    ends = sub + 14
    starts = ends + seg2 + 2
    deltas = starts + seg2
    ranges = deltas + seg2
    out = []
    for ch in text:
        c = ord(ch)
        gid = 0
        for s in range(seg2 // 2):
            end = struct.unpack(">H", font[ends + 2 * s:ends + 2 * s + 2])[0]
            if c > end:
                continue
            start = struct.unpack(">H", font[starts + 2 * s:starts + 2 * s + 2])[0]
            if c < start:
                break
            delta = struct.unpack(">h", font[deltas + 2 * s:deltas + 2 * s + 2])[0]
            ro = struct.unpack(">H", font[ranges + 2 * s:ranges + 2 * s + 2])[0]
            if ro == 0:
                gid = (c + delta) & 0xFFFF
            else:
                at = ranges + 2 * s + ro + 2 * (c - start)
                gid = struct.unpack(">H", font[at:at + 2])[0]
                if gid:
                    gid = (gid + delta) & 0xFFFF
            break
        out.append(gid)
    return out


def shows(codes, gap):
    """One show per code, each followed by an adjustment of `gap` thousandths."""
    return b"".join(b"<%s> Tj [%d] TJ\n" % (c.hex().encode(), gap) for c in codes)


def main():
    out = sys.argv[1]
    font = open(DEJAVU, "rb").read()
    objs = []

    def new(body=None):
        objs.append(body)
        return len(objs)

    catalog = new()
    pages = new()
    ff = new(stream(zlib.compress(font), " /Filter /FlateDecode /Length1 %d" % len(font)))
    desc = new(b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
               b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 %d 0 R >>" % ff)
    text = "AVWay"
    # Simple: WinAnsi codes 65.. with widths unlike the program's, so the PDF widths count.
    widths = {ord(c): 500 + 37 * i for i, c in enumerate(text)}
    first, last = min(widths), max(widths)
    simple = new(b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar %d /LastChar %d "
                 b"/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>"
                 % (first, last, b" ".join(b"%d" % widths.get(c, 0) for c in range(first, last + 1)), desc))
    # Composite: CID = glyph index; W gives each used CID a width of its own, one by a range.
    gids = glyph_ids(font, text)
    w = b" ".join(b"%d [%d]" % (g, 610 + 41 * i) for i, g in enumerate(gids[:-1]))
    w += b" %d %d 444" % (gids[-1], gids[-1])
    cidh = new(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
               b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /CIDToGIDMap /Identity /DW 1000 "
               b"/W [%s] >>" % (desc, w))
    type0h = new(b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                 b"/DescendantFonts [%d 0 R] >>" % cidh)
    # Vertical: W2 for the first glyphs (w1y vx vy), DW2 for the rest.
    w2 = b" ".join(b"%d [%d %d %d]" % (g, -900 - 50 * i, 250 + 20 * i, 800 + 10 * i)
                   for i, g in enumerate(gids[:3]))
    cidv = new(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
               b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /CIDToGIDMap /Identity /DW 700 "
               b"/DW2 [880 -1100] /W2 [%s] >>" % (desc, w2))
    type0v = new(b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
                 b"/DescendantFonts [%d 0 R] >>" % cidv)
    # Type 3: three glyphs of widths 600, 900 and 450 in a 1/2000 font matrix.
    procs = []
    for wd in (600, 900, 450):
        procs.append(new(stream(b"%d 0 0 0 %d 1400 d1 0 0 %d 1400 re f" % (wd, wd, wd))))
    t3 = new(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 900 1400] /FontMatrix [0.0005 0 0 0.0005 0 0] "
             b"/CharProcs << /a %d 0 R /b %d 0 R /c %d 0 R >> /Encoding << /Type /Encoding /Differences "
             b"[97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [600 900 450] /Resources << >> >>" % tuple(procs))

    contents = [
        (b"/F1", b"BT /F1 14 Tf 1.25 0 0 1.25 60 650 Tm 0.75 Tc 90 Tz\n"
         + shows([bytes([ord(c)]) for c in text], -1500) + b"ET"),
        (b"/F0", b"BT /F0 16 Tf 1 0 0 1 50 600 Tm 0.5 Tc 110 Tz\n"
         + shows([g.to_bytes(2, "big") for g in gids], -1500) + b"ET"),
        (b"/F3", b"BT /F3 40 Tf 1 0 0 1 70 500 Tm 1 Tc\n" + shows([b"a", b"b", b"c", b"a"], -1200) + b"ET"),
        (b"/FV", b"BT /FV 18 Tf 1 0 0 1 300 720 Tm 0.5 Tc\n"
         + shows([g.to_bytes(2, "big") for g in gids], 1500) + b"ET"),
    ]
    kids = []
    for name, content in contents:
        c = new(stream(content))
        kids.append(new(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R "
                        b"/F0 %d 0 R /F3 %d 0 R /FV %d 0 R >> >> /Contents %d 0 R >>"
                        % (pages, simple, type0h, t3, type0v, c)))
    objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
    objs[pages - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))

    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, catalog, xref)
    open(out, "wb").write(data)
    print(" ".join(str(g) for g in gids))


if __name__ == "__main__":
    main()
