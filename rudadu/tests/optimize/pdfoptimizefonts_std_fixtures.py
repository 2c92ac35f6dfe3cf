#!/usr/bin/python3
# Inputs of the standard-font replacement tests, written with pikepdf (programs from
# fonts-liberation2, widths by fontTools) into the folder given:
#   std.pdf    one page, each line in one font (resource names):
#     Bold1, Bold2  /Arial,Bold, simple TrueType embedding Liberation Sans Bold, WinAnsi,
#                   two equal fonts in their own objects;
#     Times         "Times New Roman" (with spaces), non-embedded TrueType;
#     Lower         /arial (lower case), non-embedded TrueType;
#     Sym, SymMT, Zapf  /Symbol, /SymbolMT, /ZapfDingbats;
#     SymTT         /Arial, symbolic TrueType embedding Liberation Sans, no Encoding;
#     Lig           /Helvetica whose ToUnicode gives the shown code 65 two units;
#     Direct        a Helvetica dictionary standing directly in the resources;
#     Quote, Plain  /Helvetica, WinAnsi, ToUnicode with code 39 as U+2019 and as U+0027;
#     Long1, Long2  /Courier, WinAnsi, ToUnicode giving codes 1 to 31 accented letters
#                   (differences longer than 127 bytes), the two differing only at code 31;
#     Long3         as Long1 (shares its replacement).
#   std20.pdf  PDF 2.0, /Arial and /CourierNew non-embedded over WinAnsi.
import sys

import pikepdf
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, Stream

out = sys.argv[1]
LIB = "/usr/share/fonts/truetype/liberation2/"


def winansi_widths(path):
    font = TTFont(path)
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    widths = []
    for code in range(32, 256):
        try:
            ch = bytes([code]).decode("cp1252")
        except UnicodeDecodeError:
            widths.append(0)
            continue
        glyph = cmap.get(ord(ch))
        widths.append(int(round(font["hmtx"][glyph][0] * scale)) if glyph else 0)
    return widths


def tounicode(pdf, mapping):
    lines = ["/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def",
             "1 begincodespacerange", "<00> <FF>", "endcodespacerange",
             "%d beginbfchar" % len(mapping)]
    for code in sorted(mapping):
        lines.append("<%02X> <%s>" % (code, "".join("%04X" % ord(c) for c in mapping[code])))
    lines += ["endbfchar", "endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"]
    return pdf.make_indirect(Stream(pdf, "\n".join(lines).encode()))


def truetype(pdf, base, path, embed, flags=32, encoding=Name.WinAnsiEncoding):
    desc = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + base.replace(" ", "#20")), Flags=flags,
                      FontBBox=Array([-600, -300, 2000, 1000]), ItalicAngle=0, Ascent=905, Descent=-212,
                      CapHeight=716, StemV=80)
    if embed:
        data = open(path, "rb").read()
        desc.FontFile2 = pdf.make_indirect(Stream(pdf, data, Length1=len(data)))
    font = Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + base.replace(" ", "#20")),
                      FirstChar=32, LastChar=255, Widths=Array(winansi_widths(path)),
                      FontDescriptor=pdf.make_indirect(desc))
    if encoding is not None:
        font.Encoding = encoding
    return pdf.make_indirect(font)


def type1(pdf, base, **extra):
    font = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + base))
    for k, v in extra.items():
        font[Name("/" + k)] = v
    return font


def text_of(s):
    return {ord(c): c for c in s}


def std():
    pdf = pikepdf.new()
    fonts = Dictionary()
    lines = []

    def show(name, font, text):
        fonts[Name("/" + name)] = font
        y = 760 - 22 * len(lines)
        lines.append("BT /%s 14 Tf 40 %d Td (%s) Tj ET" % (name, y, text))

    show("Bold1", truetype(pdf, "Arial,Bold", LIB + "LiberationSans-Bold.ttf", True), "Bold Arial one")
    show("Bold2", truetype(pdf, "Arial,Bold", LIB + "LiberationSans-Bold.ttf", True), "Bold Arial two")
    show("Times", truetype(pdf, "Times New Roman", LIB + "LiberationSerif-Regular.ttf", False), "Times New Roman")
    show("Lower", truetype(pdf, "arial", LIB + "LiberationSans-Regular.ttf", False), "lower case arial")
    show("Sym", pdf.make_indirect(type1(pdf, "Symbol")), "abgd")
    show("SymMT", truetype(pdf, "SymbolMT", LIB + "LiberationSans-Regular.ttf", False), "Symbol MT")
    show("Zapf", pdf.make_indirect(type1(pdf, "ZapfDingbats")), "3456")
    show("SymTT", truetype(pdf, "Arial", LIB + "LiberationSans-Regular.ttf", True, flags=4, encoding=None),
         "symbolic")
    lig = dict(text_of("A"))
    lig[65] = "AB"
    show("Lig", pdf.make_indirect(type1(pdf, "Helvetica", Encoding=Name.WinAnsiEncoding,
                                        ToUnicode=tounicode(pdf, lig))), "A")
    show("Direct", type1(pdf, "Helvetica", Encoding=Name.WinAnsiEncoding), "direct")
    quote = text_of("it's a quote")
    quote[39] = "\u2019"
    show("Quote", pdf.make_indirect(type1(pdf, "Helvetica", Encoding=Name.WinAnsiEncoding,
                                          ToUnicode=tounicode(pdf, quote))), "it's a quote")
    show("Plain", pdf.make_indirect(type1(pdf, "Helvetica", Encoding=Name.WinAnsiEncoding,
                                          ToUnicode=tounicode(pdf, text_of("it's plain")))), "it's plain")
    accents = "\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f2\u00f3" \
              "\u00f4\u00f5\u00f6\u00f9\u00fa\u00fb\u00fc\u00fd\u00ff\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5"
    long1 = text_of("Courier long")
    long1.update({i + 1: accents[i] for i in range(31)})
    long2 = dict(long1)
    long2[31] = "\u00c7"
    show("Long1", pdf.make_indirect(type1(pdf, "Courier", Encoding=Name.WinAnsiEncoding,
                                          ToUnicode=tounicode(pdf, long1))), "Courier long")
    show("Long2", pdf.make_indirect(type1(pdf, "Courier", Encoding=Name.WinAnsiEncoding,
                                          ToUnicode=tounicode(pdf, long2))), "Courier long")
    show("Long3", pdf.make_indirect(type1(pdf, "Courier", Encoding=Name.WinAnsiEncoding,
                                          ToUnicode=tounicode(pdf, long1))), "Courier long")
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Resources=Dictionary(Font=fonts),
                                   Contents=Stream(pdf, "\n".join(lines).encode())))
    pdf.pages.append(page)
    pdf.save(out + "/std.pdf")


def std20():
    pdf = pikepdf.new()
    fonts = Dictionary(Arial=truetype(pdf, "Arial", LIB + "LiberationSans-Regular.ttf", False),
                       Courier=truetype(pdf, "CourierNew", LIB + "LiberationMono-Regular.ttf", False))
    content = b"BT /Arial 14 Tf 40 700 Td (Arial text) Tj ET BT /Courier 14 Tf 40 680 Td (Courier text) Tj ET"
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Resources=Dictionary(Font=fonts),
                                   Contents=Stream(pdf, content)))
    pdf.pages.append(page)
    pdf.save(out + "/std20.pdf", force_version="2.0")


std()
std20()
