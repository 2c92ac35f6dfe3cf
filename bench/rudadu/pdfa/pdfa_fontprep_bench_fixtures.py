#!/usr/bin/env python3
"""The fixture of pdfa_fontprep_bench: a PDF of N pages over 200 fonts.

bench OUT.pdf N
    Writes, with pikepdf and fontTools, 200 fonts: 50 non-embedded TrueType fonts under
    the names Arial, TimesNewRoman and CourierNew (each its own descriptor and widths),
    50 Type 0 fonts over embedded CIDFontType2 subsets of DejaVu Sans, and 100 embedded
    simple TrueType subsets of DejaVu Sans and Liberation Serif. Page n shows one line
    in each of the fonts n mod 200 and (n + 1) mod 200.
"""
import io
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name
from fontTools.ttLib import TTFont
from fontTools import subset

SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SERIF = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"
TEXT = "The quick brown fox jumps over the lazy dog 0123456789"


def cut(path, text):
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    font = TTFont(path)
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), font


def descriptor(pdf, name, flags, fontfile=None):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                   FontBBox=Array([0, -200, 1000, 900]), ItalicAngle=0, Ascent=900, Descent=-200,
                   CapHeight=700, StemV=80)
    if fontfile is not None:
        d.FontFile2 = fontfile
    return pdf.make_indirect(d)


def tag(i):
    letters = ""
    for _ in range(6):
        letters += chr(ord("A") + i % 26)
        i //= 26
    return letters


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    fonts = []
    for i in range(50):
        name = ("Arial", "TimesNewRoman", "CourierNew")[i % 3]
        fonts.append((pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=32, LastChar=126,
            Widths=Array([500 + i] * 95), Encoding=Name.WinAnsiEncoding,
            FontDescriptor=descriptor(pdf, name, 32))), False))
    sans, sans_font = cut(SANS, TEXT)
    order = sans_font.getGlyphOrder()
    cmap = sans_font.getBestCmap()
    for i in range(50):
        name = tag(i) + "+DejaVuSans"
        fontfile = pdf.make_stream(sans)
        descendant = pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/" + name),
            CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
            FontDescriptor=descriptor(pdf, name, 4, fontfile), DW=600, CIDToGIDMap=Name.Identity))
        fonts.append((pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/Identity-H"),
            DescendantFonts=Array([descendant]))), True))
    serif, _ = cut(SERIF, TEXT)
    for i in range(100):
        program = sans if i % 2 else serif
        name = tag(100 + i) + ("+DejaVuSans" if i % 2 else "+LiberationSerif")
        fontfile = pdf.make_stream(program)
        fontfile.Length1 = len(program)
        fonts.append((pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=32, LastChar=126,
            Widths=Array([600] * 95), Encoding=Name.WinAnsiEncoding,
            FontDescriptor=descriptor(pdf, name, 32, fontfile))), False))
    glyphs = b"".join(b"%04X" % order.index(cmap[ord(c)]) for c in TEXT if ord(c) in cmap).decode()
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for n in range(count):
        resources = Dictionary()
        content = b"BT 72 770 Td 14 TL "
        for k in (n % 200, (n + 1) % 200):
            font, cid = fonts[k]
            resources[Name("/F%d" % k)] = font
            shown = (b"<" + glyphs.encode() + b">") if cid else (b"(" + TEXT.encode() + b")")
            content += b"/F%d 11 Tf %s ' " % (k, shown)
        content += b"ET\n"
        stream = pdf.make_stream(zlib.compress(content), Filter=Name.FlateDecode)
        page = Dictionary(Type=Name.Page, Parent=root, Contents=stream, Resources=Dictionary(Font=resources))
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.save(out, force_version="1.7")


if __name__ == "__main__":
    main()
