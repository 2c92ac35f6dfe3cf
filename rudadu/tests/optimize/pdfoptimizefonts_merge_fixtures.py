#!/usr/bin/python3
# Inputs of the program-merging, font-merging and renaming tests, written with pikepdf
# (programs from fonts-liberation2 and fonts-urw-base35, glyphs and widths by fontTools)
# into the folder given; fonts by resource name:
#   progs.pdf   TT1, TT2: simple TrueType fonts embedding equal Liberation Sans programs in
#               streams of their own; TTSym: the same program in a symbolic font; TTShare:
#               a font with its own descriptor over TT1's font-file stream; T1Own, T1Cover,
#               T1Gap, T1Win: Nimbus Sans Type 1 programs (each its own stream) showing
#               "Hi" with the program's encoding, Differences over it naming 72 and 105,
#               naming 72 only, and Differences over WinAnsiEncoding.
#   fontmerge.pdf  Sub1, Sub2: Liberation Serif in streams of their own (equal programs),
#               WinAnsi, ToUnicode maps, widths only for the codes each shows ("abc",
#               "xyz"); Cid1, Cid2: Type 0 fonts over CIDFontType2 descendants sharing one
#               Liberation Mono stream, Cid1 with a CIDToGIDMap stream that is the identity
#               except for a CID it does not show, Cid2 with Identity and showing that CID.
#   pairs.pdf   fonts in pairs over one font-file stream per pair (a program per pair):
#               W500/W501 and W500b/W502 (code 65 with those widths), UniA/UniB (both show
#               code 128, fi and f), UniC/UniD (only UniD shows 128), Sys1/Sys2 (Type 0
#               fonts whose descendants differ in CIDSystemInfo only).
#   rename.pdf  Plain: a non-embedded /ABCDEF+OldSans; Embedded: /OldSans embedding Liberation
#               Sans; Comp: a Type 0 /OldSans over a non-embedded CIDFontType2 /OldSans.
# numbers.txt gives, per font, "<resource> <font object> <descriptor> <font file>".
import sys

import pikepdf
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, Stream

out = sys.argv[1]
LIB = "/usr/share/fonts/truetype/liberation2/"
URW = "/usr/share/fonts/type1/urw-base35/"
numbers = []


def save(pdf, name):
    pdf.save(out + "/" + name)
    saved = pikepdf.open(out + "/" + name)
    for page in saved.pages:
        for res, font in page.Resources.Font.items():
            d = font.DescendantFonts[0] if "/DescendantFonts" in font else font
            desc = d.get("/FontDescriptor")
            ff = None
            if desc is not None:
                for key in ("/FontFile", "/FontFile2", "/FontFile3"):
                    if key in desc:
                        ff = desc[key]
            numbers.append("%s/%s %d %d %d" % (name, res[1:], font.objgen[0], desc.objgen[0] if desc is not None else 0,
                                               ff.objgen[0] if ff is not None else 0))


def metrics(path):
    font = TTFont(path)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    scale = 1000.0 / font["head"].unitsPerEm
    return font, cmap, {n: i for i, n in enumerate(order)}, scale


def tounicode(pdf, mapping, two_bytes=False):
    fmt = "<%04X>" if two_bytes else "<%02X>"
    lines = ["/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def", "1 begincodespacerange",
             "<0000> <FFFF>" if two_bytes else "<00> <FF>", "endcodespacerange", "%d beginbfchar" % len(mapping)]
    for code in sorted(mapping):
        lines.append((fmt % code) + " <%s>" % "".join("%04X" % ord(c) for c in mapping[code]))
    lines += ["endbfchar", "endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"]
    return pdf.make_indirect(Stream(pdf, "\n".join(lines).encode()))


def fontfile2(pdf, path):
    data = open(path, "rb").read()
    return pdf.make_indirect(Stream(pdf, data, Length1=len(data)))


def descriptor(pdf, name, flags, **files):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                   FontBBox=Array([-600, -300, 2000, 1000]), ItalicAngle=0, Ascent=905, Descent=-212, CapHeight=716,
                   StemV=80)
    for k, v in files.items():
        d[Name("/" + k)] = v
    return pdf.make_indirect(d)


def truetype(pdf, name, path, stream, flags=32, encoding=Name.WinAnsiEncoding, shown=None, widths=None, **extra):
    font, cmap, gids, scale = metrics(path)
    ws = []
    for code in range(32, 256):
        try:
            ch = bytes([code]).decode("cp1252")
        except UnicodeDecodeError:
            ws.append(0)
            continue
        g = cmap.get(ord(ch))
        w = int(round(font["hmtx"][g][0] * scale)) if g else 0
        if shown is not None and chr(code) not in shown:
            w = 0
        if widths and code in widths:
            w = widths[code]
        ws.append(w)
    d = Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + name), FirstChar=32, LastChar=255,
                   Widths=Array(ws), FontDescriptor=descriptor(pdf, name, flags, FontFile2=stream))
    if encoding is not None:
        d.Encoding = encoding
    for k, v in extra.items():
        d[Name("/" + k)] = v
    return pdf.make_indirect(d)


