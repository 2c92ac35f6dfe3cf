#!/usr/bin/env python3
"""The fixture of pdfdoc_fonts_bench: N pages of text in 20 fonts of every kind, all pages
sharing the same 20 font objects.

bench OUT.pdf N
    Writes, with pikepdf and fontTools, N pages of 612 by 792, each showing three lines in
    each of the fonts (Tj and TJ with adjustments):
      1-6   standard 14 fonts, not embedded (WinAnsi, MacRoman, Standard encodings)
      7     Times-Roman with Differences over WinAnsiEncoding and a ToUnicode map
      8-11  made-up programs: TrueType (FontFile2), bare CFF, OpenType with CFF and with
            TrueType outlines (FontFile3)
      12-13 URW Type 1 programs (NimbusSans, NimbusRoman), one with Differences over the
            built-in encoding
      14    DejaVu Sans embedded as a simple TrueType font
      15    Type 0, UniJIS-UCS2-H over a non-embedded Adobe-Japan1 CIDFontType0
      16    Type 0, an embedded one-byte CMap over a CIDFontType2 with a CIDToGIDMap, ToUnicode
      17    Type 0, Identity-V over a CIDFontType2 with DW2 and W2, ToUnicode
      18    Type 0, Identity-H over DejaVu Sans (CIDFontType2), ToUnicode
      19-20 Type 3, coloured and uncoloured procedures, with and without ToUnicode
    The made-up programs come from the font tests' fixture script.
"""
import os
import sys

import pikepdf
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, String

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "rudadu", "tests", "pdfdoc", "fonts"))
import pdfdoc_font_fixtures as fx  # noqa: E402

