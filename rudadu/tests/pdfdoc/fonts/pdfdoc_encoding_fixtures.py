#!/usr/bin/env python3
"""Writes the PDF of the encoding comparisons, one font per page, each page showing one
hexadecimal string with its font /F1:
  1 Helvetica, Differences over WinAnsiEncoding (one name equal to the base's)
  2 Helvetica, Differences over MacRomanEncoding
  3 Helvetica, Differences without BaseEncoding (over StandardEncoding)
  4 Helvetica, /WinAnsiEncoding by name
  5 Helvetica, /MacRomanEncoding by name
  6 Identity-H, ToUnicode with bfchar and bfrange (one text of three units)
  7 Identity-H, ToUnicode whose UseCMap stream gives codes the map leaves out
  8 UniJIS-UCS2-H over an Adobe-Japan1 CIDFontType0, no ToUnicode
  9 an embedded CMap, WMode 1, UseCMap /UniJIS-UCS2-V, overriding one code
 10 an embedded CMap without WMode whose UseCMap is another embedded CMap
 11 Identity-V with a ToUnicode bfrange
 12 UniGB-UCS2-H over an Adobe-GB1 CIDFontType0, no ToUnicode
 13 UniKS-UCS2-H over an Adobe-Korea1 CIDFontType0, no ToUnicode
 14 UniCNS-UCS2-H over an Adobe-CNS1 CIDFontType0, no ToUnicode
 15 an embedded CMap whose collection stands only in the stream dictionary

    pdfdoc_encoding_fixtures.py OUT.pdf
"""

import sys

import pikepdf
from pikepdf import Array, Dictionary, Name


def cmap_program(name, ordering, supplement, body, wmode=None, use=None):
    text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    if ordering:
        text += "/CIDSystemInfo << /Registry (Adobe) /Ordering (%s) /Supplement %d >> def\n" % (ordering, supplement)
    text += "/CMapName /%s def /CMapType 1 def\n" % name
    if wmode is not None:
        text += "/WMode %d def\n" % wmode
    if use:
        text += "/%s usecmap\n" % use
    text += body
    text += "endcmap CMapName currentdict /CMap defineresource pop end end\n"
    return text.encode()


def tounicode_program(body):
    text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    text += "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    text += "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
    text += "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    text += body
    text += "endcmap CMapName currentdict /CMap defineresource pop end end\n"
    return text.encode()