def type0(pdf, name, path, stream, cidtogid=Name.Identity, supplement=0):
    font, cmap, gids, scale = metrics(path)
    cid = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/" + name),
                                       CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"),
                                                                Ordering=pikepdf.String("Identity"),
                                                                Supplement=supplement),
                                       DW=600, CIDToGIDMap=cidtogid,
                                       FontDescriptor=descriptor(pdf, name, 32, FontFile2=stream)))
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name),
                                        Encoding=Name("/Identity-H"), DescendantFonts=Array([cid])))


def gid_text(path, text):
    font, cmap, gids, scale = metrics(path)
    return "".join("%04X" % gids[cmap[ord(c)]] for c in text)


def type1_stream(pdf, path):
    d = open(path, "rb").read()
    i = d.find(b"eexec") + len(b"eexec")
    while d[i:i + 1] in (b"\r", b"\n"):
        i += 1
    t = d.rfind(b"cleartomark")
    while d[t - 1:t] in (b"0", b"\r", b"\n"):
        t -= 1
    return pdf.make_indirect(Stream(pdf, d, Length1=i, Length2=t - i, Length3=len(d) - t))


def type1(pdf, name, stream, encoding=None):
    d = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + name),
                   FontDescriptor=descriptor(pdf, name, 32, FontFile=stream))
    if encoding is not None:
        d.Encoding = encoding
    return pdf.make_indirect(d)


def page(pdf, fonts, lines):
    content = []
    for i, (res, text, hexa) in enumerate(lines):
        shown = "<%s>" % text if hexa else "(%s)" % text
        content.append("BT /%s 16 Tf 40 %d Td %s Tj ET" % (res, 760 - 24 * i, shown))
    pdf.pages.append(pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                             Resources=Dictionary(Font=fonts),
                                             Contents=Stream(pdf, "\n".join(content).encode()))))


def progs():
    pdf = pikepdf.new()
    sans = LIB + "LiberationSans-Regular.ttf"
    s1 = fontfile2(pdf, sans)
    fonts = Dictionary(TT1=truetype(pdf, "LiberationSans", sans, s1),
                       TT2=truetype(pdf, "LiberationSans", sans, fontfile2(pdf, sans)),
                       TTSym=truetype(pdf, "LiberationSans", sans, fontfile2(pdf, sans), flags=4, encoding=None),
                       TTShare=truetype(pdf, "LiberationSans", sans, s1),
                       T1Own=type1(pdf, "NimbusSans-Regular", type1_stream(pdf, URW + "NimbusSans-Regular.t1")),
                       T1Cover=type1(pdf, "NimbusSans-Regular", type1_stream(pdf, URW + "NimbusSans-Regular.t1"),
                                     Dictionary(Type=Name.Encoding, Differences=Array([72, Name.H, 105, Name.i]))),
                       T1Gap=type1(pdf, "NimbusSans-Regular", type1_stream(pdf, URW + "NimbusSans-Regular.t1"),
                                   Dictionary(Type=Name.Encoding, Differences=Array([72, Name.H]))),
                       T1Win=type1(pdf, "NimbusSans-Regular", type1_stream(pdf, URW + "NimbusSans-Regular.t1"),
                                   Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                              Differences=Array([72, Name.H]))))
    page(pdf, fonts, [("TT1", "Hello", False), ("TT2", "World", False), ("TTSym", "Sym", False),
                      ("TTShare", "Shared", False), ("T1Own", "Hi", False), ("T1Cover", "Hi", False),
                      ("T1Gap", "Hi", False), ("T1Win", "Hi", False)])
    save(pdf, "progs.pdf")


