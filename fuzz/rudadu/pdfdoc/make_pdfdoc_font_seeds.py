#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_font_fuzz into corpus/pdfdoc_font_fuzz/: an options
byte (bits 0-2 the dictionary entries of stream object 7: none, Length1, Type1C, OpenType,
a CMap, a vertical CMap over UniJIS-UCS2-V, UseCMap to itself, CIDFontType0C; bit 3 PDF
1.3; bit 4 the parent knockout flag; bit 5 another fill alpha for the second request;
bit 6 Finalize), then the font dictionary (object 4), a second dictionary (object 5), the
descriptor (object 6) and the stream data (object 7), each after a two-byte
little-endian length, and the codes. Every font kind (standard, Type 1, TrueType, CFF,
OpenType, Type 0 with predefined and embedded CMaps, CIDFontType0 and 2 with W, W2, DW2
and CIDToGIDMap streams, Type 3 with CharProcs), Widths with MissingWidth, Differences,
ToUnicode streams and names, and broken values: backward and negative W ranges, short
arrays, singular matrices, huge numbers. The small programs are made with fontTools when
it is installed. Run from this folder; the seeds are committed."""
import io
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_font_fuzz")

CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def /CMapName /Fuzz def "
        b"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <41> <5A> 34 endcidrange "
        b"endcmap CMapName currentdict /CMap defineresource pop end end")
TOUNICODE = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
             b"1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0002> <0041> <0003> <0042> "
             b"endbfchar 1 beginbfrange <0010> <0012> <0061> endbfrange endcmap end end")
SYSINFO = b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
JAPAN = b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>"
DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /Fx /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
              b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /MissingWidth 250 /FontWeight 700.9 "
              b"/FontFamily (Fx) /FontStretch /Condensed")


def seed(options, font, second=b"", descriptor=b"", stream=b"", codes=b"ABC"):
    out = bytes([options])
    for part in (font, second, descriptor, stream):
        out += struct.pack("<H", len(part)) + part
    return out + codes


def programs():
    try:
        from fontTools.fontBuilder import FontBuilder
        from fontTools.pens.t2CharStringPen import T2CharStringPen
        from fontTools.pens.ttGlyphPen import TTGlyphPen
    except ImportError:
        return None, None
    glyphs = [".notdef", "A", "B"]

    def square(pen):
        pen.moveTo((50, 0))
        pen.lineTo((550, 0))
        pen.lineTo((550, 700))
        pen.closePath()

    def finish(fb):
        fb.setupHorizontalMetrics({g: (600, 50) for g in glyphs})
        fb.setupHorizontalHeader(ascent=800, descent=-200)
        fb.setupNameTable({"familyName": "Fz", "styleName": "Regular"})
        fb.setupOS2()
        fb.setupPost()
        out = io.BytesIO()
        fb.save(out)
        return out.getvalue()

    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    tt = {}
    for g in glyphs:
        pen = TTGlyphPen(None)
        square(pen)
        tt[g] = pen.glyph()
    fb.setupGlyf(tt)
    ttf = finish(fb)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    cs = {}
    for g in glyphs:
        pen = T2CharStringPen(600, None)
        square(pen)
        cs[g] = pen.getCharString()
    fb.setupCFF("Fz", {"FullName": "Fz"}, cs, {})
    otf = finish(fb)
    return ttf, otf


def main():
    os.makedirs(OUT, exist_ok=True)
    ttf, otf = programs()
    seeds = {
        "helvetica": seed(0, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
        "unknown-standard": seed(0, b"<< /Type /Font /Subtype /Type1 /BaseFont /Nope >>"),
        "widths-missing": seed(0, b"<< /Type /Font /Subtype /Type1 /BaseFont /Fx /FirstChar 65 /LastChar 67 "
                                  b"/Widths [500 250 NaN] /FontDescriptor 6 0 R /ToUnicode 7 0 R "
                                  b"/Encoding 5 0 R >>",
                               b"<< /Type /Encoding /BaseEncoding /MacRomanEncoding /Differences [65 /Alpha /B] >>",
                               DESCRIPTOR + b" >>", TOUNICODE),
        "differences-nobase": seed(0, b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding "
                                      b"<< /Differences [32 /space 65 /Alpha] >> /ToUnicode /Identity-H >>"),
        "type0-unijis": seed(0, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /UniJIS-UCS2-H "
                                b"/DescendantFonts [5 0 R] >>",
                             b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /K " + JAPAN +
                             b" /DW 900 /W [34 [500 550] 842 843 950 20 10 1 -5 3 7] /DW2 [900 -1000] >>",
                             b"<< /Type /FontDescriptor /FontName /K /Flags 4 /FontBBox [0 0 1 1] >>", b"",
                             b"\x00\x41\x30\x42"),
        "type0-embedded-cmap": seed(4, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding 7 0 R "
                                       b"/DescendantFonts [5 0 R] >>",
                                    b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /K " + JAPAN + b" >>",
                                    b"", CMAP, b"ABZ"),
        "type0-vertical-cmap": seed(5, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding 7 0 R "
                                       b"/DescendantFonts [5 0 R] >>",
                                    b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /K " + JAPAN +
                                    b" /W2 [1 [-1000 500 880 -1000 500 880 7] 10 5 -1 2 3 20 30 -900 400 800] >>",
                                    b"", CMAP, b"AB"),
        "type0-cmap-self": seed(6, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding 7 0 R "
                                   b"/DescendantFonts [5 0 R] /ToUnicode 7 0 R >>",
                                b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /K " + SYSINFO + b" >>",
                                b"", CMAP),
        "type0-gidmap": seed(0, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /Identity-V "
                                b"/DescendantFonts [5 0 R] /ToUnicode 7 0 R >>",
                             b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /K " + SYSINFO +
                             b" /CIDToGIDMap 7 0 R /DW2 [800] /W [1 [600 650] 3 3 700] /FontDescriptor 6 0 R >>",
                             DESCRIPTOR + b" >>", bytes([0, 0, 0, 2, 0, 1, 0, 2, 0]), b"\x00\x01\x00\x02\x00"),
        "type0-no-descendant": seed(0, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /Identity-H >>"),
        "cidfont-alone": seed(0, b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /K " + SYSINFO + b" >>"),
        "type3": seed(0, b"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 700] "
                         b"/CharProcs << /a 7 0 R /b 7 0 R >> /Encoding << /Differences [65 /a /b] >> "
                         b"/FirstChar 65 /LastChar 66 /Widths [600 700] /Resources << >> /ToUnicode 7 0 R >>",
                      b"", b"", b"600 0 d0 0 0 500 700 re f"),
        "type3-singular": seed(16 | 32, b"<< /Type /Font /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] "
                                         b"/FontBBox [0 0 0 0] /Encoding 5 0 R /FontDescriptor 6 0 R >>",
                               b"<< /Differences [0 /a] >>", b"<< /Type /FontDescriptor /Flags 4 >>", b""),
        "type3-bare": seed(64, b"<< /Type /Font /Subtype /Type3 /FontMatrix [1e300 0 0 1e300 1 2] "
                               b"/FontBBox [NaN 1 2] /CharProcs 5 0 R >>", b"<< /x 1 /y [1 2] >>"),
        "huge": seed(0, b"<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /Identity-H /DescendantFonts "
                        b"[5 0 R] >>",
                     b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /K " + SYSINFO +
                     b" /W [0 2147483647 5 2147483600 [1] -2147483648 0 1] /W2 [0 2147483647 1 2 3] >>"),
    }
    if ttf:
        seeds["truetype"] = seed(1, b"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Fz /FirstChar 65 "
                                    b"/LastChar 66 /Widths [600 600] /FontDescriptor 6 0 R /Encoding "
                                    b"/WinAnsiEncoding >>",
                                 b"", DESCRIPTOR + b" /FontFile2 7 0 R >>", ttf)
        seeds["opentype-tt"] = seed(3, b"<< /Type /Font /Subtype /TrueType /BaseFont /Fz /FontDescriptor 6 0 R >>",
                                    b"", DESCRIPTOR + b" /FontFile3 7 0 R >>", ttf)
        seeds["cid-truetype"] = seed(1, b"<< /Type /Font /Subtype /Type0 /BaseFont /Fz /Encoding /Identity-H "
                                        b"/DescendantFonts [5 0 R] >>",
                                     b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Fz " + SYSINFO +
                                     b" /FontDescriptor 6 0 R /W [1 [600 600]] >>",
                                     DESCRIPTOR + b" /FontFile2 7 0 R >>", ttf, b"\x00\x01\x00\x02")
    if otf:
        seeds["opentype-cff"] = seed(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Fz /FontDescriptor 6 0 R >>",
                                     b"", DESCRIPTOR + b" /FontFile3 7 0 R >>", otf)
        seeds["cid-opentype"] = seed(3, b"<< /Type /Font /Subtype /Type0 /BaseFont /Fz /Encoding /Identity-H "
                                        b"/DescendantFonts [5 0 R] >>",
                                     b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Fz " + SYSINFO +
                                     b" /FontDescriptor 6 0 R >>",
                                     DESCRIPTOR + b" /FontFile3 7 0 R >>", otf, b"\x00\x01")
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
