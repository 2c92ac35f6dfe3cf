#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_fontcreate_fuzz into corpus/pdfdoc_fontcreate_fuzz/:
two option bytes (first: bits 0-1 the predefined encoding type, bit 7 a type past them,
bit 2 no glyph names, bit 3 the named encoding as the Differences base, bit 4 the Type 0
font refers to the predefined CMap, bit 5 the ToUnicode map over a base, bit 6 the simple
font uses the named encoding; second: bit 0 the Japan1 collection, bits 1-2 the writing
mode, bit 3 the second CMap uses the predefined one, bit 7 a ToUnicode map on the Type 0
font too, bits 4-7 the supplement), then the glyph names (a line per code, "-" for none),
the CMap name, the CMap program, the ToUnicode program, the width table, the vertical
table, the font description and the font program, each after a two-byte little-endian
length, and the codes. The font description: the format byte, an option byte (bit 0
embed the simple font, bit 1 embed the CID font, bits 2-3 the new fonts' encoding: none,
named, Differences, bit 4 ToUnicode maps on them, bit 5 the CID font over the predefined
CMap, bit 6 over none), the flags (uint32), the weight (int16), then int16 values in
quarter units (0x7FFF NaN, 0x7FFE infinity): the box, italic angle, ascent, descent,
leading, cap height, x height, StemV, StemH, average and maximum width, the Type 3 box
and matrix; a name of a length byte and UTF-16 units; the CID-to-GID map (uint16s). The
programs are made with fontTools (the glyphs of the font-wrapper fixtures). Tables: a default
(int16, quarter units), then ranges of a kind byte (bits 0-1 kind, bit 2 an eight-byte
first code, bit 3 a two-byte count), the first code, the count and the values.
Run from this folder; the seeds are committed."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "..", "..", "rudadu", "tests", "pdfdoc", "fonts"))
from pdfdoc_font_fixtures import bare_cff, build  # noqa: E402

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_fontcreate_fuzz")


def q(v):
    return struct.pack("<h", int(round(v * 4)))


def table(default, ranges, vertical=False):
    """ranges: (kind, first, values) with one value for a constant range; a vertical
    value is a (w1y, vx, vy) triple. kind may carry the 4/8 flags."""
    def val(v):
        return b"".join(q(x) for x in v) if vertical else q(v)
    out = val(default)
    for kind, first, values, count in ranges:
        out += bytes([kind])
        out += struct.pack("<Q", first) if kind & 4 else struct.pack("<H", first & 0xFFFF)
        out += struct.pack("<H", count) if kind & 8 else bytes([count & 0xFF])
        for v in values:
            out += val(v)
    return out


def explicit(first, values, flags=0):
    return (1 | flags, first, values, len(values))


def constant(first, count, value, flags=0, kind=0):
    return (kind | flags, first, [value], count)


def seed(o1, o2, names, cmap_name, cmap, tounicode, widths, vertical, codes, font=b"", program=b""):
    out = bytes([o1, o2])
    for part in (names, cmap_name, cmap, tounicode, widths, vertical, font, program):
        out += struct.pack("<H", len(part)) + part
    return out + codes


NAN, INF = 0x7FFF, 0x7FFE


def font(fmt, options, flags, weight=0, box=(0, -200, 1000, 800), values=(0, 800, -200, 0, 700, 0, 88, 0, 0, 0),
         type3_box=(0, 0, 1000, 1000), matrix=(0.25, 0, 0, 0.25, 0, 0), name="Fx", units=None, cid_to_gid=()):
    def v(x):
        return struct.pack("<h", x) if x in (NAN, INF) else q(x)
    out = bytes([fmt, options]) + struct.pack("<Ih", flags, weight)
    out += b"".join(v(x) for x in box) + b"".join(v(x) for x in values)
    out += b"".join(v(x) for x in type3_box)
    out += b"".join(v(x) for x in matrix)
    units = units if units is not None else [ord(ch) for ch in name]
    out += bytes([len(units)]) + b"".join(struct.pack("<H", u) for u in units)
    return out + b"".join(struct.pack("<H", g) for g in cid_to_gid)


def names_at(mapping):
    last = max(mapping) if mapping else -1
    return b"\n".join(mapping.get(c, b"-") for c in range(last + 1))


CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> def "
        b"/CMapName /Fuzz def 2 begincodespacerange <00> <7F> <8000> <80FF> endcodespacerange "
        b"2 begincidrange <41> <5A> 34 <8041> <805A> 34 endcidrange "
        b"1 beginnotdefrange <00> <1F> 1 endnotdefrange endcmap CMapName currentdict /CMap defineresource pop end end")
CMAP2 = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /WMode 1 def "
         b"1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidchar <0041> 35 endcidchar "
         b"/UniJIS-UCS2-V usecmap endcmap CMapName currentdict /CMap defineresource pop end end")
CMAP_BAD = b"1 begincodespacerange <00> <FF> endcodespacerange 3 begincidrange <5A> <41> 1 <0000> <FFFF> 65500 <41> endcidrange"
TU = (b"1 begincodespacerange <00> <FF> endcodespacerange "
      b"2 beginbfchar <41> <0416> <42> <00660069> endbfchar 1 beginbfrange <61> <63> <0078> endbfrange")
TU_BIG = (b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
          b"1 beginbfrange <0000> <FFFF> <D83DDE00> endbfrange")

