#!/usr/bin/python3
"""Fixtures of the font encoding, glyph-map and new-font tests.

pdfconvfonts_encoding_fixtures.py FOLDER
    symbol.pdf    symbolic TrueType fonts named Symbol over a DejaVu Sans subset: F1 with
                  Differences [32 /space 65 /alpha /beta], F2 with [32 /alpha 65 /beta]
    simple1.pdf   non-symbolic TrueType fonts over the subset, F1 with Differences
                  [1 /A /B] (names of WinAnsiEncoding), F2 with [1 /A /fi] (fi is
                  MacRoman's only); F3 a Type 1 font with StandardEncoding, not embedded
    cidjp.pdf     non-embedded CID fonts with 90ms-RKSJ-H: F1 showing three codes, F2 with
                  "(", ")" and "\\" in its CIDSystemInfo's Registry and Ordering; F3 a CID
                  font with GBK-EUC-H showing two codes
    cjk.pdf       a non-embedded CID font named NotoSansCJKjp-Regular with 90ms-RKSJ-H
                  (Japan1) showing "A", hiragana a and the kanji of 0x889F
    cidcff.pdf    a CIDFontType0 font over a CFF program cut from Noto Sans CJK (without VORG,
                  FontFile3 /OpenType) with a CIDToGIDMap stream giving CIDs 1 and 2 one
                  glyph; it shows CIDs 1, 2 and 3
    type1.pdf     embedded Type 1 fonts over URW's Nimbus Sans with Differences naming code
                  66 .notdef: F1 shows "AB" (B through that code), F2 shows "A"
    type1files.pdf  two symbolic Type 1 fonts over URW's Standard Symbols, Differences
                  [65 /.notdef /alpha] and widths 500 and 600: F1 shows "AB", F2 "A"; each
                  has a descriptor and a font file of its own (equal data), one encoding
                  object serves both
    type1encodings.pdf  the same fonts on one descriptor and font file, each with an
                  encoding object of its own (equal content)
    type1names.pdf  two symbolic Type 1 fonts over URW's Standard Symbols on one descriptor
                  and font file, widths of the glyphs named: F1 with Differences
                  [65 /alpha /beta] shows "AB", F2 with [65 /gamma 67 /alpha] shows "AC"
                  (code 65 another glyph, alpha at another code)
    type1names-swapped.pdf  the same with the fonts' names swapped (the F2 above first)
    code0.pdf     CIDFontType2 fonts over the subset (Identity-H, CIDToGIDMap Identity):
                  F1 shows CID 0 with ToUnicode "A", F2 shows CID 0 without Unicode, F3
                  shows CIDs 1, 2 and 3 with Unicode for 1 and 2 only; F4 and F5
                  simple TrueType fonts over one program (F4 symbolic, F5 not); F6 a
                  simple TrueType font showing code 200 named vorlexunknown (no Unicode)
    otf.pdf       for the OpenType conversions: F2 a non-embedded CIDFontType0 font named
                  NotoSansCJKjp-Regular (90ms-RKSJ-H); F3 a simple TrueType font over a
                  DejaVu Sans subset of A, B and C (the program also as dejavu-abc.ttf);
                  F4 and F5 simple TrueType fonts sharing one program
    cidotf.pdf    a CIDFontType0 font (Identity-H) over a CFF program cut from Noto Sans CJK
                  with its VORG table, FontFile3 /OpenType (the program also as
                  noto-cut.otf), showing three of its seven glyphs
    ttglyphs.pdf  simple TrueType fonts over a DejaVu Sans subset of A and B, WinAnsi
                  with Differences: F1 (non-symbolic, full-embedding mark clear) shows
                  "A" and codes 1 and 2 named .notdef, 1 with ToUnicode "Q" and 2 without;
                  F2 (symbolic, built-in codes) shows code 0 with ToUnicode "Z", "A" and
                  code 3 (no glyph) with ToUnicode "Y" and code 4 (no glyph) without;
                  F3 (non-symbolic) shows "A", code 1 named .notdef without Unicode and
                  code 2 named Q, a glyph the subset lacks; F4 (non-symbolic, WinAnsi)
                  shows code 0 (no name) with ToUnicode "K" and "A"
    widths.pdf    a TrueType font over the subset whose Widths differ from the program's
                  advance widths for B (by 0.4: no correction) and C (by 100)

pdfconvfonts_encoding_fixtures.py cmapdoc CMAPFILE HEXCODES OUT
    a page showing the codes through a Type 0 font whose Encoding is the CMap stream of
    CMAPFILE over DejaVu Sans with CIDToGIDMap Identity (a CID draws glyph CID)
"""
import io
import os
import re
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from fontTools.ttLib import TTFont
from fontTools import subset

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def subset_of(path, unicodes):
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    font = TTFont(path)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=unicodes)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def page_with(pdf, fonts, content):
    for key, font in fonts.items():
        font.Name = Name(key)
    page = pdf.add_blank_page(page_size=(300, 300))
    page.obj.Resources = Dictionary(Font=Dictionary(fonts))
    page.obj.Contents = pdf.make_stream(content)
    return page


