#!/usr/bin/env python3
"""Writes a PDF of one composite font per page for the CID-font tests: non-embedded CID
fonts of the four Adobe collections shown in 90ms-RKSJ-H and -V, UniJIS-UCS2-H,
GBK-EUC-H, ETen-B5-H, KSCms-UHC-H and Identity-H; embedded CMaps with usecmap, notdef and
overlapping ranges, and CIDs near 0xFFFF; W, W2, DW and DW2 of the width and vertical
cases; and, when fonts-noto-cjk is installed, a Noto CJK face embedded as an OpenType
program. Each code is shown alone, far from the others, so that text extractors give one
word per code.

    pdffont_cid_fixtures.py OUT.pdf
prints one line per page: "page N WMODE CODE..." (codes in hexadecimal, one or two bytes),
and for the page of the TrueType program "glyphs N GID:NAME..." (the glyph names of the
glyphs its CIDToGIDMap selects).
"""

import os
import sys
import zlib

SIZE = 10
NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"


def stream(data, extra=""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"


def encoded(text, codec):
    """The codes of each character of the text in a legacy CJK encoding."""
    return [c.encode(codec) for c in text]


def ucs2(text):
    return [ord(c).to_bytes(2, "big") for c in text]


SYSINFO = "<< /Registry (Adobe) /Ordering (%s) /Supplement %d >>"

EMBEDDED_CMAP = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def
/CMapName /Test-Embedded-H def
/CMapType 1 def
/UniJIS-UCS2-H usecmap
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
2 begincidrange
<E000> <E0FF> 1000
<E010> <E01F> 843
endcidrange
1 begincidchar
<E015> 1200
endcidchar
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""

# CIDs near 0xFFFF: those past it go to CID 0, the notdef; the others keep their CIDs.
HIGH_CMAP = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def
/CMapName /Test-High def
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
2 begincidrange
<0000> <00FF> 0
<0100> <01FF> 65500
endcidrange
1 beginnotdefrange
<0200> <02FF> 3
endnotdefrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""


def main():
    out = sys.argv[1]
    objects = {}
    pages = []
    lines = []
    number = [3]

    def new(body=None):
        n = number[0]
        number[0] += 1
        if body is not None:
            objects[n] = body
        return n

    # (ordering, supplement, encoding object, CIDFont extras, codes, wmode, base font)
    cases = []
    w_cases = " /DW 1000 /W [1 [500 600] 5 10 700 10 20 500 12 14 600 231 [250 260 270]]"
    v_cases = " /DW2 [900 -1100] /W2 [264 [-500 300 800 -600 310 810] 633 700 -900 400 700]"
    cases.append(("Japan1", 6, "/90ms-RKSJ-H", w_cases, encoded("AB\u3042\u4e9c\u3001", "cp932"), 0, "MS-Mincho"))
    cases.append(("Japan1", 6, "/90ms-RKSJ-V", w_cases + v_cases, encoded("AB\u3042\u4e9c\u3001", "cp932"), 1,
                  "MS-Mincho"))
    cases.append(("Japan1", 6, "/UniJIS-UCS2-H", "", ucs2("A\u3042\u4e9c\u65e5\u672c"), 0, "KozMinPr6N-Regular"))
    cases.append(("GB1", 5, "/GBK-EUC-H", " /DW 900", encoded("A\u4e2d\u56fd\u6c49", "gbk"), 0, "STSong-Light"))
    cases.append(("CNS1", 7, "/ETen-B5-H", "", encoded("A\u4e2d\u570b\u5b57", "cp950"), 0, "MingLiU"))
    cases.append(("Korea1", 2, "/KSCms-UHC-H", "", encoded("A\ud55c\uad6d\uc5b4", "cp949"), 0, "Batang"))
    cases.append(("Japan1", 6, "/Identity-H", w_cases, [c.to_bytes(2, "big") for c in (34, 843, 1200, 7887)], 0,
                  "KozGoPr6N-Regular"))
    cmap = new(stream(EMBEDDED_CMAP))
    cases.append(("Japan1", 6, "%d 0 R" % cmap, "",
                  [b"\x00\x41", b"\x30\x42", b"\xe0\x00", b"\xe0\x12", b"\xe0\x15", b"\xe0\x20"], 0,
                  "KozMinPr6N-Regular"))
    high = new(stream(HIGH_CMAP))
    cases.append(("Identity", 0, "%d 0 R" % high, " /DW 500 /W [65500 [610] 65535 [620]]",
                  [b"\x00\x05", b"\x01\x00", b"\x01\x23", b"\x01\x24", b"\x02\x10"], 0, "Test-High"))

    embedded = None
    if os.path.exists(NOTO):
        try:
            from fontTools.ttLib import TTCollection
            import io
            face = TTCollection(NOTO).fonts[0]
            buffer = io.BytesIO()
            face.save(buffer)
            data = buffer.getvalue()
            ff = new(stream(zlib.compress(data), " /Filter /FlateDecode /Subtype /OpenType"))
            embedded = ff
        except Exception:  # fontTools missing or the face unreadable: no embedded case
            embedded = None
    if embedded:
        cases.append(("Japan1", 6, "/UniJIS-UCS2-H", " /DW 1000 /W [34 [600]]", ucs2("A\u3042\u4e9c"), 0,
                      "EMBED"))

    # A TrueType program behind a CIDToGIDMap stream: CID i shows glyph GIDS[i].
    glyph_line = None
    if os.path.exists(LIBERATION):
        try:
            from fontTools.ttLib import TTFont
            tt = TTFont(LIBERATION)
            order = tt.getGlyphOrder()
            cmap = tt.getBestCmap()
            gids = [0] + [order.index(cmap[ord(c)]) for c in "ZAYBXC"]
            data = open(LIBERATION, "rb").read()
            ff2 = new(stream(zlib.compress(data), " /Filter /FlateDecode /Length1 %d" % len(data)))
            gidmap = new(stream(b"".join(g.to_bytes(2, "big") for g in gids)))
            fd2 = new(("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
                       "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>"
                       % ff2).encode())
            cases.append(("Identity", 0, "/Identity-H", " /CIDToGIDMap %d 0 R /DW 600" % gidmap,
                          [i.to_bytes(2, "big") for i in range(1, len(gids))], 0, "TT%d" % fd2))
            glyph_line = "glyphs %d %s" % (len(cases), " ".join("%d:%s" % (g, order[g]) for g in gids))
        except Exception:  # fontTools missing: no TrueType case
            glyph_line = None

    for index, (ordering, supplement, encoding, extra, codes, wmode, base) in enumerate(cases):
        subtype = "CIDFontType0"
        if base.startswith("TT"):
            fd = int(base[2:])
            base = "LiberationSans"
            subtype = "CIDFontType2"
        elif base == "EMBED":
            fd = new(("<< /Type /FontDescriptor /FontName /NotoSansCJKjp-Regular /Flags 4 "
                      "/FontBBox [-1000 -1000 2000 2000] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 "
                      "/StemV 80 /FontFile3 %d 0 R >>" % embedded).encode())
            base = "NotoSansCJKjp-Regular"
        else:
            fd = new(("<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [0 -120 1000 880] "
                      "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>" % base).encode())
        descendant = new(("<< /Type /Font /Subtype /%s /BaseFont /%s /CIDSystemInfo %s "
                          "/FontDescriptor %d 0 R%s >>" % (subtype, base, SYSINFO % (ordering, supplement), fd,
                                                           extra)).encode())
        font = new(("<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding %s /DescendantFonts [%d 0 R] >>"
                    % (base, encoding, descendant)).encode())
        ops = []
        for i, code in enumerate(codes):
            if wmode:
                x = 60 + i * 60
                y = 700
            else:
                x = 40 + (i % 6) * 90
                y = 760 - (i // 6) * 40
            ops.append("BT /F1 %d Tf 1 0 0 1 %d %d Tm <%s> Tj ET" % (SIZE, x, y, code.hex().upper()))
        content = new(stream("\n".join(ops).encode("ascii")))
        page = new(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                    "/Resources << /Font << /F1 %d 0 R >> >> >>" % (content, font)).encode())
        pages.append(page)
        lines.append("page %d %d %s" % (index + 1, wmode, " ".join(c.hex().upper() for c in codes)))

    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = ("<< /Type /Pages /Count %d /Kids [%s] >>" % (len(pages), " ".join("%d 0 R" % p for p in pages))).encode()
    body = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(body)
        body += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(body)
    count = max(objects) + 1
    body += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        body += b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 65535 f \n"
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    open(out, "wb").write(body)
    if glyph_line:
        lines.append(glyph_line)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
