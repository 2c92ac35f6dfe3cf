#!/usr/bin/python3
"""Fixtures of the font dictionary and descriptor rules (pikepdf, fontTools).

  pdfdoccopier_fonts_fixtures.py DIR      writes DIR/fonts.pdf and the documents below
  pdfdoccopier_fonts_fixtures.py --facts FILE
                                          prints key=value lines read from FILE

fonts.pdf has one page showing four fonts:
  F1  TrueType DejaVu Sans, embedded, descriptor Flags 4 (symbolic), /Encoding
      /WinAnsiEncoding, /ToUnicode /Identity-H, /Name (F1) as a string;
  F2  Type0 /DejaVuSans-Identity-H over a CIDFontType2 that embeds FontFile2 and has
      no CIDToGIDMap; its descriptor has no FontName, Flags 36 (both bits), no Ascent,
      Descent, CapHeight, ItalicAngle -120, StemV 1200, FontFamily as a name; its
      CIDSystemInfo Registry has the bytes 41 0A 42 and Ordering a zero byte;
  F3  Type1 Helvetica (not embedded), /Name (F3) as a string, a differences encoding
      with /Type /Foo and /BaseEncoding /StandardEncoding;
  F4  TrueType DejaVu Sans, embedded, Flags 32, /Encoding /WinAnsiEncoding, /Name (F4).

invisible.pdf: visible "Shown" in F1 (Helvetica) and, in rendering mode 3, "Hid<01>den"
  in F2 (Helvetica, WinAnsiEncoding: code 1 has no glyph name), neither embedded.
cid_unicode.pdf, cid_nounicode.pdf: "AB" as CIDs 36 and 37 of a non-embedded
  CIDFontType2 /CIDFont (Identity-H, Identity ordering) that no installed font is
  called, with a ToUnicode map giving A and B, and without one.
"""
import sys

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT = "Hello"


def make(folder):
    import pikepdf
    from fontTools.ttLib import TTFont

    data = open(FONT, "rb").read()
    tt = TTFont(FONT)
    scale = 1000.0 / tt["head"].unitsPerEm
    hmtx = tt["hmtx"].metrics
    cmap = tt.getBestCmap()

    pdf = pikepdf.new()
    file2 = pdf.make_stream(data)
    file2.Length1 = len(data)

    def simple_font(name_string, flags):
        widths = [int(round(hmtx[cmap[c]][0] * scale)) if c in cmap else 0 for c in range(32, 127)]
        descriptor = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/DejaVuSans"), Flags=flags,
            FontBBox=[-1021, -463, 1793, 1232], ItalicAngle=0, Ascent=928, Descent=-236,
            CapHeight=729, StemV=80, FontFile2=file2))
        return pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.TrueType, BaseFont=pikepdf.Name("/DejaVuSans"),
            Name=pikepdf.String(name_string), FirstChar=32, LastChar=126, Widths=widths,
            Encoding=pikepdf.Name.WinAnsiEncoding, FontDescriptor=descriptor))

    f1 = simple_font("F1", 4)
    f1.ToUnicode = pikepdf.Name("/Identity-H")
    f4 = simple_font("F4", 32)

    gids = [tt.getGlyphID(cmap[ord(c)]) for c in TEXT]
    cid_descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, Flags=36, FontBBox=[-1021, -463, 1793, 1232],
        ItalicAngle=-120, StemV=1200, FontFamily=pikepdf.Name("/DejaVu"), FontFile2=file2))
    w = []
    for g in sorted(set(gids)):
        w += [g, [int(round(hmtx[tt.getGlyphName(g)][0] * scale))]]
    descendant = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=pikepdf.Name("/DejaVuSans"),
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String(b"A\nB"),
                                         Ordering=pikepdf.String(b"Iden\x00tity"), Supplement=0),
        FontDescriptor=cid_descriptor, DW=1000, W=w))
    tounicode = pdf.make_stream(
        ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def "
         "1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar\n" % len(set(gids)) +
         "".join("<%04X> <%04X>\n" % (g, ord(c)) for g, c in sorted(set(zip(gids, TEXT)))) +
         "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end\n").encode())
    f2 = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=pikepdf.Name("/DejaVuSans-Identity-H"),
        Encoding=pikepdf.Name("/Identity-H"), DescendantFonts=[descendant], ToUnicode=tounicode))

    f3 = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica,
        Name=pikepdf.String("F3"),
        Encoding=pikepdf.Dictionary(Type=pikepdf.Name("/Foo"), BaseEncoding=pikepdf.Name.StandardEncoding,
                                    Differences=[65, pikepdf.Name("/B")])))

    hex_text = "".join("%04X" % g for g in gids)
    content = ("BT /F1 24 Tf 72 700 Td (%s) Tj ET\n"
               "BT /F2 24 Tf 72 650 Td <%s> Tj ET\n"
               "BT /F3 24 Tf 72 600 Td (%s) Tj ET\n"
               "BT /F4 24 Tf 72 550 Td (%s) Tj ET\n" % (TEXT, hex_text, TEXT, TEXT)).encode()
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792],
                              Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=f1, F2=f2, F3=f3, F4=f4)),
                              Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(folder + "/fonts.pdf")


