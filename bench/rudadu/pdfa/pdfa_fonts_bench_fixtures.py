#!/usr/bin/env python3
"""The fixture of pdfa_fonts_bench: a PDF/A-2u file of N pages, each with a font of its own.

bench OUT.pdf N
    Writes, with pikepdf and fontTools, N pages each showing one line of text in a subset
    font embedded for that page alone: even pages a TrueType subset of a Liberation or
    DejaVu font (FontFile2), odd pages a CFF subset of a URW base 35 text font (FontFile3,
    Type1C), each subset to the page's own letters so that no two programs are equal.
    WinAnsiEncoding, Widths from the program, a ToUnicode map shared by all fonts.
"""
import glob
import io
import multiprocessing
import random
import sys
import zlib

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, String

TRUETYPE = sorted(glob.glob("/usr/share/fonts/truetype/liberation2/*.ttf")) + \
    ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"]
# The URW text fonts: Dingbats and Symbol have no glyphs for the letters shown.
CFF = sorted(f for f in glob.glob("/usr/share/fonts/opentype/urw-base35/*.otf")
             if "D050000L" not in f and "StandardSymbols" not in f)
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def text_of(page):
    rng = random.Random(page)
    return "Page %d " % page + "".join(rng.choice(LETTERS) for _ in range(24))


def program(page):
    """(kind, base name, program bytes, widths of codes 32..126) of the page's font."""
    import logging
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    cff = page % 2 == 1
    path = (CFF if cff else TRUETYPE)[(page // 2) % len(CFF if cff else TRUETYPE)]
    font = TTFont(path)
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.glyph_names = True
    sub = subset.Subsetter(options)
    sub.populate(text=text_of(page))
    sub.subset(font)
    hmtx = font["hmtx"]
    cmap = font.getBestCmap()
    widths = [round(hmtx[cmap[c]][0] * scale) if c in cmap else 0 for c in range(32, 127)]
    name = font["name"].getDebugName(6) or "Font%d" % page
    if cff:
        data = font["CFF "].compile(font)
    else:
        out = io.BytesIO()
        font.save(out)
        data = out.getvalue()
    return cff, name, data, widths


def tag(page):
    value, letters = page, ""
    for _ in range(6):
        letters += chr(ord("A") + value % 26)
        value //= 26
    return letters


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    with multiprocessing.Pool(4) as pool:
        programs = pool.map(program, range(count), chunksize=16)
    pdf = pikepdf.new()
    with open("/usr/share/color/icc/sRGB.icc", "rb") as f:
        icc = pdf.make_stream(f.read(), N=3)
    tounicode = pdf.make_stream(
        b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        b"/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        b"1 begincodespacerange <00> <FF> endcodespacerange\n"
        b"1 beginbfrange <20> <7E> <0020> endbfrange\n"
        b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for page, (cff, name, data, widths) in enumerate(programs):
        base = Name("/" + tag(page) + "+" + name)
        if cff:
            file = pdf.make_stream(zlib.compress(data), Filter=Name.FlateDecode, Subtype=Name.Type1C)
            key, subtype = Name.FontFile3, Name.Type1
        else:
            file = pdf.make_stream(zlib.compress(data), Filter=Name.FlateDecode, Length1=len(data))
            key, subtype = Name.FontFile2, Name.TrueType
        descriptor = Dictionary(Type=Name.FontDescriptor, FontName=base, Flags=32,
                                FontBBox=Array([-200, -300, 1200, 1000]), ItalicAngle=0, Ascent=900, Descent=-250,
                                CapHeight=700, StemV=80)
        descriptor[key] = file
        font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=subtype, BaseFont=base, FirstChar=32, LastChar=126,
                                            Widths=Array(widths), Encoding=Name.WinAnsiEncoding,
                                            FontDescriptor=pdf.make_indirect(descriptor), ToUnicode=tounicode))
        text = text_of(page).encode("ascii")
        content = pdf.make_stream(b"BT /F1 14 Tf 40 780 Td (" + text + b") Tj ET\n")
        resources = Dictionary(Font=Dictionary(F1=font))
        root.Kids.append(pdf.make_indirect(Dictionary(Type=Name.Page, Parent=root, Contents=content,
                                                      Resources=resources)))
    root.Count = count
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=String("sRGB"), DestOutputProfile=icc)])
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "U"
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.disable, force_version="1.7")


if __name__ == "__main__":
    main()
