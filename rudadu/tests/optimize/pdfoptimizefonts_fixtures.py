#!/usr/bin/python3
# Inputs of the optimizer's font-stage tests, written with pikepdf and fontTools into the
# folder given, from the fonts of fonts-liberation2 (TrueType) and fonts-urw-base35
# (Type 1 and OpenType CFF):
#   truetype.pdf   LiberationSans embedded whole (FontFile2, WinAnsiEncoding, widths, a
#                  Name entry) and LiberationSerif whose Differences restate WinAnsi names,
#                  without Widths;
#   type1.pdf      NimbusSans as a Type 1 FontFile with a subset tag, a CharSet, a
#                  ToUnicode map and no Widths, showing A to Z; a second Type 1 font selected
#                  that shows nothing; a third, with widths, whose ToUnicode map gives code 39
#                  as U+2019;
#   cid.pdf        two Type 0 fonts over LiberationSans: Identity CIDToGIDMap, and a
#                  CIDToGIDMap stream (CIDs are the Unicode values);
#   otf.pdf        a Type 0 font over NimbusSans.otf (CIDFontType0, FontFile3 OpenType,
#                  Identity CIDToGIDMap) and a simple font over NimbusRoman.otf;
#   otfdup.pdf, otfunused.pdf, otffull.pdf  a Type 0 font over NimbusSans.otf with a
#                  CIDToGIDMap stream: used CIDs 1 and 2 on one glyph; CID 2 on the
#                  glyph of CID 1 but unused; 65535 CIDs, all taken;
#   form.pdf       LiberationSans shown by the page and by a text field's appearance;
#   shared.pdf     two TrueType fonts (WinAnsi and MacRoman) sharing one descriptor and
#                  one font file;
#   ttff3.pdf      a TrueType program under FontFile3 in a font that says Type1;
#   nonembedded.pdf LiberationSans and LiberationMono referenced without programs, the
#                  first twice, the second without Encoding;
#   pdfa1.pdf      type1.pdf claiming PDF/A-1b; pdfa1tt.pdf truetype.pdf claiming it.
import sys

import pikepdf
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, Stream

out = sys.argv[1]
LIB = "/usr/share/fonts/truetype/liberation2/"
URW_T1 = "/usr/share/fonts/type1/urw-base35/"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/"
WINANSI = {c: chr(c) for c in range(32, 127)}


def tounicode(pdf, mapping, two_bytes=False):
    lines = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             "/CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange",
             "<0000> <FFFF> endcodespacerange" if two_bytes else "<00> <FF> endcodespacerange"]
    items = sorted(mapping.items())
    for i in range(0, len(items), 100):
        chunk = items[i:i + 100]
        lines.append("%d beginbfchar" % len(chunk))
        for code, text in chunk:
            fmt = "<%04X>" if two_bytes else "<%02X>"
            lines.append((fmt % code) + " <" + "".join("%04X" % ord(ch) for ch in text) + ">")
        lines.append("endbfchar")
    lines += ["endcmap CMapName currentdict /CMap defineresource pop end end"]
    return pdf.make_indirect(Stream(pdf, "\n".join(lines).encode()))


def ttf_metrics(path):
    f = TTFont(path)
    upm = f["head"].unitsPerEm
    cmap = f.getBestCmap()
    order = f.getGlyphOrder()
    gid = {name: i for i, name in enumerate(order)}
    hmtx = f["hmtx"]
    head = f["head"]
    os2 = f["OS/2"]
    scale = 1000.0 / upm

    def width_of_char(ch):
        name = cmap.get(ord(ch))
        return int(round(hmtx[name][0] * scale)) if name else 0

    def gid_of_char(ch):
        name = cmap.get(ord(ch))
        return gid[name] if name else 0

    def width_of_gid(g):
        return int(round(hmtx[order[g]][0] * scale))

    box = [int(head.xMin * scale), int(head.yMin * scale), int(head.xMax * scale), int(head.yMax * scale)]
    return dict(width=width_of_char, gid=gid_of_char, gwidth=width_of_gid, box=box,
                ascent=int(os2.sTypoAscender * scale), descent=int(os2.sTypoDescender * scale),
                cap=int(getattr(os2, "sCapHeight", 700) * scale), name=f["name"].getDebugName(6),
                glyphs=len(order))


def descriptor(pdf, name, m, flags=32, **extra):
    d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags, FontBBox=Array(m["box"]),
                   ItalicAngle=0, Ascent=m["ascent"], Descent=m["descent"], CapHeight=m["cap"], StemV=80)
    for k, v in extra.items():
        d[Name("/" + k)] = v
    return pdf.make_indirect(d)