URW = "/usr/share/fonts/type1/urw-base35/"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ["Quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "and", "keeps", "running", "far"]


def t1_stream(pdf, path):
    data = open(path, "rb").read()
    eexec = data.find(b"eexec")
    clear_end = data.find(b"\n", eexec) + 1
    trailer = data.rfind(b"cleartomark")
    zeros = data.rfind(b"0000000000", 0, trailer)
    s = pikepdf.Stream(pdf, data)
    s.Length1, s.Length2, s.Length3 = clear_end, zeros - clear_end, len(data) - zeros
    return pdf.make_indirect(s)


def main(out, n_pages):
    pdf = pikepdf.new()

    def stream(data, **entries):
        s = pikepdf.Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return pdf.make_indirect(s)

    def descriptor(name, flags=32, **entries):
        d = Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                       FontBBox=Array([0, -200, 1000, 800]), ItalicAngle=0, Ascent=800, Descent=-200,
                       CapHeight=700, StemV=80)
        for k, v in entries.items():
            d[Name("/" + k)] = v
        return pdf.make_indirect(d)

    def font(**entries):
        return pdf.make_indirect(Dictionary(Type=Name.Font, **entries))

    ascii_text = lambda i, k: ("%s %s %d %s" % (WORDS[(i + k) % 12], WORDS[(i * 7 + k) % 12], i + 1,
                                                WORDS[(i * 3 + k * 5) % 12])).encode()
    abc_text = lambda i, k: bytes([0x41 + (i + j + k) % 3 for j in range(6)]) + b" " + bytes([0x41 + (i + k) % 3])
    fonts = []  # (font, text(i, k) -> codes)

    # 1..6: standard fonts.
    for base, enc in [("Helvetica", "WinAnsiEncoding"), ("Times-Roman", "WinAnsiEncoding"),
                      ("Courier", None), ("Helvetica-Bold", "MacRomanEncoding"),
                      ("Times-Bold", "WinAnsiEncoding"), ("Courier-Oblique", "WinAnsiEncoding")]:
        entries = dict(Subtype=Name.Type1, BaseFont=Name("/" + base))
        if enc:
            entries["Encoding"] = Name("/" + enc)
        fonts.append((font(**entries), ascii_text))
    # 7: A and B swapped by Differences, and back by ToUnicode.
    tu7 = stream(fx.tounicode_program([(0x41, 0x42), (0x42, 0x41)] + [(c, c) for c in range(0x20, 0x7F) if c not in (0x41, 0x42)], False))
    fonts.append((font(Subtype=Name.Type1, BaseFont=Name("/Times-Roman"),
                       Encoding=Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                           Differences=Array([65, Name.B, Name.A])),
                       FontDescriptor=descriptor("Times-Roman", flags=34, MissingWidth=333), ToUnicode=tu7),
                  lambda i, k: ("ABBA CAB %d" % (i + k)).upper().encode()))
    # 8..11: the made-up programs.
    ttf, _ = fx.build(False, "FxTT")
    otf, otf_font = fx.build(True, "FxCFF")
    cff = fx.bare_cff(otf_font)
    simple_widths = Array([fx.ADVANCES[fx.CMAP[c]] if c in fx.CMAP else 0 for c in range(32, 68)])
    for subtype, name, key, program, extra in [
            ("TrueType", "AAAAAA+FxTT", "FontFile2", ttf, dict(Length1=len(ttf))),
            ("Type1", "AAAAAB+FxCFF", "FontFile3", cff, dict(Subtype=Name.Type1C)),
            ("Type1", "AAAAAC+FxCFF", "FontFile3", otf, dict(Subtype=Name.OpenType)),
            ("TrueType", "AAAAAD+FxTT", "FontFile3", ttf, dict(Subtype=Name.OpenType))]:
        fd = descriptor(name, **{key: stream(program, **extra)})
        fonts.append((font(Subtype=Name("/" + subtype), BaseFont=Name("/" + name), FirstChar=32, LastChar=67,
                           Widths=simple_widths, Encoding=Name.WinAnsiEncoding, FontDescriptor=fd), abc_text))
    # 12..13: URW Type 1 programs.
    fonts.append((font(Subtype=Name.Type1, BaseFont=Name("/NimbusSans-Regular"),
                       FontDescriptor=descriptor("NimbusSans-Regular",
                                                 FontFile=t1_stream(pdf, URW + "NimbusSans-Regular.t1"))), ascii_text))
    fonts.append((font(Subtype=Name.Type1, BaseFont=Name("/NimbusRoman-Regular"),
                       Encoding=Dictionary(Differences=Array([0x7E, Name.A])),
                       FontDescriptor=descriptor("NimbusRoman-Regular",
                                                 FontFile=t1_stream(pdf, URW + "NimbusRoman-Regular.t1"))),
                  lambda i, k: ascii_text(i, k) + b"~"))
    # 14: DejaVu Sans, simple.
    dejavu = open(DEJAVU, "rb").read()
    tt = TTFont(DEJAVU)
    scale = 1000.0 / tt["head"].unitsPerEm
    cmap = tt.getBestCmap()
    hmtx = tt["hmtx"]
    dv_widths = Array([round(hmtx[cmap[c]][0] * scale) if c in cmap else 0 for c in range(32, 127)])
    dv_file = stream(dejavu, Length1=len(dejavu))
    fonts.append((font(Subtype=Name.TrueType, BaseFont=Name("/DejaVuSans"), FirstChar=32, LastChar=126,
                       Widths=dv_widths, Encoding=Name.WinAnsiEncoding,
                       FontDescriptor=descriptor("DejaVuSans", FontFile2=dv_file)), ascii_text))
    # 15: UniJIS-UCS2-H: A, B and hiragana.
    japan = font(Subtype=Name.CIDFontType0, BaseFont=Name("/KozMinPro-Regular"),
                 CIDSystemInfo=Dictionary(Registry=String("Adobe"), Ordering=String("Japan1"), Supplement=4),
                 FontDescriptor=descriptor("KozMinPro-Regular", flags=4), DW=900,
                 W=Array([34, Array([500, 550]), 842, 843, 950]))
    fonts.append((font(Subtype=Name.Type0, BaseFont=Name("/KozMinPro-Regular-UniJIS-UCS2-H"),
                       Encoding=Name("/UniJIS-UCS2-H"), DescendantFonts=Array([japan])),
                  lambda i, k: bytes.fromhex("00410042304230AB3044") * (1 + (i + k) % 2)))
    # 16: one-byte CMap over CIDFontType2.
    cmap16 = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
              "/CMapName /Fx-OneByte def /CMapType 1 def\n"
              "1 begincodespacerange <00> <FF> endcodespacerange\n"
              "1 begincidrange <41> <43> 1 endcidrange\n"
              "endcmap CMapName currentdict /CMap defineresource pop end end\n").encode()
    info_identity = Dictionary(Registry=String("Adobe"), Ordering=String("Identity"), Supplement=0)
    cid_widths = [fx.ADVANCES[fx.GLYPHS[5 - c]] for c in (1, 2, 3)]
    cidtt = font(Subtype=Name.CIDFontType2, BaseFont=Name("/AAAAAE+FxTT"), CIDSystemInfo=info_identity,
                 FontDescriptor=descriptor("AAAAAE+FxTT", flags=4, FontFile2=stream(ttf, Length1=len(ttf))),
                 DW=1000, W=Array([1, 1, cid_widths[0], 2, Array(cid_widths[1:])]),
                 CIDToGIDMap=stream(bytes([0, 0, 0, 4, 0, 3, 0, 2])))
    fonts.append((font(Subtype=Name.Type0, BaseFont=Name("/AAAAAE+FxTT"),
                       Encoding=stream(cmap16, Type=Name.CMap, CMapName=Name("/Fx-OneByte"),
                                       CIDSystemInfo=info_identity),
                       DescendantFonts=Array([cidtt]),
                       ToUnicode=stream(fx.tounicode_program([(0x41, 0x43), (0x42, 0x42), (0x43, 0x41)], False))),
                  lambda i, k: bytes([0x41 + (i + j + k) % 3 for j in range(5)])))
    # 17: Identity-V.
    vert = font(Subtype=Name.CIDFontType2, BaseFont=Name("/AAAAAF+FxTT"), CIDSystemInfo=info_identity,
                FontDescriptor=descriptor("AAAAAF+FxTT", flags=4, FontFile2=stream(ttf, Length1=len(ttf))),
                W=Array([2, Array([600, 650, 720])]), DW2=Array([900, -1100]),
                W2=Array([3, Array([-800, 325, 880]), 4, 4, -1200, 360, 870]), CIDToGIDMap=Name.Identity)
    fonts.append((font(Subtype=Name.Type0, BaseFont=Name("/AAAAAF+FxTT"), Encoding=Name("/Identity-V"),
                       DescendantFonts=Array([vert]),
                       ToUnicode=stream(fx.tounicode_program([(2, 0x41), (3, 0x42), (4, 0x43)], True))),
                  lambda i, k: b"".join(bytes([0, 2 + (i + j + k) % 3]) for j in range(4))))
    # 18: Identity-H over DejaVu Sans.
    gid = {c: tt.getGlyphID(cmap[c]) for c in range(32, 127) if c in cmap}
    dv_cid = font(Subtype=Name.CIDFontType2, BaseFont=Name("/DejaVuSans"), CIDSystemInfo=info_identity,
                  FontDescriptor=descriptor("DejaVuSans", flags=4, FontFile2=dv_file), DW=600,
                  CIDToGIDMap=Name.Identity)
    fonts.append((font(Subtype=Name.Type0, BaseFont=Name("/DejaVuSans-Identity-H"), Encoding=Name("/Identity-H"),
                       DescendantFonts=Array([dv_cid]),
                       ToUnicode=stream(fx.tounicode_program([(g, c) for c, g in sorted(gid.items())], True))),
                  lambda i, k: b"".join(gid[c].to_bytes(2, "big") for c in ascii_text(i, k))))
    # 19..20: Type 3.
    square = stream(b"600 0 d0 1 0 0 rg 50 0 500 700 re f")
    tri = stream(b"700 0 50 0 650 700 d1 50 0 m 650 0 l 350 700 l f")
    for with_tu, names in [(True, [Name.square, Name.tri]), (False, [Name.A, Name.B])]:
        entries = dict(Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 700]),
                       FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]),
                       CharProcs=Dictionary({"/" + str(names[0])[1:]: square, "/" + str(names[1])[1:]: tri}),
                       Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65] + names)),
                       FirstChar=65, LastChar=66, Widths=Array([600, 700]), Resources=Dictionary())
        if with_tu:
            entries["ToUnicode"] = stream(fx.tounicode_program([(0x41, 0x41), (0x42, 0x42)], False))
        fonts.append((font(**entries), lambda i, k: bytes([0x41 + (i + j + k) % 2 for j in range(5)])))
    assert len(fonts) == 20

    resources = pdf.make_indirect(Dictionary(Font=Dictionary({"/F%d" % (n + 1): f for n, (f, _) in enumerate(fonts)})))
    for i in range(n_pages):
        ops = ["BT"]
        y = 770
        for n, (_, text) in enumerate(fonts):
            for k in range(3):
                codes = text(i, k)
                if k == 2 and len(codes) > 2:
                    cut = len(codes) // 2
                    if n in (14, 16, 17):
                        cut &= ~1
                    show = "[<%s> -120 <%s>] TJ" % (codes[:cut].hex(), codes[cut:].hex())
                else:
                    show = "<%s> Tj" % codes.hex()
                if n == 16:  # vertical: a column of its own at the right
                    ops.append("/F%d 8 Tf 1 0 0 1 %d 700 Tm %s" % (n + 1, 560 + 15 * k, show))
                else:
                    ops.append("/F%d 9 Tf 1 0 0 1 %d %d Tm %s" % (n + 1, 40 + 170 * k, y, show))
            if n != 16:
                y -= 13
        ops.append("ET")
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Resources=resources,
                                       Contents=stream("\n".join(ops).encode())))
        pdf.pages.append(page)
    pdf.save(out, compress_streams=True)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "bench":
        sys.exit("usage: pdfdoc_fonts_bench_fixtures.py bench OUT.pdf N")
    main(sys.argv[2], int(sys.argv[3]))