def descriptor(pdf, name, flags, fontfile=None, key="FontFile2"):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                   FontBBox=Array([0, -200, 1000, 900]), ItalicAngle=0, Ascent=900, Descent=-200,
                   CapHeight=700, StemV=80)
    if fontfile is not None:
        d[Name("/" + key)] = fontfile
    return pdf.make_indirect(d)


def fontfile_of(pdf, program):
    stream = pdf.make_stream(program)
    stream.Length1 = len(program)
    return stream


def tounicode(pdf, pairs, two_bytes):
    lines = []
    for code, text in pairs:
        hexcode = "%04X" % code if two_bytes else "%02X" % code
        lines.append("<%s> <%s>" % (hexcode, "".join("%04X" % ord(ch) for ch in text)))
    space = "<0000> <FFFF>" if two_bytes else "<00> <FF>"
    body = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange %s endcodespacerange\n"
            "%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
            % (space, len(lines), "\n".join(lines)))
    return pdf.make_stream(body.encode())


def simple_truetype(pdf, name, flags, fontfile, encoding, first=0, widths=None):
    desc = descriptor(pdf, name, flags, fontfile)
    widths = widths if widths is not None else [600] * 256
    return pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=first,
        LastChar=first + len(widths) - 1, Widths=Array(widths), Encoding=encoding, FontDescriptor=desc))


def symbol(folder):
    pdf = pikepdf.new()
    program = subset_of(DEJAVU, [0x20, 0x3B1, 0x3B2])
    fonts = {}
    for key, diffs in (("/F1", [32, Name.space, 65, Name.alpha, Name.beta]),
                       ("/F2", [32, Name.alpha, 65, Name.beta])):
        encoding = pdf.make_indirect(Dictionary(Type=Name.Encoding, Differences=Array(diffs)))
        fonts[key] = simple_truetype(pdf, "Symbol", 4, fontfile_of(pdf, program), encoding)
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td ( AB) Tj /F2 12 Tf ( A) Tj ET")
    pdf.save(folder + "/symbol.pdf")


def simple1(folder):
    pdf = pikepdf.new()
    program = subset_of(DEJAVU, [0x41, 0x42])
    fonts = {}
    for key, diffs in (("/F1", [1, Name.A, Name.B]), ("/F2", [1, Name.A, Name.fi])):
        encoding = pdf.make_indirect(Dictionary(Type=Name.Encoding, Differences=Array(diffs)))
        fonts[key] = simple_truetype(pdf, "VorlexTestSans", 32, fontfile_of(pdf, program), encoding)
    fonts["/F3"] = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/VorlexTestSerif"), FirstChar=32, LastChar=126,
        Widths=Array([500] * 95), Encoding=Name.StandardEncoding,
        FontDescriptor=descriptor(pdf, "VorlexTestSerif", 32)))
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td (\x01\x02) Tj /F2 12 Tf (\x01\x02) Tj /F3 12 Tf (Hi') Tj ET")
    pdf.save(folder + "/simple1.pdf")


def cid_font(pdf, name, cmap, registry, ordering, supplement):
    descendant = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/" + name),
        CIDSystemInfo=Dictionary(Registry=String(registry), Ordering=String(ordering), Supplement=supplement),
        FontDescriptor=descriptor(pdf, name, 4), DW=1000))
    return pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/" + cmap),
        DescendantFonts=Array([descendant])))


