#!/usr/bin/python3
"""Writes the seed corpus of optfont_fuzz (rudadu/optimize).

    make_optfont_seeds.py
Each seed is two bytes of stage bits (see optfont_fuzz.cpp) and a small PDF whose fonts
are cut down with fontTools (TrueType, OpenType CFF) or t1disasm and t1asm (Type 1):
simple TrueType with WinAnsi and restating Differences, Type 0 fonts with Identity and
stream CIDToGIDMap, an OpenType CFF CID font and a simple one, shared descriptors and
font files (also for 200 fonts with their own Differences), a TrueType program
under FontFile3, Type 1 with ToUnicode and no Widths, and
fonts without programs.
"""

import io
import os
import re
import subprocess
import tempfile

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, Stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "optfont_fuzz")
LIB = "/usr/share/fonts/truetype/liberation2/"
URW = "/usr/share/fonts/"
TEXT = "Hello World ABCZ'"


def cut(path, text):
    f = TTFont(path)
    s = subset.Subsetter(subset.Options(notdef_outline=True, name_IDs=["*"], glyph_names=True,
                                        drop_tables=["GSUB", "GPOS", "kern", "DSIG"]))
    s.populate(text=text)
    s.subset(f)
    b = io.BytesIO()
    f.save(b)
    return b.getvalue(), f


def cut_type1(path, names):
    text = subprocess.run(["t1disasm", path], capture_output=True).stdout.decode("latin-1")
    head, rest = text.split("/CharStrings", 1)
    head = head.rsplit("\n", 1)
    body, tail = rest.split("\nend\n", 1)
    glyphs = re.split(r"\n(?=/)", body.split("\n", 1)[1])
    kept = [g for g in glyphs if g.split()[0][1:] in names]
    out = head[0] + "\n" + head[1] + "/CharStrings %d dict dup begin\n" % len(kept) + "\n".join(kept) + \
        "\nend\n" + tail
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "f.txt")
        open(src, "w", encoding="latin-1").write(out)
        return subprocess.run(["t1asm", "-a", src], capture_output=True).stdout


def tounicode(pdf, mapping, two=False):
    rows = "".join(("<%04X> <%04X>\n" if two else "<%02X> <%04X>\n") % (c, ord(t)) for c, t in sorted(mapping.items()))
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def 1 begincodespacerange " +
            ("<0000> <FFFF>" if two else "<00> <FF>") + " endcodespacerange %d beginbfchar\n" % len(mapping) +
            rows + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    return pdf.make_indirect(Stream(pdf, cmap.encode()))


def descriptor(pdf, name, flags=32, **files):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                   FontBBox=Array([-200, -300, 1200, 1000]), ItalicAngle=0, Ascent=900, Descent=-200,
                   CapHeight=700, StemV=80)
    for k, v in files.items():
        d[Name("/" + k)] = v
    return pdf.make_indirect(d)


def stream(pdf, data, **extra):
    s = Stream(pdf, data)
    for k, v in extra.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def page(pdf, fonts, content):
    pdf.pages.append(pikepdf.Page(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 300, 200]),
        Resources=Dictionary(Font=Dictionary({"/" + k: v for k, v in fonts.items()})),
        Contents=pdf.make_stream(content.encode("latin-1")))))


def show(font, y, s):
    return "BT /%s 12 Tf 10 %d Td (%s) Tj ET\n" % (font, y, s.replace("(", "\\(").replace(")", "\\)"))


def show_hex(font, y, codes):
    return "BT /%s 12 Tf 10 %d Td <%s> Tj ET\n" % (font, y, "".join("%04X" % c for c in codes))


def save(pdf, name, stages):
    b = io.BytesIO()
    pdf.save(b, compress_streams=True)
    open(os.path.join(OUT, name), "wb").write(bytes([stages & 0xFF, stages >> 8]) + b.getvalue())


def simple_truetype(pdf, file, encoding, text=TEXT):
    data, f = cut(LIB + file, text)
    fd = descriptor(pdf, "ABCDEF+" + file[:-4], FontFile2=stream(pdf, data, Length1=len(data)))
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/ABCDEF+" + file[:-4]),
                                        FontDescriptor=fd, Encoding=encoding, Name=Name.F1))


def type0(pdf, file, key, subtype, cidmap, text, base):
    data, f = cut(file, text)
    order = f.getGlyphOrder()
    cmap = f.getBestCmap()
    gids = [order.index(cmap[ord(ch)]) for ch in text]
    extra = {"Length1": len(data)} if key == "FontFile2" else {"Subtype": Name.OpenType}
    fd = descriptor(pdf, base, flags=4, **{key: stream(pdf, data, **extra)})
    cid = Dictionary(Type=Name.Font, Subtype=subtype, BaseFont=Name("/" + base), FontDescriptor=fd, DW=600,
                     CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                              Supplement=0), W=Array([1, Array([500, 600])]))
    codes = gids
    if cidmap == "stream":
        table = bytearray(256)
        for ch, g in zip(text, gids):
            table[2 * ord(ch) + 1] = g
        cid.CIDToGIDMap = stream(pdf, bytes(table))
        codes = [ord(ch) for ch in text]
    elif cidmap:
        cid.CIDToGIDMap = Name.Identity
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + base),
                                        Encoding=Name("/Identity-H"), DescendantFonts=Array([pdf.make_indirect(cid)]),
                                        ToUnicode=tounicode(pdf, dict(zip(codes, text)), True)))
    return font, codes


