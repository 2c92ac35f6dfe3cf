#!/usr/bin/python3
"""Fixtures of the text reading tests, and the word agreement of our text with pdftotext.

fixtures DIR     writes into DIR:
                 words.pdf      words each placed on their own (by their own matrices), in
                                lines, in two columns, with a superscript, and turned up the
                                page;
                 glyphs.pdf     codes without a Unicode value: TeX and rule-made glyph
                                names (code 12 among them), a ToUnicode map that gives
                                control characters, a Type 1 program whose own encoding
                                names a code, a composite TrueType font without a map;
                 offpage.pdf    text and annotations inside, across and outside the crop
                                box, on an upright and on a turned page;
                 ligatures.pdf  the ligatures U+FB00 to U+FB06 and U+0133 through a ToUnicode
                                map, and ff, fi, fl, ffi, ffl through glyph names;
                 empty.pdf      four pages: text, no content, an empty content stream, text.
agree PDF OURS...  for each pair, our text of every page of PDF (in OURS) against
                 pdftotext -raw: the ratio of difflib's SequenceMatcher over the white-space-
                 split words of each page, the ligatures U+FB00 to U+FB06 written as their
                 letters on both sides (our default keeps them, pdftotext splits most).
                 Prints per pair "pages N formfeeds F", then one ratio per page.
"""
import difflib
import os
import random
import subprocess
import sys

FONTS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LIGATURES = {0xFB00: "ff", 0xFB01: "fi", 0xFB02: "fl", 0xFB03: "ffi", 0xFB04: "ffl", 0xFB05: "\u017ft", 0xFB06: "st"}


def helvetica(pdf):
    import pikepdf
    return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica,
                                                Encoding=pikepdf.Name.WinAnsiEncoding))


def add_page(pdf, content, fonts, box=(0, 0, 612, 792), **extra):
    import pikepdf
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=pikepdf.Array(box),
                              Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(fonts)))
    if content is not None:
        page.Contents = pdf.make_stream(content.encode("latin-1"))
    for key, value in extra.items():
        page[pikepdf.Name("/" + key)] = value
    pdf.pages.append(pikepdf.Page(page))
    return pdf.pages[-1]


def width(text, size):
    from reportlab.pdfbase.pdfmetrics import stringWidth
    return stringWidth(text, "Helvetica", size)


def placed(words, x, y, size=12, turned=False):
    """Each word in a save/restore of its own with its own matrix, one space apart."""
    out = []
    gap = width(" ", size)
    for w in words:
        m = "0 1 -1 0 %.3f %.3f" % (x, y) if turned else "1 0 0 1 %.3f %.3f" % (x, y)
        out.append("q %s cm BT /F1 %d Tf 0 0 Td (%s) Tj ET Q" % (m, size, w))
        if turned:
            y += width(w, size) + gap
        else:
            x += width(w, size) + gap
    return "\n".join(out)


def words_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    f1 = helvetica(pdf)
    content = "\n".join([
        placed(["The", "quick", "brown", "fox"], 72, 700),
        placed(["jumps", "over", "the", "dog"], 72, 686),
        # A superscript right after its base, then a word after a gap.
        "BT /F1 12 Tf 1 0 0 1 72 660 Tm (x) Tj /F1 8 Tf 4 Ts (2) Tj /F1 12 Tf 0 Ts 1 0 0 1 90 660 Tm (after) Tj ET",
        # Two columns on one line.
        "BT /F1 12 Tf 1 0 0 1 72 630 Tm (Left column) Tj 1 0 0 1 320 630 Tm (Right column) Tj ET",
        # Turned up the page: two lines, the second further right (below in its own frame).
        placed(["Up", "the", "page"], 500, 100, turned=True),
        placed(["second", "line"], 514, 100, turned=True),
    ])
    add_page(pdf, content, {"/F1": f1})
    pdf.save(path)


# --- Glyphs -------------------------------------------------------------------------------