def cidjp(folder):
    pdf = pikepdf.new()
    fonts = {
        "/F1": cid_font(pdf, "VorlexMincho", "90ms-RKSJ-H", "Adobe", "Japan1", 2),
        "/F2": cid_font(pdf, "VorlexGothic", "90ms-RKSJ-H", "Ad(o)be\\", "Jap)an1", 2),
        "/F3": cid_font(pdf, "VorlexSong", "GBK-EUC-H", "Adobe", "GB1", 2),
    }
    # 0x41 (one byte, CID 34), 0x82A0 (hiragana a, CID 842), 0x889F (CID 1125).
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td <4182A0889F> Tj /F2 12 Tf <41> Tj "
                          b"/F3 12 Tf <41B0A1> Tj ET")
    pdf.save(folder + "/cidjp.pdf")


def cjk(folder):
    pdf = pikepdf.new()
    font = cid_font(pdf, "NotoSansCJKjp-Regular", "90ms-RKSJ-H", "Adobe", "Japan1", 2)
    font.get("/DescendantFonts")[0].CIDSystemInfo.Supplement = 2
    page_with(pdf, {"/F1": font}, b"BT /F1 24 Tf 20 100 Td <4182A0889F> Tj ET")
    pdf.save(folder + "/cjk.pdf")


def cidcff(folder):
    pdf = pikepdf.new()
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    font = TTFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", fontNumber=0)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=list(range(0x4E00, 0x4E10)))
    sub.subset(font)
    if "VORG" in font:
        del font["VORG"]
    out = io.BytesIO()
    font.save(out)
    fontfile = pdf.make_stream(out.getvalue())
    fontfile.Subtype = Name.OpenType
    name = "GGGGGG+NotoSansCJKjp-Regular"
    descendant = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType0, BaseFont=Name("/" + name),
        CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
        FontDescriptor=descriptor(pdf, name, 4, fontfile, "FontFile3"), DW=1000,
        CIDToGIDMap=pdf.make_stream(bytes([0, 0, 0, 5, 0, 5, 0, 7]))))
    type0 = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/Identity-H"),
        DescendantFonts=Array([descendant]), ToUnicode=tounicode(pdf, [(1, "\u4e00"), (2, "\u4e01"), (3, "\u4e03")], True)))
    page_with(pdf, {"/F1": type0}, b"BT /F1 24 Tf 20 100 Td <000100020003> Tj ET")
    pdf.save(folder + "/cidcff.pdf")


def type1(folder):
    pdf = pikepdf.new()
    with open("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", "rb") as f:
        data = f.read()
    start = data.index(b"eexec") + len(b"eexec")
    while data[start:start + 1] in (b"\r", b"\n"):
        start += 1
    end = data.rindex(b"cleartomark")
    end = data.rindex(b"0" * 64, 0, end)
    while end > 0 and data[end - 1:end] in (b"0", b"\r", b"\n"):
        end -= 1
    fonts = {}
    for key in ("/F1", "/F2"):
        fontfile = pdf.make_stream(data)
        fontfile.Length1 = start
        fontfile.Length2 = end - start
        fontfile.Length3 = len(data) - end
        encoding = pdf.make_indirect(Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                                Differences=Array([66, Name("/.notdef")])))
        desc = descriptor(pdf, "NimbusSans-Regular", 32, fontfile, "FontFile")
        fonts[key] = pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/NimbusSans-Regular"), FirstChar=32, LastChar=126,
            Widths=Array([556] * 95), Encoding=encoding, FontDescriptor=desc))
    page_with(pdf, fonts, b"BT /F1 24 Tf 20 100 Td (AB) Tj /F2 24 Tf (A) Tj ET")
    pdf.save(folder + "/type1.pdf")



def symbol_program():
    """URW's StandardSymbolsPS as a PFA program: its bytes, where the encrypted part begins
    and where the trailing zeros begin."""
    with open("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", "rb") as f:
        data = f.read()
    start = data.index(b"eexec") + len(b"eexec")
    while data[start:start + 1] in (b"\r", b"\n"):
        start += 1
    end = data.rindex(b"cleartomark")
    while end > 0 and data[end - 1:end] in (b"0", b"\r", b"\n"):
        end -= 1
    return data, start, end


def symbol_fontfile(pdf, data, start, end):
    fontfile = pdf.make_stream(data)
    fontfile.Length1 = start
    fontfile.Length2 = end - start
    fontfile.Length3 = len(data) - end
    return fontfile


