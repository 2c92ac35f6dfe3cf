#!/usr/bin/env python3
"""Writes the fixtures of the font benchmarks (bench/rudadu/font/pdffont_bench.cpp):

    pdffont_bench_fixtures.py many OUT.pdf N
        N simple fonts (Differences, Widths, a small ToUnicode map each), 100 to a page;
    pdffont_bench_fixtures.py cmap OUT.pdf OUT.cmap N
        a ToUnicode CMap of N two-byte entries (bfchar blocks of 100, keys in a shuffled
        order, one unit each) and a one-page PDF whose Identity-H Type 0 font uses it and
        shows 2,000 of its codes;
    pdffont_bench_fixtures.py embedded OUT.pdf N DISTINCT
        N simple fonts with embedded programs, 100 to a page: TrueType (FontFile2) and
        bare CFF (FontFile3 /Type1C) by turns, DISTINCT programs of each kind (made here
        with fontTools), each font with a stream of its own holding one of them.
"""

import random
import sys
import zlib


def stream(data, compress=True):
    if compress:
        data = zlib.compress(data)
        return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def write_pdf(path, objects):
    parts = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    size = len(parts[0])
    offsets = {}
    for n in sorted(objects):
        offsets[n] = size
        part = b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
        parts.append(part)
        size += len(part)
    count = max(objects) + 1
    xref = [b"xref\n0 %d\n0000000000 65535 f \n" % count]
    for n in range(1, count):
        xref.append(b"%010d 00000 n \n" % offsets[n])
    xref.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, size))
    with open(path, "wb") as f:
        f.write(b"".join(parts + xref))


def many(path, count):
    objects = {}
    n = 3
    pages = []
    widths = " ".join(str(500 + (i * 7) % 300) for i in range(32, 127)).encode()
    fonts_on_page = []
    for i in range(count):
        cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                b"2 beginbfchar <41> <%04X> <42> <0066006C> endbfchar\n"
                b"1 beginbfrange <61> <7A> <%04X> endbfrange\n"
                b"endcmap CMapName currentdict /CMap defineresource pop end end\n" % (0x391 + i % 20, 0x430 + i % 7))
        objects[n] = stream(cmap)
        objects[n + 1] = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Font%05d /FirstChar 32 /LastChar 126 "
                          b"/Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                          b"/Differences [65 /Alpha /fl 97 /a%d /b] >> /ToUnicode %d 0 R >>"
                          % (i, widths, i % 50, n))
        fonts_on_page.append(n + 1)
        n += 2
        if len(fonts_on_page) == 100 or i == count - 1:
            content = n
            objects[content] = stream(b"")
            resources = b" ".join(b"/F%d %d 0 R" % (k, f) for k, f in enumerate(fonts_on_page))
            objects[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                              b"/Resources << /Font << %s >> >> >>" % (content, resources))
            pages.append(n + 1)
            n += 2
            fonts_on_page = []
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(pages), b" ".join(b"%d 0 R" % p for p in pages))
    write_pdf(path, objects)


def cmap(path, cmap_path, count):
    rng = random.Random(count)
    keys = list(range(1, count + 1)) if count < 65536 else list(range(0, 65535))
    keys = keys[:count]
    rng.shuffle(keys)
    lines = [b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
             b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             b"/CMapName /Bench-UCS def /CMapType 2 def",
             b"1 begincodespacerange <0000> <FFFF> endcodespacerange"]
    for start in range(0, len(keys), 100):
        block = keys[start:start + 100]
        lines.append(b"%d beginbfchar" % len(block))
        for k in block:
            lines.append(b"<%04X> <%04X>" % (k, 0x4E00 + k % 20000))
        lines.append(b"endbfchar")
    lines.append(b"endcmap CMapName currentdict /CMap defineresource pop end end")
    data = b"\n".join(lines) + b"\n"
    open(cmap_path, "wb").write(data)
    shown = b"".join(b"<%04X> Tj " % k for k in keys[:2000])
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(b"BT /F1 1 Tf 10 700 Td " + shown + b"ET"),
        5: b"<< /Type /Font /Subtype /Type0 /BaseFont /Bench /Encoding /Identity-H /DescendantFonts [6 0 R] "
           b"/ToUnicode 7 0 R >>",
        6: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bench /CIDSystemInfo << /Registry (Adobe) "
           b"/Ordering (Identity) /Supplement 0 >> /DW 500 /FontDescriptor 8 0 R >>",
        7: stream(data),
        8: b"<< /Type /FontDescriptor /FontName /Bench /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
           b"/Ascent 900 /Descent -100 /CapHeight 700 /StemV 80 >>",
    }
    write_pdf(path, objects)