def font_stream(pdf, data, **extra):
    s = Stream(pdf, data)
    for k, v in extra.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def truetype_font(pdf, file, encoding=Name.WinAnsiEncoding, widths=True, **extra):
    m = ttf_metrics(LIB + file)
    data = open(LIB + file, "rb").read()
    fd = descriptor(pdf, m["name"], m, FontFile2=font_stream(pdf, data, Length1=len(data)))
    f = Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/" + m["name"]), FontDescriptor=fd,
                   Encoding=encoding)
    if widths:
        f.FirstChar = 32
        f.LastChar = 126
        f.Widths = Array([m["width"](chr(c)) for c in range(32, 127)])
    for k, v in extra.items():
        f[Name("/" + k)] = v
    return pdf.make_indirect(f), m


def page(pdf, fonts, content):
    p = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 400, 300]),
                                Resources=Dictionary(Font=Dictionary({"/" + k: v for k, v in fonts.items()})),
                                Contents=pdf.make_stream(content.encode("latin-1"))))
    pdf.pages.append(p)


def text(font, x, y, s, size=24):
    esc = s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "BT /%s %d Tf %d %d Td (%s) Tj ET\n" % (font, size, x, y, esc)


def hex_text(font, x, y, codes, size=24):
    return "BT /%s %d Tf %d %d Td <%s> Tj ET\n" % (font, size, x, y, "".join("%04X" % c for c in codes))


def truetype():
    pdf = pikepdf.new()
    f1, _ = truetype_font(pdf, "LiberationSans-Regular.ttf", Name=Name.F1)
    diff = Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                      Differences=Array([65, Name.A, Name.B, 90, Name.Z]))
    f2, _ = truetype_font(pdf, "LiberationSerif-Regular.ttf", encoding=diff, widths=False)
    page(pdf, {"F1": f1, "F2": f2}, text("F1", 20, 200, "Hello World") + text("F2", 20, 120, "ABCZ"))
    pdf.save(out + "/truetype.pdf")
    return pdf


def afm_widths(file):
    from fontTools.encodings.StandardEncoding import StandardEncoding
    widths = {}
    for line in open(URW_T1 + file[:-3] + ".afm", encoding="latin-1"):
        parts = [p.strip().split() for p in line.split(";")]
        if parts[0][:1] == ["C"]:
            fields = {p[0]: p[1] for p in parts if len(p) >= 2}
            widths[fields.get("N")] = int(float(fields.get("WX", 0)))
    names = list(StandardEncoding)
    names[39], names[96] = "quotesingle", "grave"
    return Array([widths.get(names[c], 0) for c in range(32, 127)])


def t1_font(pdf, file, base, tu=None, widths=False):
    data = open(URW_T1 + file, "rb").read()
    n1 = data.find(b"eexec") + 6
    while data[n1:n1 + 1] in (b"\r", b"\n"):
        n1 += 1
    n3 = data.find(b"0" * 64, n1)
    while data[n3 - 1:n3] in (b"\r", b"\n"):
        n3 -= 1
    fs = font_stream(pdf, data, Length1=n1, Length2=n3 - n1, Length3=len(data) - n3)
    m = dict(box=[-200, -300, 1200, 1000], ascent=730, descent=-220, cap=730)
    fd = descriptor(pdf, base, m, FontFile=fs, CharSet=pikepdf.String("/A/B/C"))
    f = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + base), FontDescriptor=fd,
                   Encoding=Name.WinAnsiEncoding)
    if widths:
        f.FirstChar = 32
        f.LastChar = 126
        f.Widths = afm_widths(file)
    mapping = {c: chr(c) for c in range(32, 127)}
    mapping.update(tu or {})
    f.ToUnicode = tounicode(pdf, mapping)
    return pdf.make_indirect(f)


def type1():
    pdf = pikepdf.new()
    f1 = t1_font(pdf, "NimbusSans-Regular.t1", "ABCDEF+NimbusSans-Regular")
    f2 = t1_font(pdf, "NimbusRoman-Regular.t1", "NimbusRoman-Regular")
    f3 = t1_font(pdf, "NimbusSans-Bold.t1", "NimbusSans-Bold", {39: "\u2019"}, widths=True)
    page(pdf, {"F1": f1, "F2": f2, "F3": f3},
         text("F1", 10, 200, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 14) + text("F2", 10, 150, "") +
         text("F3", 10, 100, "IT'S"))
    pdf.save(out + "/type1.pdf")


def type0(pdf, m, base, descendant_subtype, fontfile_key, fontfile, cid_to_gid, widths, tu):
    cidfd = descriptor(pdf, base, m, flags=4, **{fontfile_key: fontfile})
    cid = Dictionary(Type=Name.Font, Subtype=descendant_subtype, BaseFont=Name("/" + base),
                     CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                              Supplement=0),
                     FontDescriptor=cidfd, DW=1000, W=widths)
    if cid_to_gid is not None:
        cid.CIDToGIDMap = cid_to_gid
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + base),
                                        Encoding=Name("/Identity-H"), DescendantFonts=Array([pdf.make_indirect(cid)]),
                                        ToUnicode=tu))