SIMPLE = table(500, [explicit(32, [250, 333.5, 500])])
FULL = table(0, [explicit(0, [600] * 256, flags=8)])
PAST = table(0, [explicit(1, [600] * 256, flags=8)])
EMPTY = table(321, [explicit(256, [])])
TWO = table(500, [explicit(32, [250]), explicit(40, [300])])
CONST = table(500, [constant(32, 3, 250)])
WRAP = table(0, [explicit(0xFFFFFFFFFFFFFFFF, [1, 2], flags=4)])
CID = table(1000, [constant(10, 5, 500), explicit(20, [600, 700]), constant(0, 0, 300), constant(9, 2, 1, kind=3)])
VERT = table((-1000, 0, 880), [constant(5, 3, (-900, 250, 800)), explicit(30, [(-1000, 500, 880), (-950, 480, 870)])],
             vertical=True)
VERT_DEFAULT = table((-900, 0, 880), [], vertical=True)
VERT_NAN = b"\xff\x7f" + q(0) + q(880) + bytes([2]) + struct.pack("<H", 4) + bytes([1]) + q(1) + q(2) + q(3)

ABC = names_at({65: b"A", 66: b"B", 67: b"C", 32: b"space"})
HOLE = names_at({65: b"A", 66: b"", 67: b"C"})
ALL = b"\n".join(b"g%d" % c for c in range(256))
ODD = names_at({0: b"", 1: b"a b", 2: b"#20", 255: b"\xff" * 40, 128: b"Euro"})

TTF, _ = build(False, "FxTrue")
OTF, OTF_FONT = build(True, "FxCff")
CFF = bare_cff(OTF_FONT)
ABC_WIDTHS = table(500, [explicit(65, [600, 650, 720])])
SEEDS = {
    "winansi-differences": seed(0x0A, 0x01, ABC, b"UniJIS-UCS2-H", CMAP, TU, SIMPLE, VERT, b"AB C\x80\x41"),
    "macroman-hole": seed(0x48, 0x03, HOLE, b"Identity-H", CMAP, TU, FULL, VERT_DEFAULT, b"ABC"),
    "macexpert-all": seed(0x29, 0x08, ALL, b"Identity-V", CMAP2, TU_BIG, CID, VERT, b"\x00\x41\x00\x43"),
    "no-names": seed(0x06, 0x15, b"", b"90ms-RKSJ-H", CMAP, b"", EMPTY, VERT_NAN, b"\x81\x40A"),
    "bad-type": seed(0x83, 0x00, ODD, b"Foo-H", CMAP_BAD, TU, PAST, b"", b"\xff\x00"),
    "type-three": seed(0x1B, 0x19, ABC, b"UniGB-UCS2-V", CMAP2, TU, TWO, VERT, b"AAAA"),
    "constant-simple": seed(0x22, 0x06, HOLE, b"", CMAP, TU_BIG, CONST, VERT, b"\x80\x41\x80\x42"),
    "wrapping-first": seed(0x08, 0x81, ABC, b"x" * 300, b"", TU, WRAP, VERT_NAN, b"Z"),
    "cid-kinds": seed(0x12, 0x0B, ODD, b"UniKS-UTF16-H", CMAP, TU, CID, VERT, b"\x00\x0a\x00\x14"),
    "create-truetype": seed(0x01, 0x00, ABC, b"Identity-H", CMAP, TU, ABC_WIDTHS, VERT_DEFAULT, b"\x00\x02ABC",
                            font(2, 0x17, 32, cid_to_gid=(0, 2, 3, 4)), TTF),
    "create-truetype-symbolic": seed(0x01, 0x00, ABC, b"Identity-H", CMAP, TU, ABC_WIDTHS, VERT, b"ABC",
                                     font(4, 0x2B, 4, weight=700), TTF),
    "create-cff": seed(0x0A, 0x01, ABC, b"UniJIS-UCS2-H", CMAP, TU, ABC_WIDTHS, VERT, b"ABC",
                       font(3, 0x1B, 34, values=(-12, 800, -200, 1200, 0, 500, 80, 40, 550, 900)), CFF),
    "create-opentype": seed(0x02, 0x01, ABC, b"UniJIS-UCS2-H", CMAP, TU, ABC_WIDTHS, VERT, b"ABC",
                            font(5, 0x13, 36, box=(0, 0, NAN, 0)), OTF),
    "create-unreadable": seed(0x00, 0x00, ABC, b"Identity-H", CMAP, TU, ABC_WIDTHS, VERT, b"ABC",
                              font(2, 0x03, 0, values=(0, 0, 0, 0, -1, 0, 88, 0, 0, 0)), TTF[:100]),
    "create-not-embedded": seed(0x00, 0x00, ABC, b"Identity-V", CMAP, TU, TWO, VERT, b"ABC",
                                font(0, 0x40, 0, values=(0, 0, 0, NAN, INF, NAN, NAN, INF, 0, 0), units=[0xD800, 0x41],
                                     type3_box=(0, 0, 0, 0), matrix=(0, 0, 0, 0, 0, 0))),
    "create-format-unknown": seed(0x00, 0x00, ABC, b"Identity-H", CMAP, TU, ABC_WIDTHS, VERT, b"ABC",
                                  font(7, 0x03, 0xFFFFFFFF, name=""), CFF),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
