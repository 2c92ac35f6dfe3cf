#!/usr/bin/python3
"""Fixtures of the font preparation tests, written into the folder given:

keys.pdf      simple fonts with Widths, FirstChar or LastChar missing (F1 to F5)
shared.pdf    three TrueType fonts over one descriptor (F4 with another width), F3 over its own
type3.pdf     a Type 3 font whose used code 65 is named .notdef, with wrong widths
cmap2.pdf     a symbolic embedded TrueType font with (1,0) and (3,0) subtables
cmap1.pdf     the same program with only its (3,0) subtable
invisible.pdf an embedded TrueType font with a ToUnicode map used only in Tr 3 text
visible.pdf   the same font used in Tr 3 and in Tr 0 text
arial.pdf     a non-embedded TrueType font named Arial (WinAnsiEncoding)
nonames.pdf   a non-embedded TrueType font without BaseFont
cid.pdf       two Type 0 fonts over one embedded CIDFontType2 descendant (Identity-H)
subst.pdf     a non-embedded TrueType font of a name no installed font has
subst0.pdf    the same showing code 1, which WinAnsiEncoding leaves without a name
full.pdf      two embedded subsets of DejaVu Sans (F1, F2) and one whose glyphs are
              DejaVu Sans Bold's under the same name (F3)
"""
import io
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_0, cmap_format_4
from fontTools import subset

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def page_with(pdf, fonts, content):
    # Each font names its resource key (the old Name entry), for the tests to find it.
    for key, font in fonts.items():
        font.Name = Name(key)
    page = pdf.add_blank_page(page_size=(300, 300))
    page.obj.Resources = Dictionary(Font=Dictionary(fonts))
    page.obj.Contents = pdf.make_stream(content)
    return page


def keys(folder):
    pdf = pikepdf.new()
    fonts = {}
    specs = {
        "/F1": dict(Widths=[500, 500, 500], FirstChar=32, name="MyFontA"),
        "/F2": dict(Widths=[500, 500, 500], LastChar=34, name="MyFontB"),
        "/F3": dict(name="Helvetica,Bold"),
        "/F4": dict(Widths=[], FirstChar=32, name="MyFontC"),
        "/F5": dict(Widths=[500, 500, 500], FirstChar=32, LastChar=34, name="MyFontD"),
    }
    for key, s in specs.items():
        d = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + s["name"]),
                       Encoding=Name.WinAnsiEncoding)
        if "Widths" in s:
            d.Widths = Array(s["Widths"])
        if "FirstChar" in s:
            d.FirstChar = s["FirstChar"]
        if "LastChar" in s:
            d.LastChar = s["LastChar"]
        fonts[key] = pdf.make_indirect(d)
    content = b"".join(b"BT %s 12 Tf 10 %d Td ( !\") Tj ET\n" % (k.encode(), 20 * i + 20)
                       for i, k in enumerate(specs))
    page_with(pdf, fonts, content)
    pdf.save(folder + "/keys.pdf")


def truetype_font(pdf, name, descriptor, flags=32):
    return pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=32, LastChar=126,
        Widths=Array([600] * 95), Encoding=Name.WinAnsiEncoding, FontDescriptor=descriptor))


def descriptor(pdf, name, flags, fontfile=None):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                   FontBBox=Array([0, -200, 1000, 900]), ItalicAngle=0, Ascent=900, Descent=-200,
                   CapHeight=700, StemV=80)
    if fontfile is not None:
        d.FontFile2 = fontfile
    return pdf.make_indirect(d)


def shared(folder):
    pdf = pikepdf.new()
    desc = descriptor(pdf, "Arial", 32)
    other = descriptor(pdf, "Arial-BoldMT", 32)
    wider = truetype_font(pdf, "Arial", desc)
    wider.Widths[0] = 500
    fonts = {"/F1": truetype_font(pdf, "Arial", desc), "/F2": truetype_font(pdf, "Arial", desc),
             "/F3": truetype_font(pdf, "Arial-BoldMT", other), "/F4": wider}
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td (Hello) Tj /F2 12 Tf (World) Tj /F3 12 Tf (Bold) Tj "
                          b"/F4 12 Tf (Wide) Tj ET")
    pdf.save(folder + "/shared.pdf")


def type3(folder):
    pdf = pikepdf.new()
    procs = Dictionary()
    procs[Name("/.notdef")] = pdf.make_stream(b"250 0 d0")
    procs[Name("/B")] = pdf.make_stream(b"500 0 0 0 500 700 d1 0 0 500 700 re f")
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 500, 700]),
        FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), CharProcs=procs, FirstChar=65, LastChar=66,
        Widths=Array([600, 600]),
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name("/.notdef"), Name.B])),
        Resources=Dictionary()))
    page_with(pdf, {"/T3": font}, b"BT /T3 12 Tf 10 10 Td (AB) Tj ET")
    pdf.save(folder + "/type3.pdf")


def small_program(cmaps):
    """DejaVu Sans cut to A, B and C, its cmap replaced by the subtables given as
    (platform, encoding, format, base code) tuples."""
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.glyph_names = True
    font = TTFont(DEJAVU)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[0x41, 0x42, 0x43])
    sub.subset(font)
    order = font.getGlyphOrder()
    names = [n for n in order if n in ("A", "B", "C")]
    tables = []
    for platform, encoding, fmt, base in cmaps:
        t = cmap_format_0(0) if fmt == 0 else cmap_format_4(4)
        t.platformID, t.platEncID, t.language = platform, encoding, 0
        t.cmap = {base + 0x41 + i: n for i, n in enumerate(names)}
        tables.append(t)
    font["cmap"].tables = tables
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def cmap_doc(folder, name, cmaps):
    pdf = pikepdf.new()
    program = small_program(cmaps)
    fontfile = pdf.make_stream(program)
    fontfile.Length1 = len(program)
    desc = descriptor(pdf, "ABCDEF+DejaVuSans", 4, fontfile)
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/ABCDEF+DejaVuSans"), FirstChar=65, LastChar=67,
        Widths=Array([684, 686, 698]), FontDescriptor=desc))
    page_with(pdf, {"/F1": font}, b"BT /F1 12 Tf 10 10 Td (ABC) Tj ET")
    pdf.save(folder + "/" + name)