def cid():
    pdf = pikepdf.new()
    path = LIB + "LiberationSans-Regular.ttf"
    m = ttf_metrics(path)
    data = open(path, "rb").read()
    s1 = "Identity map"
    gids = [m["gid"](ch) for ch in s1]
    w = Array()
    for g in sorted(set(gids)):
        w.extend([g, Array([m["gwidth"](g)])])
    f1 = type0(pdf, m, m["name"], Name.CIDFontType2, "FontFile2", font_stream(pdf, data, Length1=len(data)),
               Name.Identity, w, tounicode(pdf, {g: ch for g, ch in zip(gids, s1)}, True))
    s2 = "Stream map"
    cids = [ord(ch) for ch in s2]
    table = bytearray(2 * 128)
    for ch in s2:
        g = m["gid"](ch)
        table[2 * ord(ch)] = g >> 8
        table[2 * ord(ch) + 1] = g & 0xFF
    w2 = Array()
    for c in sorted(set(cids)):
        w2.extend([c, Array([m["width"](chr(c))])])
    data2 = open(path, "rb").read()
    f2 = type0(pdf, m, "LiberationSans", Name.CIDFontType2, "FontFile2", font_stream(pdf, data2, Length1=len(data2)),
               pdf.make_indirect(Stream(pdf, bytes(table))), w2,
               tounicode(pdf, {c: chr(c) for c in cids}, True))
    page(pdf, {"F1": f1, "F2": f2}, hex_text("F1", 20, 200, gids) + hex_text("F2", 20, 120, cids))
    pdf.save(out + "/cid.pdf")


def otf():
    pdf = pikepdf.new()
    path = URW_OTF + "NimbusSans-Regular.otf"
    f = TTFont(path)
    order = f.getGlyphOrder()
    cmap = f.getBestCmap()
    gid = {name: i for i, name in enumerate(order)}
    s1 = "OpenType CID"
    gids = [gid[cmap[ord(ch)]] for ch in s1]
    w = Array()
    for g in sorted(set(gids)):
        w.extend([g, Array([f["hmtx"][order[g]][0]])])
    m = dict(box=[-200, -300, 1200, 1000], ascent=730, descent=-220, cap=730)
    data = open(path, "rb").read()
    f1 = type0(pdf, m, "NimbusSans-Regular", Name.CIDFontType0, "FontFile3",
               font_stream(pdf, data, Subtype=Name.OpenType), Name.Identity, w,
               tounicode(pdf, {g: ch for g, ch in zip(gids, s1)}, True))
    path2 = URW_OTF + "NimbusRoman-Regular.otf"
    r = TTFont(path2)
    rcmap = r.getBestCmap()
    data2 = open(path2, "rb").read()
    fd2 = descriptor(pdf, "NimbusRoman-Regular", m, FontFile3=font_stream(pdf, data2, Subtype=Name.OpenType))
    f2 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/NimbusRoman-Regular"),
                                      FontDescriptor=fd2, Encoding=Name.WinAnsiEncoding, FirstChar=32, LastChar=126,
                                      Widths=Array([r["hmtx"][rcmap[c]][0] if c in rcmap else 0
                                                    for c in range(32, 127)])))
    page(pdf, {"F1": f1, "F2": f2}, hex_text("F1", 20, 200, gids) + text("F2", 20, 120, "Simple OTF"))
    pdf.save(out + "/otf.pdf")


def otf_maps():
    # CIDToGIDMap streams over NimbusSans.otf: two used CIDs on one glyph, a used and an
    # unused CID on one glyph, and every CID below 65535 taken.
    path = URW_OTF + "NimbusSans-Regular.otf"
    f = TTFont(path)
    order = f.getGlyphOrder()
    cmap = f.getBestCmap()
    ga = order.index(cmap[ord("A")])
    gb = order.index(cmap[ord("B")])
    m = dict(box=[-200, -300, 1200, 1000], ascent=730, descent=-220, cap=730)
    data = open(path, "rb").read()
    for file, entries, used, count in (("otfdup.pdf", {1: ga, 2: ga, 3: gb}, [1, 2, 3], 4),
                                       ("otfunused.pdf", {1: ga, 2: ga, 3: gb}, [1, 3], 4),
                                       ("otffull.pdf", {1: ga, 3: gb}, [1, 3], 65535)):
        pdf = pikepdf.new()
        table = bytearray(2 * count)
        for c, g in entries.items():
            table[2 * c] = g >> 8
            table[2 * c + 1] = g & 0xFF
        f1 = type0(pdf, m, "NimbusSans-Regular", Name.CIDFontType0, "FontFile3",
                   font_stream(pdf, data, Subtype=Name.OpenType), pdf.make_indirect(Stream(pdf, bytes(table))),
                   Array([1, Array([667, 667, 667])]), tounicode(pdf, {1: "A", 2: "A", 3: "B"}, True))
        page(pdf, {"F1": f1}, hex_text("F1", 20, 200, used))
        pdf.save(out + "/" + file)


