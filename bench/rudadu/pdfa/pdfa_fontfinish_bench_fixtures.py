#!/usr/bin/env python3
"""The fixture of pdfa_fontfinish_bench: a PDF of N pages over 100 fonts.

bench OUT.pdf N
    Writes, with pikepdf and fontTools, 70 embedded simple TrueType subsets of DejaVu
    Sans and Liberation Serif (each its own font file, Differences encodings over
    WinAnsiEncoding) and 30 Type 0 fonts (Identity-H) over embedded CIDFontType0 CFF
    programs cut from Noto Sans CJK (3,000 glyphs each, CID-keyed, with the
    VORG tables fonts-noto-cjk ships, FontFile3 /OpenType).
    Page n shows one line in each of the fonts n mod 100 and (n + 1) mod 100.

fontbytes PDF
    Prints the bytes of the font programs (each font file stream once, as stored).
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
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
TEXT = "The quick brown fox jumps over the lazy dog 0123456789"


def cut(path, unicodes=None, text=None, number=0):
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    font = TTFont(path, fontNumber=number)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=unicodes or [], text=text or "")
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), TTFont(io.BytesIO(out.getvalue()))


def descriptor(pdf, name, flags, key, fontfile):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                   FontBBox=Array([0, -200, 1000, 900]), ItalicAngle=0, Ascent=900, Descent=-200,
                   CapHeight=700, StemV=80)
    d[Name("/" + key)] = fontfile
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
    sans, _ = cut(SANS, text=TEXT)
    serif, _ = cut(SERIF, text=TEXT)
    for i in range(70):
        program = sans if i % 2 else serif
        name = tag(i) + ("+DejaVuSans" if i % 2 else "+LiberationSerif")
        fontfile = pdf.make_stream(program)
        fontfile.Length1 = len(program)
        encoding = pdf.make_indirect(Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                                Differences=Array([1, Name.T, Name.h, Name.e])))
        fonts.append((pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=1, LastChar=126,
            Widths=Array([600] * 126), Encoding=encoding,
            FontDescriptor=descriptor(pdf, name, 32, "FontFile2", fontfile))), None))
    cjk, cjk_font = cut(CJK, unicodes=list(range(0x4E00, 0x4E00 + 3000)) + [ord(c) for c in TEXT], number=0)
    order = cjk_font.getGlyphOrder()
    cmap = cjk_font.getBestCmap()
    shown = [0x4E00 + k * 97 for k in range(30)] + [ord(c) for c in TEXT]
    # CID-keyed CFF: glyph names are "cidNNNNN".
    cids = b"".join(b"%04X" % int(cmap[u][3:]) for u in shown if u in cmap and cmap[u].startswith("cid"))
    for i in range(30):
        name = tag(70 + i) + "+NotoSansCJKjp-Regular"
        fontfile = pdf.make_stream(cjk)
        fontfile.Subtype = Name.OpenType
        descendant = pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.CIDFontType0, BaseFont=Name("/" + name),
            CIDSystemInfo=Dictionary(Registry="Adobe", Ordering="Identity", Supplement=0),
            FontDescriptor=descriptor(pdf, name, 4, "FontFile3", fontfile), DW=1000))
        fonts.append((pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name), Encoding=Name("/Identity-H"),
            DescendantFonts=Array([descendant]))), cids))
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 595, 842])
    for n in range(count):
        resources = Dictionary()
        content = b"BT 72 770 Td 14 TL "
        for k in (n % 100, (n + 1) % 100):
            font, cid = fonts[k]
            resources[Name("/F%d" % k)] = font
            text = (b"<" + cid + b">") if cid else (b"(\x01\x02\x03 " + TEXT.encode() + b")")
            content += b"/F%d 11 Tf %s ' " % (k, text)
        content += b"ET\n"
        stream = pdf.make_stream(zlib.compress(content), Filter=Name.FlateDecode)
        page = Dictionary(Type=Name.Page, Parent=root, Contents=stream, Resources=Dictionary(Font=resources))
        root.Kids.append(pdf.make_indirect(page))
    root.Count = count
    pdf.save(out, force_version="1.7")


def fontbytes(path):
    pdf = pikepdf.open(path)
    seen = set()
    total = 0
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/FontDescriptor":
            for key in ("/FontFile", "/FontFile2", "/FontFile3"):
                if key in obj and obj[key].objgen not in seen:
                    seen.add(obj[key].objgen)
                    total += len(obj[key].read_raw_bytes())
    print(total)


if __name__ == "__main__":
    if sys.argv[1] == "fontbytes":
        fontbytes(sys.argv[2])
    else:
        main()
