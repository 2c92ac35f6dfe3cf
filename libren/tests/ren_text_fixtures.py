#!/usr/bin/python3
"""Writes the text painter's peer fixtures: one-page PDF files of 144 x 108 points into the
folder given, one per feature, and prints their names with the feature each belongs to, a
line each ("name feature"). Fonts come from the Debian font packages (fonts-liberation2,
fonts-urw-base35, fonts-ipafont-gothic); a fixture whose font is missing is left out.

Usage: ren_text_fixtures.py FOLDER
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ren_content_fixtures import pdf, stream  # noqa: E402

try:
    from fontTools.ttLib import TTFont
except ImportError:  # the embedded fixtures need fontTools
    TTFont = None

LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
URW_T1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"
IPA = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"

WINANSI_TEXT = "Hamburgefonts 0123"


def compressed(entries, data):
    return stream(entries + " /Filter /FlateDecode", zlib.compress(data))


def simple_widths(font, first=32, last=126):
    """WinAnsi widths in 1/1000 em from a font's cmap and hmtx."""
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    hmtx = font["hmtx"]
    out = []
    for c in range(first, last + 1):
        g = cmap.get(c)
        out.append(int(round(hmtx[g][0] * scale)) if g else 0)
    return "[" + " ".join(str(w) for w in out) + "]"


def text_page(font_resource, lines, extra, size=14):
    content = "BT /F1 %d Tf 8 80 Td %d TL\n" % (size, size + 4)
    for line in lines:
        content += "(%s) Tj T*\n" % line
    content += "ET\n"
    return pdf(content, "<< /Font << /F1 %s >> >>" % font_resource, extra)


def write(folder, name, feature, data, listing):
    with open(os.path.join(folder, name + ".pdf"), "wb") as f:
        f.write(data)
    listing.append("%s %s" % (name, feature))


def standard_fonts(folder, listing):
    content = ("BT /F1 14 Tf 6 84 Td (Helvetica Text) Tj ET\n"
               "BT /F2 14 Tf 6 62 Td (Times-Roman Text) Tj ET\n"
               "BT /F3 14 Tf 6 40 Td (Courier Bold) Tj ET\n")
    res = ("<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>")
    extra = ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>"]
    write(folder, "std14", "substitutes", pdf(content, res, extra), listing)
    # A subset prefix and a style suffix on a name of no standard font, with widths.
    content = "BT /F1 14 Tf 6 60 Td (Arial,Bold subset) Tj ET\n"
    extra = ["<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold /FirstChar 32 /LastChar 126 "
             "/Widths [%s] /Encoding /WinAnsiEncoding >>" % " ".join(["556"] * 95)]
    write(folder, "arial", "substitutes", pdf(content, "<< /Font << /F1 5 0 R >> >>", extra), listing)
    content = ("BT /F1 18 Tf 6 70 Td (abgdpqABGD) Tj ET\n"
               "BT /F2 18 Tf 6 30 Td (3456789nopq) Tj ET\n")
    extra = ["<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"]
    write(folder, "symbol", "symbol", pdf(content, "<< /Font << /F1 5 0 R /F2 6 0 R >> >>", extra), listing)


def modes(folder, listing):
    """Modes 0 to 3 side by side, then the clip modes 4 to 7 each clipping a stripe pattern."""
    content = "0 0 1 RG 0.8 w 1 0 0 rg\n"
    for mode in range(4):
        content += "BT /F1 24 Tf %d Tr %d 78 Td (Ag) Tj ET\n" % (mode, 4 + 36 * mode)
    for mode in range(4, 8):
        x = 4 + 36 * (mode - 4)
        content += "q BT /F1 30 Tf %d Tr %d 30 Td (Wg) Tj ET\n" % (mode, x)
        content += "0 0.6 0 rg %d 20 30 40 re f Q\n" % x
    content += "q BT /F1 28 Tf 7 Tr 10 2 Td (clip) Tj ET 0.2 0.2 0.8 rg 0 0 144 26 re f Q\n"
    res = "<< /Font << /F1 5 0 R >> >>"
    extra = ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"]
    write(folder, "modes", "modes", pdf(content, res, extra), listing)


def spacing(folder, listing):
    content = ("BT /F1 12 Tf 4 88 Td [(T) 120 (o) -400 (TJ) 1000 (moves)] TJ ET\n"
               "BT /F1 12 Tf 2 Tc 4 70 Td (Char spacing) Tj ET\n"
               "BT /F1 12 Tf 8 Tw 4 52 Td (word spacing here) Tj ET\n"
               "BT /F1 12 Tf 150 Tz 4 34 Td (Scaled 150) Tj ET\n"
               "BT /F1 12 Tf 4 16 Td (Rise) Tj 4 Ts (up) Tj -3 Ts (down) Tj ET\n")
    res = "<< /Font << /F1 5 0 R >> >>"
    extra = ["<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"]
    write(folder, "spacing", "layout", pdf(content, res, extra), listing)
    # A rotated, skewed text matrix.
    content = "BT /F1 16 Tf 0.866 0.5 -0.5 0.866 30 10 Tm (Turned text) Tj ET\n" \
              "BT /F1 16 Tf 1 0 0.4 1 60 80 Tm (Skewed) Tj ET\n"
    write(folder, "matrix", "layout", pdf(content, res, extra), listing)