def cases(folder):
    import pikepdf
    from pikepdf import Array, Dictionary, Name, String

    def save(name, fonts, content):
        pdf = pikepdf.new()
        resources = Dictionary(Font=Dictionary({"/" + k: pdf.make_indirect(v(pdf)) for k, v in fonts.items()}))
        page = Dictionary(Type=Name.Page, MediaBox=[0, 0, 300, 200], Resources=resources,
                          Contents=pdf.make_stream(content))
        pdf.pages.append(pikepdf.Page(page))
        pdf.save(folder + "/" + name)

    def helvetica(pdf):
        return Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica, Encoding=Name.WinAnsiEncoding)
    save("invisible.pdf", {"F1": helvetica, "F2": helvetica},
         b"BT /F1 18 Tf 20 150 Td (Shown) Tj ET\nBT /F2 18 Tf 3 Tr 20 100 Td (Hid\x01den) Tj ET\n")

    for name, unicode in (("cid_unicode.pdf", True), ("cid_nounicode.pdf", False)):
        def cid(pdf, unicode=unicode):
            descendant = Dictionary(
                Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/CIDFont"),
                CIDSystemInfo=Dictionary(Registry=String("Adobe"), Ordering=String("Identity"), Supplement=0),
                FontDescriptor=Dictionary(Type=Name.FontDescriptor, FontName=Name("/CIDFont"), Flags=4,
                                          FontBBox=Array([0, 0, 1, 1]), ItalicAngle=0, Ascent=1, Descent=0,
                                          CapHeight=1, StemV=1))
            font = Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/CIDFont"),
                              Encoding=Name("/Identity-H"), DescendantFonts=Array([descendant]))
            if unicode:
                font.ToUnicode = pdf.make_stream(
                    b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
                    b"(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 "
                    b"def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    b"2 beginbfchar <0024> <0041> <0025> <0042> endbfchar\n"
                    b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
            return font
        save(name, {"F1": cid}, b"BT /F1 24 Tf 20 100 Td <00240025> Tj ET\n")


def show(value):
    import pikepdf
    if value is None:
        return "none"
    if isinstance(value, pikepdf.Name):
        return str(value)
    if isinstance(value, pikepdf.String):
        return "(" + "".join(chr(b) if 32 <= b < 127 else "\\x%02x" % b for b in bytes(value)) + ")"
    if isinstance(value, pikepdf.Array):
        return "[" + ",".join(show(v) for v in value) + "]"
    if isinstance(value, pikepdf.Dictionary):
        return "{" + ",".join(k + "=" + show(value[k]) for k in sorted(value.keys())) + "}"
    if isinstance(value, pikepdf.Stream):
        return "stream"
    try:
        return "%g" % float(value)
    except (TypeError, ValueError):
        return repr(value)


def facts(path):
    import pikepdf
    pdf = pikepdf.open(path)
    fonts = pdf.pages[0].Resources.Font
    for name in ("/F1", "/F2", "/F3", "/F4"):
        font = fonts.get(name)
        if font is None:
            print("!missing " + name)
            continue
        for key in ("/Encoding", "/Name", "/ToUnicode"):
            print("%s%s=%s" % (name[1:], key, show(font.get(key))))
    if "/FontDescriptor" in fonts.F1:
        print("F1.FD/Flags=" + show(fonts.F1.FontDescriptor.get("/Flags")))
    descendant = fonts.F2.DescendantFonts[0]
    print("F2.CIDToGIDMap=" + show(descendant.get("/CIDToGIDMap")))
    print("F2.CIDSystemInfo=" + show(descendant.get("/CIDSystemInfo")))
    d = descendant.FontDescriptor
    for key in ("/Type", "/FontName", "/Flags", "/Ascent", "/Descent", "/CapHeight", "/ItalicAngle", "/StemV",
                "/FontFamily"):
        print("F2.FD%s=%s" % (key, show(d.get(key))))


if __name__ == "__main__":
    if sys.argv[1] == "--facts":
        facts(sys.argv[2])
    else:
        make(sys.argv[1])
        cases(sys.argv[1])