TOUNICODE = b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def /CMapType 2 def
1 begincodespacerange <00> <FF> endcodespacerange
3 beginbfchar <41> <0041> <42> <0042> <43> <0043> endbfchar
endcmap CMapName currentdict /CMap defineresource pop end end"""


def invisible_doc(folder, name, content):
    pdf = pikepdf.new()
    program = small_program([(3, 1, 4, 0), (1, 0, 0, 0)])
    fontfile = pdf.make_stream(program)
    fontfile.Length1 = len(program)
    desc = descriptor(pdf, "GHIJKL+DejaVuSans", 32, fontfile)
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/GHIJKL+DejaVuSans"), FirstChar=65, LastChar=67,
        Widths=Array([684, 686, 698]), Encoding=Name.WinAnsiEncoding, FontDescriptor=desc,
        ToUnicode=pdf.make_stream(TOUNICODE)))
    page_with(pdf, {"/F1": font}, content)
    pdf.save(folder + "/" + name)


def arial(folder):
    pdf = pikepdf.new()
    desc = descriptor(pdf, "Arial", 32)
    page_with(pdf, {"/F1": truetype_font(pdf, "Arial", desc)}, b"BT /F1 12 Tf 10 10 Td (Hello) Tj ET")
    pdf.save(folder + "/arial.pdf")


def nonames(folder):
    pdf = pikepdf.new()
    desc = descriptor(pdf, "Nameless", 32)
    font = truetype_font(pdf, "Nameless", desc)
    del font.BaseFont
    page_with(pdf, {"/F1": font}, b"BT /F1 12 Tf 10 10 Td (Hello) Tj ET")
    pdf.save(folder + "/nonames.pdf")


def cid(folder):
    pdf = pikepdf.new()
    program = small_program([(3, 1, 4, 0)])
    fontfile = pdf.make_stream(program)
    desc = descriptor(pdf, "MNOPQR+DejaVuSans", 4, fontfile)
    descendant = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/MNOPQR+DejaVuSans"),
        CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
        FontDescriptor=desc, W=Array([1, Array([684, 686, 698])]), CIDToGIDMap=Name.Identity))
    tounicode = pdf.make_stream(TOUNICODE.replace(b"<00> <FF>", b"<0000> <FFFF>")
                                .replace(b"<41> <0041> <42> <0042> <43> <0043>", b"<0001> <0041> <0002> <0042> <0003> <0043>"))
    fonts = {}
    for key in ("/F1", "/F2"):
        fonts[key] = pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/MNOPQR+DejaVuSans"), Encoding=Name("/Identity-H"),
            DescendantFonts=Array([descendant]), ToUnicode=tounicode))
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td <00010002> Tj /F2 12 Tf <0003> Tj ET")
    pdf.save(folder + "/cid.pdf")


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


def full(folder):
    pdf = pikepdf.new()
    fonts = {}
    for key, tag, path in (("/F1", "AAAAAA", DEJAVU), ("/F2", "BBBBBB", DEJAVU),
                           ("/F3", "CCCCCC", DEJAVU.replace("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"))):
        program = subset_of(path, [0x41, 0x42, 0x43])
        fontfile = pdf.make_stream(program)
        fontfile.Length1 = len(program)
        desc = descriptor(pdf, tag + "+DejaVuSans", 32, fontfile)
        fonts[key] = pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + tag + "+DejaVuSans"), FirstChar=65,
            LastChar=67, Widths=Array([684, 686, 698]), Encoding=Name.WinAnsiEncoding, FontDescriptor=desc))
    page_with(pdf, fonts, b"BT /F1 12 Tf 10 10 Td (AB) Tj /F2 12 Tf (C) Tj /F3 12 Tf (ABC) Tj ET")
    pdf.save(folder + "/full.pdf")


def substitute(folder, name, unnamed):
    pdf = pikepdf.new()
    desc = descriptor(pdf, "VorlexNoSuchSans", 32)
    font = truetype_font(pdf, "VorlexNoSuchSans", desc)
    font.LastChar = 255
    font.Widths = Array([600] * 224)
    page_with(pdf, {"/F1": font}, b"BT /F1 12 Tf 10 10 Td (Hi\x01) Tj ET" if unnamed else
              b"BT /F1 12 Tf 10 10 Td (Hi) Tj ET")
    pdf.save(folder + "/" + name)


def main():
    folder = sys.argv[1]
    keys(folder)
    shared(folder)
    type3(folder)
    cmap_doc(folder, "cmap2.pdf", [(1, 0, 0, 0), (3, 0, 4, 0xF000)])
    cmap_doc(folder, "cmap1.pdf", [(3, 0, 4, 0xF000)])
    invisible_doc(folder, "invisible.pdf", b"BT /F1 12 Tf 3 Tr 10 10 Td (ABC) Tj ET")
    invisible_doc(folder, "visible.pdf", b"BT /F1 12 Tf 3 Tr 10 10 Td (ABC) Tj 0 Tr (AB) Tj ET")
    arial(folder)
    nonames(folder)
    cid(folder)
    substitute(folder, "subst.pdf", False)
    substitute(folder, "subst0.pdf", True)
    full(folder)


if __name__ == "__main__":
    main()