def eexec(data, key, skip=4):
    rng = random.Random(7)
    plain = bytes(rng.randrange(256) for _ in range(skip)) + data
    out = bytearray()
    r = key
    for b in plain:
        c = b ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([247 + (v >> 8), v & 0xFF])
    raise ValueError(v)


def type1_program(name, encoding, first=".notdef"):
    """A Type 1 font whose glyphs are empty and 500 wide, with its own encoding (code to
    name) and the glyph named first as its glyph 0; the three sections of its file."""
    glyphs = [first] + sorted((set(encoding.values()) | {".notdef"}) - {first})
    charstring = eexec(number(0) + number(500) + bytes([13, 14]), 4330)
    enc = "".join("dup %d /%s put\n" % (code, g) for code, g in sorted(encoding.items()))
    clear = ("%%!PS-AdobeFont-1.0: %s 001.000\n11 dict begin\n/FontInfo 1 dict dup begin /FullName (%s) readonly def "
             "end readonly def\n/FontName /%s def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n%s"
             "readonly def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             "/FontBBox {0 0 500 700} readonly def\ncurrentdict end\ncurrentfile eexec\n" % (name, name, name, enc))
    private = bytearray(b"dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                        b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/MinFeature{16 16} def\n"
                        b"/password 5839 def\n/BlueValues [] def\n")
    private += b"2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for g in glyphs:
        private += b"/%s %d RD " % (g.encode(), len(charstring)) + charstring + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    trailer = ("0" * 64 + "\n") * 8 + "cleartomark\n"
    return clear.encode("latin-1"), eexec(bytes(private), 55665), trailer.encode("latin-1")


def cid_truetype(pdf, glyph_chars):
    """A composite font over a TrueType subset whose glyph indexes are DejaVu's, without a
    ToUnicode map; the codes (glyph indexes as two bytes) of the characters."""
    import io
    import pikepdf
    from fontTools import subset
    from fontTools.ttLib import TTFont
    font = TTFont(FONTS)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    gids = [order.index(cmap[ord(ch)]) if ch != "\0" else 1 for ch in glyph_chars]
    options = subset.Options()
    options.retain_gids = True
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(ch) for ch in glyph_chars if ch != "\0"])
    sub.subset(font)
    data = io.BytesIO()
    font.save(data)
    program = pdf.make_stream(data.getvalue())
    program.Length1 = len(data.getvalue())
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/ABCDEF+NoSuchSans"), Flags=4,
        FontBBox=[-1021, -463, 1793, 1232], ItalicAngle=0, Ascent=928, Descent=-236, CapHeight=729, StemV=80,
        FontFile2=program))
    descendant = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=pikepdf.Name("/ABCDEF+NoSuchSans"),
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                         Supplement=0),
        FontDescriptor=descriptor, DW=600, CIDToGIDMap=pikepdf.Name.Identity))
    type0 = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=pikepdf.Name("/ABCDEF+NoSuchSans"),
        Encoding=pikepdf.Name("/Identity-H"), DescendantFonts=[descendant]))
    return type0, "".join("%04X" % g for g in gids)


