#!/usr/bin/env python3
"""Writes the seed corpora of tounicode_cmap_fuzz and font_dict_fuzz into
corpus/<target>/: an options byte, then a ToUnicode CMap or a font dictionary in
PostScript syntax. Run from this folder; the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CMAPS = {
    "entries": (0x00, b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def /CMapType 2 def
1 begincodespacerange <00> <FF> endcodespacerange
3 beginbfchar <01> <0066006C> <02> <D835DC00> <03> 65 endbfchar
3 beginbfrange <10> <12> <00660069> <20> <22> [<0041> <00420043> <0044>] <30> <3F> <FFFF> endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end
"""),
    "usecmap": (0x11, b"/Adobe-Japan1-UCS2 usecmap 1 begincidrange <0001> <0005> 100 endcidrange"),
    "mismatched": (0x23, b"1 beginbfrange <0001> <000003> <0041> endbfrange 1 beginbfchar <0009> <0058> endbfchar"),
    "long": (0x02, b"1 beginbfchar <05> <" + b"0041" * 40 + b"> endbfchar begincodespacerange /X"),
}

FONTS = {
    "standard": (0x00, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
    "widths": (0x01, b"<< /Subtype /Type1 /BaseFont /ABCDEF+Times-Bold /FirstChar 32 /LastChar 34 /Widths [250 300 "
                     b"(x)] /FontDescriptor << /Flags 34 /MissingWidth 500 /FontBBox [0 0 1 1] >> >>"),
    "differences": (0x00, b"<< /Subtype /TrueType /BaseFont /Arial,BoldItalic /Encoding << /BaseEncoding "
                          b"/MacRomanEncoding /Differences [32 /space /foo 300 /x] >> /FontDescriptor << /Flags 4 >> >>"),
    "type3": (0x00, b"<< /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] /Encoding << /Differences [65 /a] >> "
                    b"/Widths [] >>"),
    "type0": (0x03, b"<< /Subtype /Type0 /BaseFont /Foo-Identity-H /Encoding /Identity-H /DescendantFonts "
                    b"[<< /Subtype /CIDFontType2 /BaseFont /Foo /FontDescriptor << /Flags 32 >> >>] >>"),
    "tounicode": (0x01, b"<< /Subtype /Type1 /BaseFont /Symbol /ToUnicode /Identity-H /Name /F1 >>"),
}


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, (options, data) in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([options]) + data)


write("tounicode_cmap", CMAPS)
write("font_dict", FONTS)
