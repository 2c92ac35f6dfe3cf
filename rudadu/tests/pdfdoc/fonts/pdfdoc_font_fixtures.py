#!/usr/bin/env python3
"""Writes the PDF of the font-wrapper comparisons, one font /F1 per page, each page showing
one string of codes:
  1 Helvetica, not embedded, no descriptor, no Widths, /WinAnsiEncoding
  2 Times-Roman, not embedded, a descriptor with MissingWidth, FirstChar/LastChar/Widths,
    Differences over WinAnsiEncoding, ToUnicode
  3 TrueType embedded (FontFile2), Widths from the program
  4 bare CFF embedded (FontFile3 /Type1C)
  5 OpenType with CFF outlines (FontFile3 /OpenType)
  6 OpenType with TrueType outlines (FontFile3 /OpenType), Subtype TrueType
  7 Type 1 embedded (NimbusSans, FontFile), Differences without BaseEncoding
  8 Type 0, UniJIS-UCS2-H over a non-embedded Adobe-Japan1 CIDFontType0 with DW and W of
    both forms
  9 Type 0, an embedded one-byte CMap over an embedded CIDFontType2 with a CIDToGIDMap
    stream, W, ToUnicode
 10 Type 0, Identity-V over an embedded CIDFontType2 with DW2 and W2, ToUnicode
 11 Type 3, a coloured (d0) and an uncoloured (d1) procedure, Differences, ToUnicode
The programs are made here with fontTools (the Type 1 program is fonts-urw-base35's).
Prints one line per page: "page N CODES ADVANCES", the codes in hexadecimal and the
program's advances of the codes in thousandths of the em, comma-separated, where a
program gives them ("-" elsewhere).

    pdfdoc_font_fixtures.py OUT.pdf
"""

import io
import sys

import pikepdf
from fontTools.afmLib import AFM
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from pikepdf import Array, Dictionary, Name