def glyphs_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    widths = [500] * 10
    # Page 1: names of TeX fonts, rule-made names, a name nobody knows (left out), a
    # code 12 among them; no ToUnicode, no program.
    names = ["angbracketleft", "angbracketright", "negationslash", "nosuchglyphname", "uni2203", "f_f_i",
             "u1D400", "circlecopyrt", "space.alt", "A.sc"]
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/TestMath"), Flags=32,
        FontBBox=[0, 0, 500, 700], ItalicAngle=0, Ascent=700, Descent=0, CapHeight=700, StemV=80))
    math = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name("/TestMath"), FirstChar=12,
        LastChar=21, Widths=widths, FontDescriptor=descriptor,
        Encoding=pikepdf.Dictionary(Differences=[12] + [pikepdf.Name("/" + n) for n in names])))
    add_page(pdf, "BT /F2 12 Tf 72 700 Td (\\014\\015\\016\\017\\020\\021\\022\\023\\024\\025) Tj ET", {"/F2": math})
    # Page 2: a ToUnicode map that gives control characters for codes 12 and 13 (the
    # first is named, the second is not) and a letter for 14.
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
            b"1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <0C> <000C> <0D> <0007> <0E> <0041> "
            b"endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    mapped = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name("/TestMath"), FirstChar=12,
        LastChar=14, Widths=[500, 500, 500], FontDescriptor=descriptor, ToUnicode=pdf.make_stream(cmap),
        Encoding=pikepdf.Dictionary(Differences=[12, pikepdf.Name.angbracketleft, pikepdf.Name.nosuchname])))
    add_page(pdf, "BT /F3 12 Tf 72 700 Td (\\014\\015\\016) Tj ET", {"/F3": mapped})
    # Page 3: a Type 1 program whose own encoding names code 12, under WinAnsiEncoding
    # (which names no code 12) and without an encoding of the font's own.
    clear, private, trailer = type1_program("TestBuiltin", {12: "angbracketleft", 65: "A", 66: "B"})
    program = pdf.make_stream(clear + private + trailer)
    program.Length1, program.Length2, program.Length3 = len(clear), len(private), len(trailer)
    builtin_descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/ABCDEF+TestBuiltin"), Flags=4,
        FontBBox=[0, 0, 500, 700], ItalicAngle=0, Ascent=700, Descent=0, CapHeight=700, StemV=80, FontFile=program))
    fonts = {}
    for key, encoding in (("/F4", pikepdf.Dictionary(BaseEncoding=pikepdf.Name.WinAnsiEncoding)), ("/F5", None)):
        font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                  BaseFont=pikepdf.Name("/ABCDEF+TestBuiltin"), FirstChar=12, LastChar=66,
                                  Widths=[500] * 55, FontDescriptor=builtin_descriptor)
        if encoding is not None:
            font.Encoding = encoding
        fonts[key] = pdf.make_indirect(font)
    # Then a code named .notdef in a program whose glyph 0 is a C, and one whose name
    # neither the glyph list nor the program knows.
    clear, private, trailer = type1_program("TestFirst", {65: "A"}, first="C")
    program = pdf.make_stream(clear + private + trailer)
    program.Length1, program.Length2, program.Length3 = len(clear), len(private), len(trailer)
    first_descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/GHIJKL+TestFirst"), Flags=4,
        FontBBox=[0, 0, 500, 700], ItalicAngle=0, Ascent=700, Descent=0, CapHeight=700, StemV=80, FontFile=program))
    fonts["/F7"] = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name("/GHIJKL+TestFirst"),
        FirstChar=12, LastChar=65, Widths=[500] * 54, FontDescriptor=first_descriptor,
        Encoding=pikepdf.Dictionary(Differences=[12, pikepdf.Name("/.notdef"), pikepdf.Name.nosuchname])))
    add_page(pdf, "BT /F4 12 Tf 72 700 Td (\\014AB) Tj 0 -20 Td /F5 12 Tf (\\014AB) Tj "
             "0 -20 Td /F7 12 Tf (\\014\\015A) Tj ET", fonts)
    # Page 4: a composite TrueType font without a map: its codes are glyph indexes, one
    # of them 12 (a parenthesis in DejaVu), one a glyph no character stands for.
    type0, codes = cid_truetype(pdf, "Hi)\0")
    add_page(pdf, "BT /F6 12 Tf 72 700 Td <%s> Tj ET" % codes, {"/F6": type0})
    pdf.save(path)


# --- Off the page -------------------------------------------------------------------------

def free_text(pdf, font, rect, text):
    import pikepdf
    w, h = rect[2] - rect[0], rect[3] - rect[1]
    appearance = pdf.make_stream(("BT /F1 10 Tf 2 4 Td (%s) Tj ET" % text).encode("latin-1"))
    appearance.Type = pikepdf.Name.XObject
    appearance.Subtype = pikepdf.Name.Form
    appearance.BBox = [0, 0, w, h]
    appearance.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary({"/F1": font}))
    return pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FreeText, Rect=list(rect), Contents=pikepdf.String(text),
        DA=pikepdf.String("/Helv 10 Tf 0 g"), AP=pikepdf.Dictionary(N=appearance)))