def fontmerge():
    pdf = pikepdf.new()
    serif = LIB + "LiberationSerif-Regular.ttf"
    mono = LIB + "LiberationMono-Regular.ttf"
    sub1 = truetype(pdf, "LiberationSerif", serif, fontfile2(pdf, serif), shown="abc",
                    ToUnicode=tounicode(pdf, {ord(c): c for c in "abc"}))
    sub2 = truetype(pdf, "LiberationSerif", serif, fontfile2(pdf, serif), shown="xyz",
                    ToUnicode=tounicode(pdf, {ord(c): c for c in "xyz"}))
    font, cmap, gids, scale = metrics(mono)
    hidden = gids[cmap[ord("Z")]]
    count = len(gids)
    data = bytearray()
    for c in range(count):
        g = 0 if c == hidden else c
        data += bytes([g >> 8, g & 0xFF])
    shared = fontfile2(pdf, mono)
    cid1 = type0(pdf, "LiberationMono", mono, shared, cidtogid=pdf.make_indirect(Stream(pdf, bytes(data))))
    cid2 = type0(pdf, "LiberationMono", mono, shared)
    cid1.ToUnicode = tounicode(pdf, {gids[cmap[ord(c)]]: c for c in "Hello"}, True)
    cid2.ToUnicode = tounicode(pdf, {gids[cmap[ord(c)]]: c for c in "Zoo"}, True)
    fonts = Dictionary(Sub1=sub1, Sub2=sub2, Cid1=cid1, Cid2=cid2)
    page(pdf, fonts, [("Sub1", "abc cab", False), ("Sub2", "xyz zyx", False),
                      ("Cid1", gid_text(mono, "Hello"), True), ("Cid2", gid_text(mono, "Zoo"), True)])
    save(pdf, "fontmerge.pdf")


def pairs():
    pdf = pikepdf.new()
    fonts = Dictionary()
    lines = []

    def pair(a, b, path, fa, fb, ta, tb):
        s = fontfile2(pdf, path)
        fonts[Name("/" + a)] = fa(s)
        fonts[Name("/" + b)] = fb(s)
        lines.append((a, ta, False))
        lines.append((b, tb, False))

    def tt(path, widths=None, tu=None):
        return lambda s: truetype(pdf, "Pair", path, s, widths=widths,
                                  **({"ToUnicode": tounicode(pdf, tu)} if tu else {}))

    pair("W500", "W501", LIB + "LiberationSans-Bold.ttf", tt(LIB + "LiberationSans-Bold.ttf", {65: 500}),
         tt(LIB + "LiberationSans-Bold.ttf", {65: 501}), "AAA", "AAA")
    pair("W500b", "W502", LIB + "LiberationSans-Italic.ttf", tt(LIB + "LiberationSans-Italic.ttf", {65: 500}),
         tt(LIB + "LiberationSans-Italic.ttf", {65: 502}), "AAA", "AAA")
    base = {ord(c): c for c in "ABC"}
    fi = dict(base)
    fi[128] = "\ufb01"
    f = dict(base)
    f[128] = "f"
    pair("UniA", "UniB", LIB + "LiberationSerif-Bold.ttf", tt(LIB + "LiberationSerif-Bold.ttf", tu=fi),
         tt(LIB + "LiberationSerif-Bold.ttf", tu=f), "AB\\200", "BC\\200")
    pair("UniC", "UniD", LIB + "LiberationSerif-Italic.ttf", tt(LIB + "LiberationSerif-Italic.ttf", tu=fi),
         tt(LIB + "LiberationSerif-Italic.ttf", tu=f), "AB", "BC\\200")
    mono = LIB + "LiberationMono-Bold.ttf"
    s = fontfile2(pdf, mono)
    fonts.Sys1 = type0(pdf, "PairMono", mono, s, supplement=0)
    fonts.Sys2 = type0(pdf, "PairMono", mono, s, supplement=1)
    lines.append(("Sys1", gid_text(mono, "Hi"), True))
    lines.append(("Sys2", gid_text(mono, "Ho"), True))
    page(pdf, fonts, lines)
    save(pdf, "pairs.pdf")


def rename():
    pdf = pikepdf.new()
    sans = LIB + "LiberationSans-Regular.ttf"
    plain = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/ABCDEF+OldSans"),
                                         Encoding=Name.WinAnsiEncoding, FirstChar=32, LastChar=126,
                                         Widths=Array([556] * 95),
                                         FontDescriptor=descriptor(pdf, "ABCDEF+OldSans", 32)))
    embedded = truetype(pdf, "OldSans", sans, fontfile2(pdf, sans))
    cid = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/OldSans"),
                                       CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"),
                                                                Ordering=pikepdf.String("Identity"), Supplement=0),
                                       DW=600, FontDescriptor=descriptor(pdf, "OldSans", 32)))
    comp = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/OldSans"),
                                        Encoding=Name("/Identity-H"), DescendantFonts=Array([cid])))
    page(pdf, Dictionary(Plain=plain, Embedded=embedded, Comp=comp),
         [("Plain", "plain", False), ("Embedded", "embedded", False), ("Comp", "002B0048", True)])
    save(pdf, "rename.pdf")


progs()
fontmerge()
pairs()
rename()
with open(out + "/numbers.txt", "w") as fnum:
    fnum.write("\n".join(numbers) + "\n")