def type1shared(folder):
    data, start, end = symbol_program()
    for name, separate_files in (("type1files.pdf", True), ("type1encodings.pdf", False)):
        pdf = pikepdf.new()

        def new_descriptor():
            return descriptor(pdf, "StandardSymbolsPS", 4, symbol_fontfile(pdf, data, start, end), "FontFile")

        def new_encoding():
            return pdf.make_indirect(Dictionary(Type=Name.Encoding,
                                                Differences=Array([65, Name("/.notdef"), Name("/alpha")])))

        shared_descriptor = new_descriptor()
        shared_encoding = new_encoding()
        fonts = {}
        for key in ("/F1", "/F2"):
            fonts[key] = pdf.make_indirect(Dictionary(
                Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/StandardSymbolsPS"), FirstChar=65, LastChar=66,
                Widths=Array([500, 600]),
                Encoding=shared_encoding if separate_files else new_encoding(),
                FontDescriptor=new_descriptor() if separate_files and key == "/F2" else shared_descriptor))
        page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td (AB) Tj ET BT /F2 12 Tf 10 30 Td (A) Tj ET")
        pdf.save(folder + "/" + name)


def type1names(folder):
    data, start, end = symbol_program()
    for name, keys in (("type1names.pdf", ("/F1", "/F2")), ("type1names-swapped.pdf", ("/F2", "/F1"))):
        pdf = pikepdf.new()
        shared = descriptor(pdf, "StandardSymbolsPS", 4, symbol_fontfile(pdf, data, start, end), "FontFile")

        def font(differences, widths):
            encoding = pdf.make_indirect(Dictionary(Type=Name.Encoding, Differences=Array(differences)))
            return pdf.make_indirect(Dictionary(
                Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/StandardSymbolsPS"), FirstChar=65,
                LastChar=64 + len(widths), Widths=Array(widths), Encoding=encoding, FontDescriptor=shared))

        # alpha 631, beta 549, gamma 411, Beta (the program's code 66) 667.
        fonts = {keys[0]: font([65, Name("/alpha"), Name("/beta")], [631, 549]),
                 keys[1]: font([65, Name("/gamma"), 67, Name("/alpha")], [411, 667, 631])}
        page_with(pdf, fonts, ("BT /%s 12 Tf 10 10 Td (AB) Tj ET BT /%s 12 Tf 10 30 Td (AC) Tj ET"
                               % (keys[0][1:], keys[1][1:])).encode())
        pdf.save(folder + "/" + name)


def cid_identity(pdf, name, fontfile, tounicode_pairs):
    desc = descriptor(pdf, name, 4, fontfile)
    w = Array([1, Array([684, 686, 698])])
    descendant = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/" + name),
        CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
        FontDescriptor=desc, DW=1000, W=w, CIDToGIDMap=Name.Identity))
    font = Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/Identity-H"),
                      DescendantFonts=Array([descendant]))
    if tounicode_pairs is not None:
        font.ToUnicode = tounicode(pdf, tounicode_pairs, True)
    return pdf.make_indirect(font)


def code0(folder):
    pdf = pikepdf.new()
    program = subset_of(DEJAVU, [0x41, 0x42, 0x43])
    fonts = {
        "/F1": cid_identity(pdf, "AAAAAA+DejaVuSans", fontfile_of(pdf, program), [(0, "A"), (1, "A"), (2, "B")]),
        "/F2": cid_identity(pdf, "BBBBBB+DejaVuSans", fontfile_of(pdf, program), [(1, "A"), (2, "B")]),
        "/F3": cid_identity(pdf, "CCCCCC+DejaVuSans", fontfile_of(pdf, program), [(1, "A"), (2, "B")]),
    }
    shared = fontfile_of(pdf, program)
    fonts["/F4"] = simple_truetype(pdf, "DDDDDD+DejaVuSans", 4, shared, Name.WinAnsiEncoding)
    fonts["/F5"] = simple_truetype(pdf, "DDDDDD+DejaVuSans", 32, shared, Name.WinAnsiEncoding)
    unknown = pdf.make_indirect(Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                           Differences=Array([200, Name("/vorlexunknown")])))
    fonts["/F6"] = simple_truetype(pdf, "EEEEEE+DejaVuSans", 32, fontfile_of(pdf, program), unknown)
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td <00000001> Tj /F2 12 Tf <00000002> Tj "
                          b"/F3 12 Tf <000100020003> Tj /F4 12 Tf (A) Tj /F5 12 Tf (B) Tj "
                          b"/F6 12 Tf (A\xc8) Tj ET")
    pdf.save(folder + "/code0.pdf")