def offpage_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    f1 = helvetica(pdf)
    lines = [(72, 700, "inside"), (450, 680, "hidden note"), (700, 660, "beyond the media box"),
             (380, 640, "crossing the edge"), (72, -50, "below the page")]
    content = "\n".join("BT /F1 12 Tf 1 0 0 1 %d %d Tm (%s) Tj ET" % line for line in lines)
    annots = [free_text(pdf, f1, (72, 500, 200, 520), "boxed note"), free_text(pdf, f1, (420, 500, 560, 520),
                                                                           "far note")]
    add_page(pdf, content, {"/F1": f1}, CropBox=pikepdf.Array([0, 0, 400, 792]), Annots=pikepdf.Array(annots))
    # Turned by 90 with a crop box away from the origin: positions are taken from its
    # corner, so the box the runs must touch is turned as well.
    lines = [(150, 300, "kept"), (150, 50, "under the box"), (600, 300, "right of the box")]
    content = "\n".join("BT /F1 12 Tf 1 0 0 1 %d %d Tm (%s) Tj ET" % line for line in lines)
    add_page(pdf, content, {"/F1": f1}, CropBox=pikepdf.Array([100, 100, 500, 700]), Rotate=90)
    pdf.save(path)


def ligatures_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
            b"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <01> <07> <FB00> endbfrange "
            b"2 beginbfchar <08> <0133> <20> <0020> endbfchar endcmap CMapName currentdict /CMap defineresource pop "
            b"end end")
    font = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica, ToUnicode=pdf.make_stream(cmap),
        Encoding=pikepdf.Dictionary(BaseEncoding=pikepdf.Name.WinAnsiEncoding,
                                    Differences=[65] + [pikepdf.Name("/" + n) for n in ("ff", "fi", "fl", "ffi",
                                                                                         "ffl")])))
    add_page(pdf, "BT /F1 12 Tf 72 700 Td (\\001\\002\\003\\004\\005\\006\\007\\010 ABCDE) Tj ET", {"/F1": font})
    pdf.save(path)


def empty_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    f1 = helvetica(pdf)
    add_page(pdf, "BT /F1 12 Tf 72 700 Td (one) Tj ET", {"/F1": f1})
    add_page(pdf, None, {"/F1": f1})
    add_page(pdf, "", {"/F1": f1})
    add_page(pdf, "BT /F1 12 Tf 72 700 Td (four) Tj ET", {"/F1": f1})
    pdf.save(path)


def fixtures(folder):
    words_pdf(os.path.join(folder, "words.pdf"))
    glyphs_pdf(os.path.join(folder, "glyphs.pdf"))
    offpage_pdf(os.path.join(folder, "offpage.pdf"))
    ligatures_pdf(os.path.join(folder, "ligatures.pdf"))
    empty_pdf(os.path.join(folder, "empty.pdf"))


def agree(pdf, ours_path):
    ours = open(ours_path, encoding="utf-8").read().translate(LIGATURES)
    peer = subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"], check=True,
                          capture_output=True).stdout.decode("utf-8", "replace").translate(LIGATURES)
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True).stdout.decode("utf-8", "replace")
    count = int([line for line in info.splitlines() if line.startswith("Pages:")][0].split()[1])
    print("pages %d formfeeds %d" % (count, ours.count("\f")))
    a, b = ours.split("\f"), peer.split("\f")
    for n in range(count):
        x = a[n].split() if n < len(a) else []
        y = b[n].split() if n < len(b) else []
        print("%.4f" % (difflib.SequenceMatcher(None, x, y).ratio() if x or y else 1.0))


if __name__ == "__main__":
    if sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    elif sys.argv[1] == "agree":
        for i in range(2, len(sys.argv) - 1, 2):
            agree(sys.argv[i], sys.argv[i + 1])
    else:
        sys.exit("unknown command " + sys.argv[1])