URW = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular"
GLYPHS = [".notdef", "space", "A", "B", "C"]
ADVANCES = {".notdef": 500, "space": 250, "A": 600, "B": 650, "C": 720}
CMAP = {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C"}


def outline(pen, g):
    if g == "space":
        return
    w = ADVANCES[g]
    pen.moveTo((50, 0))
    pen.lineTo((w - 50, 0))
    pen.lineTo((w - 50, 700))
    pen.lineTo((50, 700))
    pen.closePath()


def build(cff, name):
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap(CMAP)
    if cff:
        strings = {}
        for g in GLYPHS:
            pen = T2CharStringPen(ADVANCES[g], None)
            outline(pen, g)
            strings[g] = pen.getCharString()
        fb.setupCFF(name, {"FullName": name}, strings, {})
    else:
        glyphs = {}
        for g in GLYPHS:
            pen = TTGlyphPen(None)
            outline(pen, g)
            glyphs[g] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (ADVANCES[g], 50) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue(), fb.font


def bare_cff(otf_font):
    out = io.BytesIO()
    otf_font["CFF "].cff.compile(out, otf_font)
    return out.getvalue()


def tounicode_program(pairs, two_bytes):
    space = "<0000> <FFFF>" if two_bytes else "<00> <FF>"
    fmt = "%04X" if two_bytes else "%02X"
    text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    text += "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    text += "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
    text += "1 begincodespacerange %s endcodespacerange\n" % space
    text += "%d beginbfchar\n" % len(pairs)
    for code, uni in pairs:
        text += "<%s> <%04X>\n" % (fmt % code, uni)
    text += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
    return text.encode()


def main(out):
    pdf = pikepdf.new()
    pages = []

    def stream(data, **entries):
        s = pikepdf.Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return pdf.make_indirect(s)

    def descriptor(name, flags=32, **entries):
        d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                       FontBBox=Array([0, -200, 1000, 800]), ItalicAngle=0, Ascent=800, Descent=-200,
                       CapHeight=700, StemV=80)
        for k, v in entries.items():
            d[Name("/" + k)] = v
        return pdf.make_indirect(d)

    ttf, tt_font = build(False, "FxTT")
    otf, otf_font = build(True, "FxCFF")
    cff = bare_cff(otf_font)
    letters = [0x41, 0x42, 0x43, 0x20, 0x41]
    widths = [ADVANCES[CMAP[c]] for c in letters]
    simple_widths = Array([ADVANCES[CMAP.get(c, ".notdef")] if c in CMAP else 0 for c in range(32, 68)])

    def simple_embedded(subtype, name, key, program, **file_entries):
        fd = descriptor(name, **{key: stream(program, **file_entries)})
        return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name("/" + subtype), BaseFont=Name("/" + name),
                                            FirstChar=32, LastChar=67, Widths=simple_widths,
                                            Encoding=Name.WinAnsiEncoding, FontDescriptor=fd))

    # 1: Helvetica without anything.
    pages.append((pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                               Encoding=Name.WinAnsiEncoding)), bytes([0x48, 0x69, 0x20, 0x57]),
                  "afm:" + URW))
    # 2: Times-Roman with widths for 65..68 only; B and A swapped by Differences.
    tu2 = stream(tounicode_program([(0x41, 0x42), (0x42, 0x41), (0x43, 0x43), (0x5A, 0x5A)], False))
    pages.append((pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/Times-Roman"), FirstChar=65, LastChar=68,
        Widths=Array([611, 667, 667, 722]),
        Encoding=Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                            Differences=Array([65, Name.B, Name.A])),
        FontDescriptor=descriptor("Times-Roman", flags=34, MissingWidth=333, FontWeight=400.7,
                                  FontFamily=pikepdf.String("Times"), FontStretch=Name.Normal),
        ToUnicode=tu2)), bytes([0x41, 0x42, 0x5A, 0x43]), None))
    # 3..6: programs made here.
    pages.append((simple_embedded("TrueType", "AAAAAA+FxTT", "FontFile2", ttf, Length1=len(ttf)),
                  bytes(letters), widths))
    pages.append((simple_embedded("Type1", "AAAAAB+FxCFF", "FontFile3", cff, Subtype=Name.Type1C),
                  bytes(letters), widths))
    pages.append((simple_embedded("Type1", "AAAAAC+FxCFF", "FontFile3", otf, Subtype=Name.OpenType),
                  bytes(letters), widths))
    pages.append((simple_embedded("TrueType", "AAAAAD+FxTT", "FontFile3", ttf, Subtype=Name.OpenType),
                  bytes(letters), widths))
    # 7: NimbusSans embedded, code 0x61 drawn as A by Differences over the built-in encoding.
    data = open(URW + ".t1", "rb").read()
    eexec = data.find(b"eexec")
    clear_end = data.find(b"\n", eexec) + 1
    trailer = data.rfind(b"cleartomark")
    zeros = data.rfind(b"0000000000", 0, trailer)
    afm = AFM(URW + ".afm")
    t1_codes = [0x61, 0x42, 0x43, 0x20]
    t1_names = ["A", "B", "C", "space"]
    t1_widths = [afm[n][1] for n in t1_names]
    fd7 = descriptor("NimbusSans-Regular", FontFile=stream(data, Length1=clear_end, Length2=zeros - clear_end,
                                                           Length3=len(data) - zeros))
    w7 = Array([afm["space"][1]] + [0] * (0x42 - 0x21) + [afm["B"][1], afm["C"][1]] + [0] * (0x61 - 0x44)
               + [afm["A"][1]])
    pages.append((pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/NimbusSans-Regular"),
                                               FirstChar=32, LastChar=0x61, Widths=w7,
                                               Encoding=Dictionary(Differences=Array([0x61, Name.A])),
                                               FontDescriptor=fd7)), bytes(t1_codes), t1_widths))
    # 8: UniJIS-UCS2-H; A is CID 34, B 35, a (hiragana) 842.
    japan = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType0, BaseFont=Name("/KozMinPro-Regular"),
        CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Japan1"), Supplement=4),
        FontDescriptor=descriptor("KozMinPro-Regular", flags=4), DW=900, W=Array([34, Array([500, 550]), 842, 843, 950])))
    pages.append((pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0,
                                               BaseFont=Name("/KozMinPro-Regular-UniJIS-UCS2-H"),
                                               Encoding=Name("/UniJIS-UCS2-H"), DescendantFonts=Array([japan]))),
                  bytes.fromhex("00410042304230AB3044"), None))
    # 9: one-byte codes 41..43 to CIDs 1..3; the CIDToGIDMap sends CID n to glyph 5 - n.
    tt_gids = {g: i for i, g in enumerate(GLYPHS)}
    cmap9 = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
             "/CMapName /Fx-OneByte def /CMapType 1 def\n"
             "1 begincodespacerange <00> <FF> endcodespacerange\n"
             "1 begincidrange <41> <43> 1 endcidrange\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end\n").encode()
    gidmap = bytes([0, 0, 0, 4, 0, 3, 0, 2])
    cid_widths = [ADVANCES[GLYPHS[5 - c]] for c in (1, 2, 3)]
    fd9 = descriptor("AAAAAE+FxTT", flags=4, FontFile2=stream(ttf, Length1=len(ttf)))
    cidtt = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/AAAAAE+FxTT"),
        CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"), Supplement=0),
        FontDescriptor=fd9, DW=1000, W=Array([1, 1, cid_widths[0], 2, Array(cid_widths[1:])]), CIDToGIDMap=stream(gidmap)))
    embedded = stream(cmap9, Type=Name.CMap, CMapName=Name("/Fx-OneByte"),
                      CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                               Supplement=0))
    tu9 = stream(tounicode_program([(0x41, 0x43), (0x42, 0x42), (0x43, 0x41)], False))
    pages.append((pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/AAAAAE+FxTT"),
                                               Encoding=embedded, DescendantFonts=Array([cidtt]), ToUnicode=tu9)),
                  bytes([0x41, 0x42, 0x43, 0x41]), cid_widths + cid_widths[:1]))
    # 10: Identity-V, CIDs are glyphs (A=2, B=3, C=4).
    fd10 = descriptor("AAAAAF+FxTT", flags=4, FontFile2=stream(ttf, Length1=len(ttf)))
    vert = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/AAAAAF+FxTT"),
        CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"), Supplement=0),
        FontDescriptor=fd10, W=Array([2, Array([ADVANCES["A"], ADVANCES["B"], ADVANCES["C"]])]),
        DW2=Array([900, -1100]), W2=Array([3, Array([-800, 325, 880]), 4, 4, -1200, 360, 870]),
        CIDToGIDMap=Name.Identity))
    tu10 = stream(tounicode_program([(2, 0x41), (3, 0x42), (4, 0x43)], True))
    pages.append((pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/AAAAAF+FxTT"),
                                               Encoding=Name("/Identity-V"), DescendantFonts=Array([vert]),
                                               ToUnicode=tu10)),
                  bytes.fromhex("000200030004"), None))
    # 11: Type 3.
    square = stream(b"600 0 d0 1 0 0 rg 50 0 500 700 re f")
    tri = stream(b"700 0 50 0 650 700 d1 50 0 m 650 0 l 350 700 l f")
    tu11 = stream(tounicode_program([(0x41, 0x41), (0x42, 0x42)], False))
    pages.append((pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 700]),
        FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), CharProcs=Dictionary(square=square, tri=tri),
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.square, Name.tri])),
        FirstChar=65, LastChar=66, Widths=Array([600, 700]), Resources=Dictionary(), ToUnicode=tu11)),
        bytes([0x41, 0x42, 0x41]), None))

    lines = []
    for font, codes, advances in pages:
        if isinstance(advances, str):
            afm1 = AFM(advances[4:] + ".afm")
            names = {0x48: "H", 0x69: "i", 0x20: "space", 0x57: "W"}
            advances = [afm1[names[c]][1] for c in codes]
        content = ("BT /F1 20 Tf 72 600 Td <%s> Tj ET" % codes.hex()).encode()
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                       Resources=Dictionary(Font=Dictionary(F1=font)),
                                       Contents=stream(content)))
        pdf.pages.append(page)
        lines.append("page %d %s %s" % (len(lines) + 1, codes.hex(),
                                        ",".join(str(a) for a in advances) if advances else "-"))
    pdf.save(out, compress_streams=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1])