def main(out):
    pdf = pikepdf.new()

    def stream(data, **entries):
        s = pikepdf.Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return pdf.make_indirect(s)

    def simple(encoding):
        return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                            Encoding=encoding))

    def cid_font(subtype, ordering, supplement, base="CIDX"):
        info = Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String(ordering),
                          Supplement=supplement)
        descriptor = pdf.make_indirect(Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + base), Flags=4,
                                                  FontBBox=Array([0, -200, 1000, 900]), ItalicAngle=0, Ascent=880,
                                                  Descent=-120, CapHeight=700, StemV=80))
        return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name("/" + subtype), BaseFont=Name("/" + base),
                                            CIDSystemInfo=info, FontDescriptor=descriptor, DW=1000))

    def type0(encoding, descendant, tounicode=None, base="CIDX"):
        d = Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + base), Encoding=encoding,
                       DescendantFonts=Array([descendant]))
        if tounicode is not None:
            d.ToUnicode = tounicode
        return pdf.make_indirect(d)

    identity = cid_font("CIDFontType2", "Identity", 0)
    japan = cid_font("CIDFontType0", "Japan1", 4, "KozMinPro-Regular")

    pages = []
    # 1..5: simple fonts.
    pages.append((simple(Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                    Differences=Array([32, Name.space, 65, Name.Alpha, Name.Beta, 128,
                                                       Name.Omega]))), "41422043788093"))
    pages.append((simple(Dictionary(Type=Name.Encoding, BaseEncoding=Name.MacRomanEncoding,
                                    Differences=Array([128, Name.Euro, 66, Name.eacute]))), "808AA5424344"))
    pages.append((simple(Dictionary(Type=Name.Encoding, Differences=Array([39, Name.quotesingle, 97, Name.germandbls]))),
                  "272760E14161"))
    pages.append((simple(Name.WinAnsiEncoding), "48656C6C6F80E9"))
    pages.append((simple(Name.MacRomanEncoding), "48656C6C6F8AA5"))
    # 6, 7: ToUnicode maps over Identity-H.
    tu = stream(tounicode_program("2 beginbfchar <0001> <0041> <0020> <006600660069> endbfchar\n"
                                  "1 beginbfrange <0010> <0012> <0061> endbfrange\n"))
    pages.append((type0(Name("/Identity-H"), identity, tu), "0001001000110012002000010011"))
    base = stream(tounicode_program("1 beginbfchar <0003> <005A> endbfchar\n"
                                    "1 beginbfrange <0030> <0031> <0030> endbfrange\n"))
    used = stream(tounicode_program("1 beginbfchar <0001> <0042> endbfchar\n"), UseCMap=base)
    pages.append((type0(Name("/Identity-H"), identity, used), "00010003003000310001"))
    # 8: a predefined Unicode CMap over Japan1.
    pages.append((type0(Name("/UniJIS-UCS2-H"), japan, base="KozMinPro-Regular-UniJIS-UCS2-H"),
                  "304230443046004100424E0065E5"))
    # 9: an embedded vertical CMap over UniJIS-UCS2-V; code 0041 becomes CID 35 (B).
    vertical = stream(cmap_program("Test-Vertical", "Japan1", 2,
                                   "1 begincidrange <0041> <0041> 35 endcidrange\n", wmode=1, use="UniJIS-UCS2-V"),
                      Type=Name.CMap, CMapName=Name("/Test-Vertical"),
                      CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Japan1"),
                                               Supplement=2),
                      WMode=1, UseCMap=Name("/UniJIS-UCS2-V"))
    pages.append((type0(vertical, japan, base="KozMinPro-Regular-Test-Vertical"), "3042004130440043"))
    # 10: an embedded CMap over another embedded CMap (one-byte codes, Japan1 CIDs of
    # ASCII: CID 1 is the space).
    lower = stream(cmap_program("Test-Lower", "Japan1", 2,
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "1 begincidrange <41> <5A> 34 endcidrange\n"),
                   Type=Name.CMap, CMapName=Name("/Test-Lower"),
                   CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Japan1"),
                                            Supplement=2))
    upper = stream(cmap_program("Test-Upper", "Japan1", 2,
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "1 begincidrange <61> <7A> 66 endcidrange\n"),
                   Type=Name.CMap, CMapName=Name("/Test-Upper"),
                   CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Japan1"),
                                            Supplement=2),
                   UseCMap=lower)
    pages.append((type0(upper, japan, base="KozMinPro-Regular-Test-Upper"), "41626364"))
    # 11: Identity-V with a ToUnicode range.
    tuv = stream(tounicode_program("1 beginbfrange <0100> <0105> <4E00> endbfrange\n"))
    pages.append((type0(Name("/Identity-V"), identity, tuv), "010001010102010301040105"))
    # 12..14: the other Unicode CMaps of the CJK collections.
    pages.append((type0(Name("/UniGB-UCS2-H"), cid_font("CIDFontType0", "GB1", 2, "STSong-Light"),
                        base="STSong-Light-UniGB-UCS2-H"), "4E2D658700410031"))
    pages.append((type0(Name("/UniKS-UCS2-H"), cid_font("CIDFontType0", "Korea1", 1, "HYSMyeongJo-Medium"),
                        base="HYSMyeongJo-Medium-UniKS-UCS2-H"), "D55CAE0000410031"))
    pages.append((type0(Name("/UniCNS-UCS2-H"), cid_font("CIDFontType0", "CNS1", 0, "MingLiU"),
                        base="MingLiU-UniCNS-UCS2-H"), "4E2D6587"))

    # 15: the collection only in the stream dictionary.
    bare = stream(cmap_program("Test-Bare", None, 0,
                               "1 begincodespacerange <00> <FF> endcodespacerange\n"
                               "1 begincidrange <41> <5A> 34 endcidrange\n"),
                  Type=Name.CMap, CMapName=Name("/Test-Bare"),
                  CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Japan1"),
                                           Supplement=2))
    pages.append((type0(bare, japan, base="KozMinPro-Regular-Test-Bare"), "4B4C4D"))

    for font, codes in pages:
        content = ("BT /F1 24 Tf 72 600 Td <%s> Tj ET" % codes).encode()
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                       Resources=Dictionary(Font=Dictionary(F1=font)),
                                       Contents=stream(content)))
        pdf.pages.append(page)
    pdf.save(out, compress_streams=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)


if __name__ == "__main__":
    main(sys.argv[1])
