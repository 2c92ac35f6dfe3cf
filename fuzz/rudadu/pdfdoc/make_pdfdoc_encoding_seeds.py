#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_encoding_fuzz into corpus/pdfdoc_encoding_fuzz/: an
options byte (bit 0 a ToUnicode map on the Type 0 font too, bits 1-3 the predefined CMap
name, bits 2-3 the CMap's UseCMap, bit 4 a predefined CMap instead of the stream, bits
4-5 the ToUnicode's UseCMap, bit 5 WMode 1 in the CMap dictionary, bits 6-7 the
compliance), then the Encoding value, the CMap program and the ToUnicode program, each
after a two-byte little-endian length, and the codes. Differences over each base and
none, broken and short arrays, CMaps with usecmap, WMode, CIDSystemInfo and ranges that
run backwards or past FFFF, ToUnicode maps with bfchar, bfrange arrays and long texts.
Run from this folder; the seeds are committed."""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_encoding_fuzz")

CMAP_HEAD = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
             b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def "
             b"/CMapName /Fuzz def ")
CMAP_TAIL = b" endcmap CMapName currentdict /CMap defineresource pop end end"


def cmap(body, head=CMAP_HEAD):
    return head + body + CMAP_TAIL


def seed(options, encoding, cmap_program, tounicode, codes):
    out = bytes([options])
    for part in (encoding, cmap_program, tounicode):
        out += struct.pack("<H", len(part)) + part
    return out + codes


TU = (b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
      b"2 beginbfchar <0041> <0042> <0020> <006600660069> endbfchar "
      b"1 beginbfrange <0010> <0012> <0061> endbfrange")
TU1 = (b"1 begincodespacerange <00> <FF> endcodespacerange "
       b"1 beginbfrange <41> <43> [<0058> <D83DDE00> <>] endbfrange 1 beginbfchar <44> <4E2D> endbfchar")
CM = cmap(b"/WMode 1 def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
          b"2 begincidrange <0041> <005A> 34 <3042> <3044> 843 endcidrange "
          b"1 beginnotdefrange <0000> <001F> 1 endnotdefrange")
CM_USE = cmap(b"/UniJIS-UCS2-H usecmap 1 begincidrange <0041> <0041> 35 endcidrange")
CM_BAD = cmap(b"1 begincodespacerange <00> <FF> endcodespacerange "
              b"3 begincidrange <5A> <41> 1 <0000> <FFFF> 65500 <41> endcidrange /Nope usecmap")

SEEDS = {
    "winansi-differences": seed(0x40, b"<< /BaseEncoding /WinAnsiEncoding /Differences [32 /space 65 /Alpha /Beta] >>",
                                CM, TU1, b"AB C"),
    "macroman-differences": seed(0x80, b"<< /BaseEncoding /MacRomanEncoding /Differences [128 /Euro 66 /eacute] >>",
                                 CM, TU1, b"\x80\x8aB"),
    "macexpert-differences": seed(0x00, b"<< /BaseEncoding /MacExpertEncoding /Differences [49 /one] >>", CM, b"",
                                  b"123"),
    "standard-differences": seed(0x00, b"<< /Differences [39 /quotesingle 97 /germandbls /nosuchglyph] >>", CM,
                                 b"", b"'a`"),
    "nested-base": seed(0x00, b"<< /BaseEncoding << /BaseEncoding /WinAnsiEncoding >> /Differences [65 /B] >>",
                        CM, b"", b"AB"),
    "broken-differences": seed(0x00, b"<< /Differences [300 /A -5 /B (x) 65 [1] /C 255 /D /E /F] >>", CM, b"",
                               b"\xff\x00A"),
    "name-winansi": seed(0x01, b"/WinAnsiEncoding", CM, TU, b"\x00\x41\x00\x10\x00\x20"),
    "name-macexpert": seed(0x00, b"/MacExpertEncoding", CM, b"", b"abc"),
    "name-unknown": seed(0x00, b"/Nope", CM, b"", b"abc"),
    "embedded-vertical": seed(0x20, b"/WinAnsiEncoding", CM, TU, b"\x30\x42\x00\x41\x00\x05"),
    "embedded-usecmap-name": seed(0x04 | 0x40, b"null", CM_USE, TU, b"\x30\x42\x00\x41"),
    "embedded-usecmap-self": seed(0x08, b"null", CM, TU, b"\x00\x41"),
    "embedded-usecmap-loop": seed(0x0C | 0x80, b"null", CM, TU, b"\x00\x41\x30\x43"),
    "embedded-bad": seed(0x00, b"null", CM_BAD, TU1, b"AZ\x00"),
    "predefined-identity": seed(0x10, b"null", b"", b"", b"\x00\x41"),
    "predefined-ujis": seed(0x10 | 0x04 | 0x40, b"null", b"", b"", b"\x30\x42\x65\xe5"),
    "predefined-ujis-old": seed(0x10 | 0x04 | 0x80, b"null", b"", b"", b"\x30\x42"),
    "predefined-nogroup": seed(0x10 | 0x08, b"null", b"", b"", b"\xa4\x40"),
    "predefined-unknown": seed(0x10 | 0x0E, b"null", b"", b"", b"\x00\x41"),
    "tounicode-usecmap-name": seed(0x11 | 0x02, b"null", b"", TU, b"\x00\x41"),
    "tounicode-usecmap-self": seed(0x21, b"null", CM, TU, b"\x00\x41"),
    "tounicode-usecmap-loop": seed(0x31, b"null", CM, TU1, b"ABCD"),
    "empty": seed(0x00, b"", b"", b"", b""),
    "garbage": b"\xff\x05\x00<< /D\x10\x00begincidrange <0>",
    "cid-name": seed(0x10, b"null", b"", b"", b"UniGB-UCS2-H"),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