def main():
    os.makedirs(OUT, exist_ok=True)
    # TrueType, with restating Differences.
    pdf = pikepdf.new()
    diff = Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding, Differences=Array([65, Name.A, Name.B]))
    f1 = simple_truetype(pdf, "LiberationSans-Regular.ttf", Name.WinAnsiEncoding)
    f2 = simple_truetype(pdf, "LiberationSerif-Regular.ttf", diff)
    page(pdf, {"F1": f1, "F2": f2}, show("F1", 150, "Hello World") + show("F2", 100, "ABCZ"))
    save(pdf, "truetype-subset", 0x001)
    save(pdf, "truetype-type1", 0x041)
    save(pdf, "truetype-unembed", 0x008)
    save(pdf, "truetype-embed", 0x021)
    save(pdf, "truetype-all", 0x3FF)
    # Type 0 over TrueType, Identity and stream maps.
    pdf = pikepdf.new()
    a, ca = type0(pdf, LIB + "LiberationSans-Regular.ttf", "FontFile2", Name.CIDFontType2, "identity", "Hello",
                  "LiberationSans")
    b, cb = type0(pdf, LIB + "LiberationSans-Regular.ttf", "FontFile2", Name.CIDFontType2, "stream", "World",
                  "LiberationSans")
    page(pdf, {"F1": a, "F2": b}, show_hex("F1", 150, ca) + show_hex("F2", 100, cb))
    save(pdf, "cid-subset", 0x001)
    save(pdf, "cid-unembed", 0x109)
    # OpenType CFF: a CID font and a simple font.
    pdf = pikepdf.new()
    c, cc = type0(pdf, URW + "opentype/urw-base35/NimbusSans-Regular.otf", "FontFile3", Name.CIDFontType0,
                  "identity", "OpenType", "NimbusSans-Regular")
    data, _ = cut(URW + "opentype/urw-base35/NimbusRoman-Regular.otf", "Simple")
    fd = descriptor(pdf, "NimbusRoman-Regular", FontFile3=stream(pdf, data, Subtype=Name.OpenType))
    s = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/NimbusRoman-Regular"),
                                     FontDescriptor=fd, Encoding=Name.WinAnsiEncoding))
    page(pdf, {"F1": c, "F2": s}, show_hex("F1", 150, cc) + show("F2", 100, "Simple"))
    save(pdf, "otf-subset", 0x001)
    save(pdf, "otf-compact", 0x083)
    # Shared descriptor and font file; a TrueType program under FontFile3.
    pdf = pikepdf.new()
    f1 = simple_truetype(pdf, "LiberationSans-Regular.ttf", Name.WinAnsiEncoding)
    f2 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=f1.BaseFont,
                                      FontDescriptor=f1.FontDescriptor, Encoding=Name.MacRomanEncoding))
    data, _ = cut(LIB + "LiberationMono-Regular.ttf", TEXT)
    f3 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.LiberationMono,
                                      FontDescriptor=descriptor(pdf, "LiberationMono", FontFile3=stream(pdf, data)),
                                      Encoding=Name.WinAnsiEncoding))
    page(pdf, {"F1": f1, "F2": f2, "F3": f3}, show("F1", 150, "Hello") + show("F2", 100, "World") +
         show("F3", 50, "ABC"))
    save(pdf, "shared-subset", 0x001)
    save(pdf, "shared-merge", 0x007)
    # Many fonts over one descriptor and font file, each with its own Differences.
    pdf = pikepdf.new()
    base = simple_truetype(pdf, "LiberationSans-Regular.ttf", Name.WinAnsiEncoding)
    fonts = {"F0": base}
    content = show("F0", 150, "Many")
    for i in range(1, 200):
        enc = Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                         Differences=Array([32 + i % 90, Name.A]))
        fonts["F%d" % i] = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=base.BaseFont,
                                                        FontDescriptor=base.FontDescriptor, Encoding=enc))
        content += "BT /F%d 12 Tf 10 %d Td (A) Tj ET\n" % (i, i % 180)
    page(pdf, fonts, content)
    save(pdf, "many-shared-subset", 0x001)
    # Type 1 with ToUnicode and no Widths.
    pdf = pikepdf.new()
    t1 = cut_type1(URW + "type1/urw-base35/NimbusSans-Regular.t1", {".notdef", "A", "B", "C", "Z", "quotesingle"})
    n1 = t1.find(b"eexec") + 6
    n3 = t1.find(b"0000000000", n1)
    fd = descriptor(pdf, "ABCDEF+NimbusSans-Regular", CharSet=pikepdf.String("/A/B/C/Z"),
                    FontFile=stream(pdf, t1, Length1=n1, Length2=n3 - n1, Length3=len(t1) - n3))
    t = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/ABCDEF+NimbusSans-Regular"),
                                     FontDescriptor=fd, Encoding=Name.WinAnsiEncoding,
                                     ToUnicode=tounicode(pdf, {65: "A", 66: "B", 67: "C", 90: "Z", 39: "\u2019"})))
    h = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    page(pdf, {"F1": t, "F2": h}, show("F1", 150, "ABCZ'") + show("F2", 100, "Helvetica"))
    save(pdf, "type1-subset", 0x001)
    save(pdf, "type1-compact", 0x081)
    save(pdf, "type1-standard", 0x018)
    save(pdf, "type1-embed", 0x020)


main()