def programs(distinct):
    """DISTINCT TrueType and DISTINCT bare CFF programs of 27 glyphs, told apart by their
    names and by the width of one bar."""
    import io
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import TTFont

    names = [".notdef"] + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    cmap = {ord(g): g for g in names[1:]}

    def draw(pen, k, i):
        w = 100 + (k * 37 + i * 11) % 300
        pen.moveTo((50, 0))
        pen.lineTo((50 + w, 0))
        pen.lineTo((50 + w, 700))
        pen.lineTo((50, 700))
        pen.closePath()

    def finish(fb, k):
        fb.setupHorizontalMetrics({g: (500 + i * 3, 50) for i, g in enumerate(names)})
        fb.setupHorizontalHeader(ascent=800, descent=-200)
        fb.setupNameTable({"familyName": "Bench%d" % k, "styleName": "Regular"})
        fb.setupOS2()
        fb.setupPost()
        out = io.BytesIO()
        fb.save(out)
        return out.getvalue()

    ttfs, cffs = [], []
    for k in range(distinct):
        fb = FontBuilder(1000, isTTF=True)
        fb.setupGlyphOrder(names)
        fb.setupCharacterMap(cmap)
        glyphs = {}
        for i, g in enumerate(names):
            pen = TTGlyphPen(None)
            draw(pen, k, i)
            glyphs[g] = pen.glyph()
        fb.setupGlyf(glyphs)
        ttfs.append(finish(fb, k))
        fb = FontBuilder(1000, isTTF=False)
        fb.setupGlyphOrder(names)
        fb.setupCharacterMap(cmap)
        strings = {}
        for i, g in enumerate(names):
            pen = T2CharStringPen(500 + i * 3, None)
            draw(pen, k, i)
            strings[g] = pen.getCharString()
        fb.setupCFF("BenchCFF%d" % k, {"FullName": "BenchCFF%d" % k}, strings, {})
        cffs.append(TTFont(io.BytesIO(finish(fb, k))).getTableData("CFF "))
    return ttfs, cffs


def embedded(path, count, distinct):
    ttfs, cffs = programs(distinct)
    objects = {}
    n = 3
    pages = []
    widths = " ".join(str(500 + (c - 65) * 3) for c in range(65, 91)).encode()
    fonts_on_page = []
    for i in range(count):
        k = (i // 2) % distinct
        truetype = i % 2 == 0
        program = ttfs[k] if truetype else cffs[k]
        name = b"Bench%d" % k if truetype else b"BenchCFF%d" % k
        objects[n] = stream(program)
        if not truetype:
            objects[n] = objects[n].replace(b"<< /Length", b"<< /Subtype /Type1C /Length", 1)
        objects[n + 1] = (b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 -200 1000 800] "
                          b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s %d 0 R >>"
                          % (name, b"FontFile2" if truetype else b"FontFile3", n))
        objects[n + 2] = (b"<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar 65 /LastChar 90 /Widths [%s] "
                          b"/Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>"
                          % (b"TrueType" if truetype else b"Type1", name, widths, n + 1))
        fonts_on_page.append(n + 2)
        n += 3
        if len(fonts_on_page) == 100 or i == count - 1:
            content = n
            objects[content] = stream(b"")
            resources = b" ".join(b"/F%d %d 0 R" % (j, f) for j, f in enumerate(fonts_on_page))
            objects[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                              b"/Resources << /Font << %s >> >> >>" % (content, resources))
            pages.append(n + 1)
            n += 2
            fonts_on_page = []
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(pages), b" ".join(b"%d 0 R" % p for p in pages))
    write_pdf(path, objects)


if __name__ == "__main__":
    if sys.argv[1] == "many":
        many(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "embedded":
        embedded(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        cmap(sys.argv[2], sys.argv[3], int(sys.argv[4]))