def embedded(folder, listing):
    if TTFont is None:
        return
    if os.path.exists(LIBERATION):
        data = open(LIBERATION, "rb").read()
        font = TTFont(LIBERATION)
        extra = ["<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSerif /FirstChar 32 /LastChar 126 "
                 "/Widths %s /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % simple_widths(font),
                 "<< /Type /FontDescriptor /FontName /LiberationSerif /Flags 32 /FontBBox [-600 -300 2000 1000] "
                 "/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 7 0 R >>",
                 compressed("/Length1 %d" % len(data), data)]
        write(folder, "truetype", "embedded", text_page("5 0 R", [WINANSI_TEXT, "TrueType program"], extra),
              listing)
    if os.path.exists(URW_OTF):
        font = TTFont(URW_OTF)
        cff = font.reader["CFF "]
        widths = simple_widths(font)
        desc = ("<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1200 1000] "
                "/ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>")
        extra = ["<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 126 "
                 "/Widths %s /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % widths, desc,
                 compressed("/Subtype /Type1C", cff)]
        write(folder, "cff", "embedded", text_page("5 0 R", [WINANSI_TEXT, "Bare CFF program"], extra), listing)
        data = open(URW_OTF, "rb").read()
        extra = [extra[0], extra[1], compressed("/Subtype /OpenType", data)]
        write(folder, "opentype", "embedded", text_page("5 0 R", [WINANSI_TEXT, "OpenType program"], extra),
              listing)
    if os.path.exists(URW_T1):
        data = open(URW_T1, "rb").read()
        cut = data.index(b"eexec") + len(b"eexec") + 1
        afm = URW_T1[:-3] + ".afm"
        widths = {}
        if os.path.exists(afm):
            for line in open(afm, encoding="latin-1"):
                if line.startswith("C "):
                    parts = [p.strip() for p in line.split(";")]
                    code = int(parts[0].split()[1])
                    wx = int(float(parts[1].split()[1]))
                    if code >= 0:
                        widths[code] = wx
        w = "[" + " ".join(str(widths.get(c, 0)) for c in range(32, 127)) + "]"
        extra = ["<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 126 "
                 "/Widths %s /FontDescriptor 6 0 R >>" % w,
                 "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [-200 -300 1200 1000] "
                 "/ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
                 compressed("/Length1 %d /Length2 %d /Length3 0" % (cut, len(data) - cut), data)]
        write(folder, "type1", "embedded", text_page("5 0 R", [WINANSI_TEXT, "Type 1 program"], extra), listing)


def cid(folder, listing):
    if TTFont is None or not os.path.exists(IPA):
        return
    data = open(IPA, "rb").read()
    font = TTFont(IPA)
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    text = "日本語のテキスト"
    gids = [font.getGlyphID(cmap[ord(ch)]) for ch in text]
    hexs = "".join("%04X" % g for g in gids)
    w = " ".join("%d [%d]" % (g, round(font["hmtx"][font.getGlyphName(g)][0] * scale)) for g in gids)
    descendant = ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /IPAGothic /CIDSystemInfo << /Registry (Adobe) "
                  "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [%s] /DW 1000 "
                  "/CIDToGIDMap /Identity >>" % w)
    desc = ("<< /Type /FontDescriptor /FontName /IPAGothic /Flags 4 /FontBBox [0 -140 1000 880] /ItalicAngle 0 "
            "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>")
    for name, enc in (("cid_h", "Identity-H"), ("cid_v", "Identity-V")):
        type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /IPAGothic /Encoding /%s /DescendantFonts [6 0 R] >>" % enc
        if enc == "Identity-H":
            content = "BT /F1 14 Tf 6 70 Td <%s> Tj ET BT /F1 10 Tf 6 30 Td <%s> Tj ET\n" % (hexs, hexs)
        else:
            content = "BT /F1 11 Tf 40 100 Td <%s> Tj ET BT /F1 11 Tf 90 100 Td <%s> Tj ET\n" % (hexs, hexs)
        extra = [type0, descendant, desc, compressed("/Length1 %d" % len(data), data)]
        write(folder, name, "cid", pdf(content, "<< /Font << /F1 5 0 R >> >>", extra), listing)


def type3(folder, listing):
    # a: a d1 square with a hole; b: a d0 glyph in its own colours; c: a d1 triangle.
    procs = {
        "a": "1000 0 0 0 800 800 d1 0 0 m 800 0 l 800 800 l 0 800 l h 200 200 m 200 600 l 600 600 l 600 200 l h f",
        "b": "1000 0 d0 0 0.5 0 rg 0 0 800 800 re f 1 1 0 rg 200 200 400 400 re f",
        "c": "1000 0 0 0 800 800 d1 1 0 0 rg 0 0 m 800 0 l 400 800 l f",
    }
    objs = ["<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
            "/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] >>"]
    for k in "abc":
        objs.append(stream("", procs[k]))
    content = "BT /F1 24 Tf 0 0 1 rg 6 70 Td (abcabc) Tj ET BT /F1 14 Tf 1 0 1 rg 6 30 Td (cab) Tj ET\n"
    write(folder, "type3", "type3", pdf(content, "<< /Font << /F1 5 0 R >> >>", objs), listing)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    listing = []
    standard_fonts(folder, listing)
    modes(folder, listing)
    spacing(folder, listing)
    embedded(folder, listing)
    cid(folder, listing)
    type3(folder, listing)
    print("\n".join(listing))


if __name__ == "__main__":
    main()
