#!/usr/bin/env python3
"""Generates the standard-font tables and the code-page map of the PDF font layer.

Inputs:
  libpdfbox2-java   the Adobe Core 14 AFMs (widths in file order; the descriptor values are
                    compared with the records below, which win where they differ)
  texlive-base, libpdfbox2-java   the glyph list (tools/pdftables_inputs.py)
  Python's codecs and glibc's iconv   the code pages (tools/codepage_coverage.py)
  rudadu/src/tables/pdftables_glyphs.inc   not read: the symbol sets are rebuilt from the inputs
Output: rudadu/src/tables/pdftables_fonts.inc, included by rudadu/src/tables/pdftables_fonts.cpp.
The script checks the counts the tables must have and prints where the data and the
records differ.

Rerun from the top of the tree:
    python3 tools/gen_font_tables.py [--output PATH]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import codepage_coverage  # noqa: E402
import gen_glyph_tables  # noqa: E402
from pdftables_inputs import check, read_afm, read_glyph_list, wrap  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(TOP, "rudadu", "src", "tables", "pdftables_fonts.inc")

# name, family, alternative name, encoding, short name, weight, flags, bounding box, italic
# angle, ascent, descent, cap height, x height, stem V, stem H, metrics table.
RECORDS = [
    ("Courier", "Courier", "CourierNew", "Standard", "Cour", 400, 33, (-23, -250, 715, 805), 0, 629, -157, 562, 426, 51, 51, "Courier"),
    ("Courier-Bold", "Courier", "CourierNew,Bold", "Standard", "CoBo", 700, 33, (-113, -250, 749, 801), 0, 629, -157, 562, 439, 106, 84, "Courier"),
    ("Courier-BoldOblique", "Courier", "CourierNew,BoldItalic", "Standard", "CoBO", 700, 97, (-57, -250, 869, 801), -12, 629, -157, 562, 439, 106, 84, "Courier"),
    ("Courier-Oblique", "Courier", "CourierNew,Italic", "Standard", "CoOb", 400, 97, (-27, -250, 849, 805), -12, 629, -157, 562, 426, 51, 51, "Courier"),
    ("Helvetica", "Helvetica", "Arial", "Standard", "Helv", 400, 32, (-166, -225, 1000, 931), 0, 718, -207, 718, 523, 88, 76, "Helvetica"),
    ("Helvetica-Bold", "Helvetica", "Arial,Bold", "Standard", "HeBo", 700, 32, (-170, -228, 1003, 962), 0, 718, -207, 718, 532, 140, 118, "HelveticaBold"),
    ("Helvetica-BoldOblique", "Helvetica", "Arial,BoldItalic", "Standard", "HeBO", 700, 96, (-174, -228, 1114, 962), -12, 718, -207, 718, 532, 140, 118, "HelveticaBoldOblique"),
    ("Helvetica-Oblique", "Helvetica", "Arial,Italic", "Standard", "HeOb", 400, 96, (-170, -225, 1116, 931), -12, 718, -207, 718, 523, 88, 76, "HelveticaOblique"),
    ("Symbol", "Symbol", "Symbol", "Symbol", "Symb", 400, 4, (-180, -293, 1090, 1010), 0, 1010, -293, 700, 500, 85, 92, "Symbol"),
    ("Times-Bold", "Times", "TimesNewRoman,Bold", "Standard", "TiBo", 700, 34, (-168, -218, 1000, 935), 0, 683, -217, 676, 461, 139, 44, "TimesBold"),
    ("Times-BoldItalic", "Times", "TimesNewRoman,BoldItalic", "Standard", "TiBI", 700, 98, (-200, -218, 996, 921), -15, 683, -217, 669, 462, 121, 42, "TimesBoldItalic"),
    ("Times-Italic", "Times", "TimesNewRoman,Italic", "Standard", "TiIt", 400, 98, (-169, -217, 1010, 883), -15, 683, -217, 653, 441, 76, 32, "TimesItalic"),
    ("Times-Roman", "Times", "TimesNewRoman", "Standard", "TiRo", 400, 34, (-168, -218, 1000, 898), 0, 683, -217, 662, 450, 84, 28, "TimesRoman"),
    ("ZapfDingbats", "ZapfDingbats", "ZapfDingbats", "ZapfDingbats", "ZaDb", 400, 4, (-1, -143, 981, 820), 0, 820, -143, 0, 0, 90, 28, "ZapfDingbats"),
]

SYNONYMS = [
    ("Arial", "Helvetica"), ("Arial,Bold", "Helvetica-Bold"), ("Arial,BoldItalic", "Helvetica-BoldOblique"),
    ("Arial,Italic", "Helvetica-Oblique"), ("Arial-Bold", "Helvetica-Bold"),
    ("Arial-BoldItalic", "Helvetica-BoldOblique"), ("Arial-BoldItalicMT", "Helvetica-BoldOblique"),
    ("Arial-BoldMT", "Helvetica-Bold"), ("Arial-Italic", "Helvetica-Oblique"), ("Arial-ItalicMT", "Helvetica-Oblique"),
    ("ArialMT", "Helvetica"), ("ArialMT,Bold", "Helvetica-Bold"), ("ArialMT,BoldItalic", "Helvetica-BoldOblique"),
    ("ArialMT,Italic", "Helvetica-Oblique"), ("Courier", "Courier"), ("Courier,Bold", "Courier-Bold"),
    ("Courier,BoldItalic", "Courier-BoldOblique"), ("Courier,BoldOblique", "Courier-BoldOblique"),
    ("Courier,Italic", "Courier-Oblique"), ("Courier,Oblique", "Courier-Oblique"), ("Courier-Bold", "Courier-Bold"),
    ("Courier-BoldOblique", "Courier-BoldOblique"), ("Courier-Oblique", "Courier-Oblique"),
    ("CourierNew", "Courier"), ("CourierNew,Bold", "Courier-Bold"), ("CourierNew,BoldItalic", "Courier-BoldOblique"),
    ("CourierNew,Italic", "Courier-Oblique"), ("CourierNew-Bold", "Courier-Bold"),
    ("CourierNew-BoldItalic", "Courier-BoldOblique"), ("CourierNew-Italic", "Courier-Oblique"),
    ("CourierNewPS-BoldItalicMT", "Courier-BoldOblique"), ("CourierNewPS-BoldMT", "Courier-Bold"),
    ("CourierNewPS-ItalicMT", "Courier-Oblique"), ("CourierNewPSMT", "Courier"), ("Helvetica", "Helvetica"),
    ("Helvetica,Bold", "Helvetica-Bold"), ("Helvetica,BoldItalic", "Helvetica-BoldOblique"),
    ("Helvetica,BoldOblique", "Helvetica-BoldOblique"), ("Helvetica,Italic", "Helvetica-Oblique"),
    ("Helvetica,Oblique", "Helvetica-Oblique"), ("Helvetica-Bold", "Helvetica-Bold"),
    ("Helvetica-BoldItalic", "Helvetica-BoldOblique"), ("Helvetica-BoldOblique", "Helvetica-BoldOblique"),
    ("Helvetica-Italic", "Helvetica-Oblique"), ("Helvetica-Oblique", "Helvetica-Oblique"), ("Symbol", "Symbol"),
    ("SymbolMT", "Symbol"), ("Times,Bold", "Times-Bold"), ("Times,BoldItalic", "Times-BoldItalic"),
    ("Times,Italic", "Times-Italic"), ("Times-Bold", "Times-Bold"), ("Times-BoldItalic", "Times-BoldItalic"),
    ("Times-Italic", "Times-Italic"), ("Times-Roman", "Times-Roman"), ("TimesNewRoman", "Times-Roman"),
    ("TimesNewRoman,Bold", "Times-Bold"), ("TimesNewRoman,BoldItalic", "Times-BoldItalic"),
    ("TimesNewRoman,Italic", "Times-Italic"), ("TimesNewRoman-Bold", "Times-Bold"),
    ("TimesNewRoman-BoldItalic", "Times-BoldItalic"), ("TimesNewRoman-Italic", "Times-Italic"),
    ("TimesNewRomanPS", "Times-Roman"), ("TimesNewRomanPS-Bold", "Times-Bold"),
    ("TimesNewRomanPS-BoldItalic", "Times-BoldItalic"), ("TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"),
    ("TimesNewRomanPS-BoldMT", "Times-Bold"), ("TimesNewRomanPS-Italic", "Times-Italic"),
    ("TimesNewRomanPS-ItalicMT", "Times-Italic"), ("TimesNewRomanPSMT", "Times-Roman"),
    ("ZapfDingbats", "ZapfDingbats"),
]

# The installed fonts that stand in for each standard font, in order: the metric-compatible
# clones of URW's base 35 set under their current names (the faces the fonts were drawn
# after for Courier, Symbol and ZapfDingbats; Liberation Mono is a sans-serif design and
# OpenSymbol has other widths), Liberation, and URW's older names.
SUBSTITUTES = [
    ["NimbusMonoPS-Regular", "LiberationMono", "NimbusMonL-Regu"],
    ["NimbusMonoPS-Bold", "LiberationMono-Bold", "NimbusMonL-Bold"],
    ["NimbusMonoPS-BoldItalic", "LiberationMono-BoldItalic", "NimbusMonL-BoldObli"],
    ["NimbusMonoPS-Italic", "LiberationMono-Italic", "NimbusMonL-ReguObli"],
    ["LiberationSans", "NimbusSans-Regular", "NimbusSanL-Regu"],
    ["LiberationSans-Bold", "NimbusSans-Bold", "NimbusSanL-Bold"],
    ["LiberationSans-BoldItalic", "NimbusSans-BoldItalic", "NimbusSanL-BoldItal"],
    ["LiberationSans-Italic", "NimbusSans-Italic", "NimbusSanL-ReguItal"],
    ["StandardSymbolsPS", "StandardSymL", "OpenSymbol"],
    ["LiberationSerif-Bold", "NimbusRoman-Bold", "NimbusRomNo9L-Medi"],
    ["LiberationSerif-BoldItalic", "NimbusRoman-BoldItalic", "NimbusRomNo9L-MediItal"],
    ["LiberationSerif-Italic", "NimbusRoman-Italic", "NimbusRomNo9L-ReguItal"],
    ["LiberationSerif", "NimbusRoman-Regular", "NimbusRomNo9L-Regu"],
    ["D050000L", "Dingbats"],
]

# The AFM keys of the descriptor values, in record order from the bounding box on.
AFM_KEYS = ["FontBBox", "ItalicAngle", "Ascender", "Descender", "CapHeight", "XHeight", "StdVW", "StdHW"]
METRIC_COUNTS = {"Courier": 315, "Helvetica": 315, "HelveticaBold": 315, "HelveticaBoldOblique": 315,
                 "HelveticaOblique": 315, "TimesRoman": 315, "TimesBold": 315, "TimesItalic": 315,
                 "TimesBoldItalic": 315, "Symbol": 190, "ZapfDingbats": 202}
SYMBOL_BITS = [("SymbolEncoding", 22), ("ZapfDingbatsEncoding", 23), ("StdSymbolsEncoding", 24)]


def u16(name):
    return "{" + "".join("'%s', " % c for c in name) + "0}"


def compare_descriptor(record):
    header, _, _ = read_afm(record[0])
    ours = [" ".join(str(v) for v in record[7])] + [str(v) for v in record[8:15]]
    differences = []
    for key, value in zip(AFM_KEYS, ours):
        theirs = header.get(key)
        if theirs is None:
            differences.append("%s absent (record %s)" % (key, value))
        elif [float(x) for x in theirs.split()] != [float(x) for x in value.split()]:
            differences.append("%s %s (record %s)" % (key, theirs, value))
    return differences


def code_page_map(names, values, tables):
    bits = codepage_coverage.coverage()
    for table, bit in SYMBOL_BITS:
        for glyph in tables[table]:
            if glyph:
                cp = values[names[glyph]]
                bits[cp] = bits.get(cp, 0) | (1 << bit)
    entries = []
    for cp in sorted(bits):
        if entries and entries[-1][2] == cp - 1 and entries[-1][0] == bits[cp]:
            entries[-1][2] = cp
        else:
            entries.append([bits[cp], cp, cp])
    return entries, len(bits)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    names, values, _, _ = read_glyph_list()
    index = {name: i for i, name in enumerate(names)}
    tables = gen_glyph_tables.build(names, values)

    out = []
    out.append("// Generated by tools/gen_font_tables.py from the Adobe Core 14 AFMs (libpdfbox2-java),\n")
    out.append("// the glyph list, Python's codecs and glibc's iconv; do not edit.\n")
    header_done = set()
    metrics_of = {}
    for record in RECORDS:
        table = record[15]
        if table in metrics_of:
            continue
        _, metrics, notice = read_afm(record[0])
        check(len(metrics) == METRIC_COUNTS[table], "%s: %d metrics expected" % (record[0], METRIC_COUNTS[table]))
        metrics_of[table] = metrics
        if not header_done:
            out.append("//\n// The widths come from the Adobe Core 14 font metrics files, which carry this notice:\n")
        for line in notice:
            if line not in header_done:
                header_done.add(line)
                out.append("//   %s\n" % line)
    out.append("//   This file and the 14 PostScript(R) AFM files it accompanies may be used, copied, and\n")
    out.append("//   distributed for any purpose and without charge, with or without modification, provided\n")
    out.append("//   that all copyright notices are retained; that the AFM files are not distributed without\n")
    out.append("//   this file; that all modifications to this file or any of the AFM files are prominently\n")
    out.append("//   noted in the modified file(s); and that this paragraph is not modified. Adobe Systems\n")
    out.append("//   has no responsibility or obligation to support the use of the AFM files.\n\n")

    for table, metrics in metrics_of.items():
        out.append("// %s: width, glyph index, in the AFM's order.\n" % table)
        out.append("CStandardFont::CMetric const g_%s[%d] = {\n" % (table, len(metrics)))
        for _, width, name in metrics:
            check(name in index, "%s: glyph %s is not in the glyph list" % (table, name))
        out.append(wrap(" {%d, %d}," % (width, index[name]) for _, width, name in metrics) + "};\n")
        out.append("int32_t const g_n%s = %d;\n\n" % (table, len(metrics)))
    check([m[2] for m in metrics_of["TimesRoman"]][-1] == "Euro", "the Latin fonts end with Euro")
    check(all(w == 600 for _, w, _ in metrics_of["Courier"]), "every Courier width is 600")

    for i, record in enumerate(RECORDS):
        out.append("constexpr unsigned short kName%d[] = %s;\n" % (i, u16(record[0])))
        out.append("constexpr unsigned short kFamily%d[] = %s;\n" % (i, u16(record[1])))
        out.append("constexpr unsigned short kAlternative%d[] = %s;\n" % (i, u16(record[2])))
    out.append("\nCStandardFont const g_StandardFont[%d] = {\n" % len(RECORDS))
    for i, r in enumerate(RECORDS):
        out.append("    {kName%d, kFamily%d, kAlternative%d, g_sz%sEncoding, \"%s\", %d, %d, {%d, %d, %d, %d}, %d, %d, %d, "
                   "%d, %d, %d, %d, g_%s, %d},\n"
                   % (i, i, i, r[3], r[4], r[5], r[6], r[7][0], r[7][1], r[7][2], r[7][3], r[8], r[9], r[10], r[11],
                      r[12], r[13], r[14], r[15], METRIC_COUNTS[r[15]]))
    out.append("};\n\n")

    record_index = {r[0]: i for i, r in enumerate(RECORDS)}
    synonyms = sorted(SYNONYMS, key=lambda s: s[0].encode("utf-16-be"))
    check(synonyms == SYNONYMS and len(SYNONYMS) == 70, "70 synonyms in UTF-16 order")
    for i, (name, _) in enumerate(synonyms):
        out.append("constexpr unsigned short kSynonym%d[] = %s;\n" % (i, u16(name)))
    out.append("\nCStandardFontSynonym const g_StandardFontSynonym[%d] = {\n" % len(synonyms))
    for i, (name, target) in enumerate(synonyms):
        out.append("    {kSynonym%d, %d}, // %s -> %s\n" % (i, record_index[target], name, target))
    out.append("};\n\n")

    for i, subs in enumerate(SUBSTITUTES):
        for j, name in enumerate(subs):
            out.append("constexpr unsigned short kSubstitute%d_%d[] = %s;\n" % (i, j, u16(name)))
        out.append("constexpr unsigned short const* kSubstitutes%d[] = {%s};\n"
                   % (i, "".join("kSubstitute%d_%d, " % (i, j) for j in range(len(subs))) + "nullptr"))
    out.append("\nunsigned short const* const* const g_StandardFontSubstitutions[%d] = {\n   " % len(SUBSTITUTES))
    out.append("".join(" kSubstitutes%d," % i for i in range(len(SUBSTITUTES))) + "\n};\n\n")

    entries, covered = code_page_map(names, values, tables)
    out.append("// %d ranges over %d characters: code-page bits, first, last.\n" % (len(entries), covered))
    out.append("COs2CprMap const g_Os2CprMap[%d] = {\n" % len(entries))
    out.append(wrap(" {0x%X, 0x%04X, 0x%04X}," % tuple(entry) for entry in entries) + "};\n")
    out.append("int32_t const g_nOs2CprMaps = %d;\n" % len(entries))

    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(out))

    for record in RECORDS:
        for difference in compare_descriptor(record):
            print("%s: the AFM has %s" % (record[0], difference))
    print("code-page map: %d entries over %d characters (the published count: 13960 over 34508)"
          % (len(entries), covered))


if __name__ == "__main__":
    main()
