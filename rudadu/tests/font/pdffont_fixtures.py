#!/usr/bin/env python3
"""Writes a PDF of one font per page for the font-object tests: standard-14 fonts with and
without Widths, FirstChar, LastChar and MissingWidth, Differences with unknown names,
ToUnicode maps with arrays, ligatures, surrogates and mismatched code lengths, direct
and indirect font dictionaries, and an embedded, subset-tagged TrueType program
(fonts-liberation2) and Type 1 program (fonts-urw-base35) under their usual keys. Each
code is shown alone, far from the others, so that text extractors give one word per
code.

    pdffont_fixtures.py OUT.pdf [CMAP]
(CMAP: a file whose ToUnicode CMap replaces the built-in one) prints one line per page: "page N CODE..." (codes in hexadecimal).
"""

import os
import sys
import zlib

SIZE = 10
LETTERS = list(range(0x41, 0x5B))

TOUNICODE = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CMapName /Test-UCS def
/CMapType 2 def
1 begincodespacerange
<00> <FF>
endcodespacerange
5 beginbfchar
<41> <0391>
<42> <D835DC00>
<49> <00660066>
<4A> <0066006C>
<0005> <005A>
endbfchar
2 beginbfrange
<43> <45> [<0061> <00620063> <0064>]
<46> <48> <0078>
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""

LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
URW = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"


def stream(data, extra=""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"


def truetype_widths(path, codes):
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        return None
    font = TTFont(path)
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    hmtx = font["hmtx"]
    return [round(hmtx[cmap.get(c, ".notdef")][0] * scale) if c in cmap else 0 for c in codes]


def type1_segments(path):
    data = open(path, "rb").read()
    if data[:1] == b"\x80":
        return None
    eexec = data.find(b"eexec")
    clear_end = data.find(b"\n", eexec) + 1
    trailer = data.rfind(b"cleartomark")
    zeros = data.rfind(b"0000000000", 0, trailer)
    return data, clear_end, zeros - clear_end, len(data) - zeros


def main():
    out = sys.argv[1]
    tounicode = open(sys.argv[2], "rb").read() if len(sys.argv) > 2 else TOUNICODE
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

    cases = []
    cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", LETTERS))
    cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", LETTERS))
    fd = new(b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
             b"/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /MissingWidth 333 >>")
    cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 70 "
                  "/Widths [500 510 520 530 540 550] /FontDescriptor %d 0 R >>" % fd, list(range(0x41, 0x4C))))
    cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 66 "
                  "/Widths [250 260] >>", list(range(0x41, 0x46))))
    cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding << /Type /Encoding "
                  "/BaseEncoding /WinAnsiEncoding /Differences [65 /B /C 70 /eacute /udieresis] >> >>",
                  list(range(0x41, 0x48))))
    tu = new(stream(tounicode))
    cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                  "/ToUnicode %d 0 R >>" % tu, [0x05] + list(range(0x41, 0x4B)) + [0x50]))
    cases.append(("DIRECT<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /MacRomanEncoding >>",
                  LETTERS[:8]))

    if os.path.exists(LIBERATION):
        data = open(LIBERATION, "rb").read()
        codes = list(range(0x41, 0x5B))
        widths = truetype_widths(LIBERATION, list(range(32, 127)))
        if widths is not None:
            ff = new(stream(zlib.compress(data), " /Filter /FlateDecode /Length1 %d" % len(data)))
            fd2 = new(b"<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 "
                      b"/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                      b"/StemV 80 /FontFile2 %d 0 R >>" % ff)
            cases.append(("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 32 "
                          "/LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>"
                          % (" ".join(str(w) for w in widths), fd2), codes))
    if os.path.exists(URW):
        segments = type1_segments(URW)
        if segments:
            data, l1, l2, l3 = segments
            ff = new(stream(data, " /Length1 %d /Length2 %d /Length3 %d" % (l1, l2, l3)))
            fd3 = new(b"<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 "
                      b"/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                      b"/StemV 80 /FontFile %d 0 R >>" % ff)
            cases.append(("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor %d 0 R >>"
                          % fd3, LETTERS))

    for index, (font, codes) in enumerate(cases):
        if font.startswith("DIRECT"):
            font_ref = font[len("DIRECT"):]
        else:
            font_ref = "%d 0 R" % new(font.encode())
        ops = []
        for i, code in enumerate(codes):
            x = 40 + (i % 8) * 70
            y = 760 - (i // 8) * 30
            ops.append("BT /F1 %d Tf 1 0 0 1 %d %d Tm <%02X> Tj ET" % (SIZE, x, y, code))
        content = new(stream("\n".join(ops).encode("ascii")))
        page = new(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                    "/Resources << /Font << /F1 %s >> >> >>" % (content, font_ref)).encode())
        pages.append(page)
        lines.append("page %d %s" % (index + 1, " ".join("%02X" % c for c in codes)))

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
    print("\n".join(lines))


if __name__ == "__main__":
    main()