def form():
    # A text field whose appearance shows LiberationSans, which the page uses too.
    pdf = pikepdf.new()
    f1, _ = truetype_font(pdf, "LiberationSans-Regular.ttf")
    ap = pdf.make_indirect(Stream(pdf, b"/Tx BMC BT /F1 12 Tf 2 6 Td (Hi) Tj ET EMC"))
    ap.Type = Name.XObject
    ap.Subtype = Name.Form
    ap.BBox = Array([0, 0, 100, 20])
    ap.Resources = Dictionary(Font=Dictionary(F1=f1))
    field = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=pikepdf.String("name"),
                                         V=pikepdf.String("Hi"), Rect=Array([20, 100, 120, 120]), F=4,
                                         DA=pikepdf.String("/F1 12 Tf 0 g"), AP=Dictionary(N=ap)))
    page(pdf, {"F1": f1}, text("F1", 20, 200, "Form"))
    pdf.pages[0].Annots = Array([field])
    pdf.Root.AcroForm = Dictionary(Fields=Array([field]), DR=Dictionary(Font=Dictionary(F1=f1)),
                                   DA=pikepdf.String("/F1 12 Tf 0 g"))
    pdf.save(out + "/form.pdf")


def shared():
    pdf = pikepdf.new()
    f1, m = truetype_font(pdf, "LiberationSans-Regular.ttf")
    f2 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=f1.BaseFont,
                                      FontDescriptor=f1.FontDescriptor, Encoding=Name.MacRomanEncoding,
                                      FirstChar=32, LastChar=126, Widths=f1.Widths))
    page(pdf, {"F1": f1, "F2": f2}, text("F1", 20, 200, "Shared one") + text("F2", 20, 120, "Shared two"))
    pdf.save(out + "/shared.pdf")


def ttff3():
    pdf = pikepdf.new()
    m = ttf_metrics(LIB + "LiberationSans-Regular.ttf")
    data = open(LIB + "LiberationSans-Regular.ttf", "rb").read()
    fd = descriptor(pdf, m["name"], m, FontFile3=font_stream(pdf, data))
    f = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + m["name"]),
                                     FontDescriptor=fd, Encoding=Name.WinAnsiEncoding, FirstChar=32, LastChar=126,
                                     Widths=Array([m["width"](chr(c)) for c in range(32, 127)])))
    page(pdf, {"F1": f}, text("F1", 20, 200, "Under FontFile3"))
    pdf.save(out + "/ttff3.pdf")


def nonembedded():
    pdf = pikepdf.new()
    m = ttf_metrics(LIB + "LiberationSans-Regular.ttf")
    widths = Array([m["width"](chr(c)) for c in range(32, 127)])
    fonts = {}
    for key in ("F1", "F2"):
        fonts[key] = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType,
                                                  BaseFont=Name.LiberationSans, Encoding=Name.WinAnsiEncoding,
                                                  FirstChar=32, LastChar=126, Widths=widths))
    mono = ttf_metrics(LIB + "LiberationMono-Regular.ttf")
    fonts["F3"] = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name.LiberationMono,
                                               FirstChar=32, LastChar=126,
                                               Widths=Array([mono["width"](chr(c)) for c in range(32, 127)])))
    page(pdf, fonts, text("F1", 20, 220, "Embed me") + text("F2", 20, 160, "Me too", 18) +
         text("F3", 20, 100, "Mono"))
    pdf.save(out + "/nonembedded.pdf")


def pdfa1(name, source):
    pdf = pikepdf.open(out + "/" + source)
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "1"
        meta["pdfaid:conformance"] = "B"
    try:
        icc = pdf.make_stream(open("/usr/share/color/icc/sRGB.icc", "rb").read(), N=3)
        pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                                   OutputConditionIdentifier=pikepdf.String("sRGB"),
                                                   DestOutputProfile=icc)])
    except OSError:
        pass
    pdf.save(out + "/" + name)


truetype()
type1()
cid()
otf()
otf_maps()
form()
shared()
ttff3()
nonembedded()
pdfa1("pdfa1.pdf", "type1.pdf")
pdfa1("pdfa1tt.pdf", "truetype.pdf")