def widths(folder):
    pdf = pikepdf.new()
    program = subset_of(DEJAVU, [0x41, 0x42, 0x43])
    advances = TTFont(io.BytesIO(program))
    upm = advances["head"].unitsPerEm
    hmtx = advances["hmtx"]
    cmap = advances.getBestCmap()
    w = [round(hmtx[cmap[c]][0] * 1000 / upm, 3) for c in (0x41, 0x42, 0x43)]
    font = simple_truetype(pdf, "FFFFFF+DejaVuSans", 32, fontfile_of(pdf, program), Name.WinAnsiEncoding,
                           first=65, widths=[w[0], w[1] + 0.4, w[2] + 100])
    page_with(pdf, {"/F1": font}, b"BT /F1 12 Tf 10 10 Td (ABC) Tj ET")
    pdf.save(folder + "/widths.pdf")


def noto_cut(unicodes):
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    font = TTFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", fontNumber=0)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=unicodes)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def otf(folder):
    pdf = pikepdf.new()
    # Not embedded: it takes the installed Noto Sans CJK program.
    f2 = cid_font(pdf, "NotoSansCJKjp-Regular", "90ms-RKSJ-H", "Adobe", "Japan1", 2)
    f2.get("/DescendantFonts")[0].Subtype = Name.CIDFontType0
    fonts = {"/F2": f2}
    program = subset_of(DEJAVU, [0x41, 0x42, 0x43])
    with open(folder + "/dejavu-abc.ttf", "wb") as f:
        f.write(program)
    advances = TTFont(io.BytesIO(program))
    upm = advances["head"].unitsPerEm
    widths = [round(advances["hmtx"][advances.getBestCmap()[c]][0] * 1000 / upm) for c in (0x41, 0x42, 0x43)]
    def simple(name, fontfile):
        return pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=65, LastChar=67,
            Widths=Array(widths), Encoding=Name.WinAnsiEncoding, FontDescriptor=descriptor(pdf, name, 32, fontfile)))
    fonts["/F3"] = simple("JJJJJJ+DejaVuSans", fontfile_of(pdf, program))
    shared = fontfile_of(pdf, program)
    fonts["/F4"] = simple("KKKKKK+DejaVuSans", shared)
    fonts["/F5"] = simple("KKKKKK+DejaVuSans", shared)
    page_with(pdf, fonts, b"BT /F2 24 Tf 20 200 Td <4182A0> Tj "
                          b"/F3 24 Tf 0 -50 Td (ABC) Tj /F4 24 Tf (A) Tj /F5 24 Tf (B) Tj ET")
    pdf.save(folder + "/otf.pdf")


def cidotf(folder):
    pdf = pikepdf.new()
    # The per mille sign, degrees Celsius and the kana repeat mark have vertical origins of
    # their own; the others take the default.
    cut = noto_cut([0x2030, 0x2103, 0x3031, 0x3032, 0x3042, 0x4E00, 0x4E01])
    with open(folder + "/noto-cut.otf", "wb") as f:
        f.write(cut)
    font = TTFont(io.BytesIO(cut))
    cids = [int(font.getBestCmap()[u][3:]) for u in (0x2030, 0x3031, 0x4E00)]
    fontfile = pdf.make_stream(cut)
    fontfile.Subtype = Name.OpenType
    name = "PPPPPP+NotoSansCJKjp-Regular"
    descendant = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType0, BaseFont=Name("/" + name),
        CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
        FontDescriptor=descriptor(pdf, name, 4, fontfile, "FontFile3"), DW=1000))
    type0 = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/Identity-H"),
        DescendantFonts=Array([descendant]),
        ToUnicode=tounicode(pdf, [(cids[0], "\u2030"), (cids[1], "\u3031"), (cids[2], "\u4e00")], True)))
    page_with(pdf, {"/F1": type0}, b"BT /F1 24 Tf 20 100 Td <" + "".join("%04X" % c for c in cids).encode() +
              b"> Tj ET")
    pdf.save(folder + "/cidotf.pdf")


def ttglyphs(folder):
    pdf = pikepdf.new()
    program = subset_of(DEJAVU, [0x41, 0x42])
    encoding = pdf.make_indirect(Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                            Differences=Array([1, Name("/.notdef"), Name("/.notdef")])))
    f1 = simple_truetype(pdf, "LLLLLL+DejaVuSans", 32, fontfile_of(pdf, program), encoding)
    f1.ToUnicode = tounicode(pdf, [(1, "Q"), (0x41, "A")], False)
    # Symbolic: codes reach glyphs through the (3,0) cmap, which this subset lacks for
    # codes 0, 3 and 4.
    f2 = simple_truetype(pdf, "MMMMMM+DejaVuSans", 4, fontfile_of(pdf, program), None)
    if "/Encoding" in f2:
        del f2["/Encoding"]
    f2.ToUnicode = tounicode(pdf, [(0, "Z"), (3, "Y"), (0x41, "A")], False)
    missing = pdf.make_indirect(Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                           Differences=Array([1, Name("/.notdef"), Name.Q])))
    f3 = simple_truetype(pdf, "NNNNNN+DejaVuSans", 32, fontfile_of(pdf, program), missing)
    f4 = simple_truetype(pdf, "OOOOOO+DejaVuSans", 32, fontfile_of(pdf, program), Name.WinAnsiEncoding)
    f4.ToUnicode = tounicode(pdf, [(0, "K"), (0x41, "A")], False)
    page_with(pdf, {"/F1": f1, "/F2": f2, "/F3": f3, "/F4": f4}, b"BT /F1 24 Tf 20 200 Td (A\x01\x02) Tj "
                                                                b"/F2 24 Tf 0 -50 Td (\x00A\x03\x04) Tj "
                                                                b"/F3 24 Tf 0 -50 Td (A\x01\x02) Tj "
                                                                b"/F4 24 Tf 0 -50 Td (\x00A) Tj ET")
    pdf.save(folder + "/ttglyphs.pdf")


def cmapdoc(cmapfile, hexcodes, out):
    pdf = pikepdf.new()
    with open(cmapfile, "rb") as f:
        data = f.read()
    cmap = pdf.make_stream(data)
    cmap.Type = Name.CMap
    cmap.CMapName = Name("/VorlexTest")
    cmap.CIDSystemInfo = Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0)
    with open(DEJAVU, "rb") as f:
        program = f.read()
    fontfile = fontfile_of(pdf, program)
    desc = descriptor(pdf, "DejaVuSans", 4, fontfile)
    descendant = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/DejaVuSans"),
        CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
        FontDescriptor=desc, DW=600, CIDToGIDMap=Name.Identity))
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/DejaVuSans"),
                                        Encoding=cmap, DescendantFonts=Array([descendant])))
    page_with(pdf, {"/F1": font}, b"BT /F1 10 Tf 5 150 Td <" + hexcodes.encode() + b"> Tj ET")
    pdf.save(out)


def tracegids(path):
    trace = subprocess.run(["mutool", "draw", "-F", "trace", "-o", "-", path, "1"], capture_output=True,
                           check=True).stdout.decode("utf-8", "replace")
    font = TTFont(DEJAVU)
    for name in re.findall(r'<g [^>]*glyph="([^"]*)"', trace):
        print(font.getGlyphID(name) if not name.isdigit() else name)


def withpage(source, out, content):
    pdf = pikepdf.open(source)
    font = pdf.Root.VorlexTestFont
    del pdf.Root.VorlexTestFont
    page_with(pdf, {"/F1": font}, os.fsencode(content))
    pdf.save(out)


def main():
    if sys.argv[1] == "withpage":
        withpage(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    if sys.argv[1] == "tracegids":
        tracegids(sys.argv[2])
        return
    if sys.argv[1] == "cmapdoc":
        cmapdoc(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    folder = sys.argv[1]
    symbol(folder)
    simple1(folder)
    cidjp(folder)
    cjk(folder)
    cidcff(folder)
    type1(folder)
    type1shared(folder)
    type1names(folder)
    code0(folder)
    widths(folder)
    otf(folder)
    cidotf(folder)
    ttglyphs(folder)


if __name__ == "__main__":
    main()
