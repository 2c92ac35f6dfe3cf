#!/usr/bin/env python3
"""Generates the glyph list and the single-byte encoding tables of the PDF font layer.

Inputs (Debian packages; see tools/pdftables_inputs.py for the paths):
  texlive-base      glyphlist.txt, the Adobe Glyph List 2.0 (4281 names)
  libpdfbox2-java   zapfdingbats.txt (the ITC Zapf Dingbats list, a1 to a206) and the
                    Adobe Core 14 AFMs, whose codes give StandardEncoding (Times-Roman),
                    the Symbol and the ZapfDingbats encodings
  libgs10-common    gs_mex_e.ps, MacExpertEncoding
  python3-pdfminer  latin_enc.py, the Latin character set (MacRoman, WinAnsi, PDFDoc)
  Python's codecs   cp874, cp1250, cp1251, cp1253 to cp1257
Output: rudadu/src/tables/pdftables_glyphs.inc, included by rudadu/src/tables/pdftables_glyphs.cpp.
The script checks the counts the tables must have and stops when one differs.

Rerun from the top of the tree:
    python3 tools/gen_glyph_tables.py [--output PATH]
"""

import argparse
import codecs
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdftables_inputs import (check, read_afm, read_glyph_list, read_latin_encodings,  # noqa: E402
                              read_macexpert, wrap)

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(TOP, "rudadu", "src", "tables", "pdftables_glyphs.inc")

CODE_PAGES = [874, 1250, 1251, 1253, 1254, 1255, 1256, 1257]

# The private set of geometric symbols: code, glyph name, value.
STD_SYMBOLS = [
    (0x20, "space", 0x0020), (0x21, "blacksquare", 0x25A0), (0x22, "H22073", 0x25A1),
    (0x23, "H18543", 0x25AA), (0x24, "H18551", 0x25AB), (0x25, "blackrectangle", 0x25AC),
    (0x26, "blackuppointingtriangle", 0x25B2), (0x27, "blackrightpointingpointer", 0x25BA),
    (0x28, "blackdownpointingtriangle", 0x25BC), (0x29, "blackleftpointingpointer", 0x25C4),
    (0x2A, "lozenge", 0x25CA), (0x2B, "circle", 0x25CB), (0x2C, "dottedcircle", 0x25CC),
    (0x2D, "H18533", 0x25CF), (0x2E, "bulletinverse", 0x25D8), (0x2F, "invcircle", 0x25D9),
    (0x30, "openbullet", 0x25E6), (0x31, "club", 0x2663), (0x32, "diamond", 0x2666),
    (0x33, "heart", 0x2665), (0x34, "spade", 0x2660), (0x35, "arrowright", 0x2192),
    (0x36, "arrowboth", 0x2194), (0x37, "arrowupdn", 0x2195),
]


def encoding_from_codes(index, codes):
    """256 glyph indexes from {code: name}."""
    table = [0] * 256
    for code, name in codes.items():
        if name in ("", ".notdef"):
            continue
        check(name in index, "glyph %s is not in the glyph list" % name)
        table[code] = index[name]
    return table


def afm_codes(font):
    _, metrics, _ = read_afm(font)
    return {code: name for code, _, name in metrics if code >= 0}


def build(names, values):
    index = {name: i for i, name in enumerate(names)}
    latin = read_latin_encodings()

    win = dict(latin["win"])
    win[0xA0] = "space"
    win[0xAD] = "hyphen"
    for code in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D):
        check(code not in win, "WinAnsi code %02X is expected unused in the Latin set" % code)
        win[code] = "bullet"
    mac = dict(latin["mac"])
    mac[0xCA] = "space"
    expert = {code: name for code, name in enumerate(read_macexpert())}

    tables = {
        "StandardEncoding": encoding_from_codes(index, afm_codes("Times-Roman")),
        "MacRomanEncoding": encoding_from_codes(index, mac),
        "WinAnsiEncoding": encoding_from_codes(index, win),
        "PDFDocEncoding": encoding_from_codes(index, latin["pdf"]),
        "MacExpertEncoding": encoding_from_codes(index, expert),
        "SymbolEncoding": encoding_from_codes(index, afm_codes("Symbol")),
        "ZapfDingbatsEncoding": encoding_from_codes(index, afm_codes("ZapfDingbats")),
    }
    # StandardEncoding from the AFM equals the Latin set's column.
    check(tables["StandardEncoding"] == encoding_from_codes(index, latin["std"]),
          "StandardEncoding of Times-Roman.afm differs from latin_enc.py")

    symbols = [0] * 256
    for code, name, value in STD_SYMBOLS:
        check(values.get(name) == value, "standard symbol %s is not U+%04X in the glyph list" % (name, value))
        symbols[code] = index[name]
    tables["StdSymbolsEncoding"] = symbols

    # The first name (lowest index) of each value.
    first_name = {}
    for i, name in enumerate(names):
        first_name.setdefault(values[name], i)
    for cp in CODE_PAGES:
        table = [0] * 256
        for code in range(0x20, 0x100):
            if code == 0x7F:
                continue
            try:
                text = bytes([code]).decode("cp%d" % cp)
            except UnicodeDecodeError:
                continue
            check(len(text) == 1, "cp%d maps %02X to several characters" % (cp, code))
            table[code] = first_name.get(ord(text), 0)
        tables["CP%d" % cp] = table
    return tables


def check_counts(names, values, n_agl, n_zapf, tables):
    index = {name: i for i, name in enumerate(names)}
    check(n_agl == 4281, "glyphlist.txt: 4281 names expected, %d found" % n_agl)
    check(n_zapf == 201, "zapfdingbats.txt: 201 names besides space expected, %d found" % n_zapf)
    check(len(names) == 4484, "4484 glyph names expected, %d found" % len(names))
    check(len(set(values.values())) == 3846, "3846 distinct values expected")
    check(names[0] == "" and names[1] == ".notdef", "the empty name and .notdef come first")
    check([n for n in names if values[n] == 0] == ["", ".notdef"], "only the first two names have value 0")
    expected = {"StandardEncoding": 149, "MacRomanEncoding": 208, "WinAnsiEncoding": 224, "PDFDocEncoding": 229,
                "MacExpertEncoding": 165, "SymbolEncoding": 189, "ZapfDingbatsEncoding": 202,
                "StdSymbolsEncoding": 24}
    for name, count in expected.items():
        used = sum(1 for g in tables[name] if g)
        check(used == count, "%s: %d used codes expected, %d found" % (name, count, used))
    name_of = lambda table, code: names[tables[table][code]]  # noqa: E731
    check(all(tables["WinAnsiEncoding"][c] for c in range(0x20, 0x100)), "WinAnsi: 0x20 to 0xFF all named")
    check(name_of("WinAnsiEncoding", 0x27) == "quotesingle" and name_of("WinAnsiEncoding", 0x60) == "grave",
          "WinAnsi quotes")
    check(name_of("StandardEncoding", 0x27) == "quoteright" and name_of("StandardEncoding", 0x60) == "quoteleft",
          "Standard quotes")
    check(name_of("MacRomanEncoding", 0xDB) == "currency", "MacRoman 0xDB")
    unused_mac = [0x7F, 0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xD7, 0xF0]
    check([c for c in range(0x20, 0x100) if not tables["MacRomanEncoding"][c]] == unused_mac, "MacRoman unused")
    unused_pdf = list(range(0x18)) + [0x7F, 0x9F, 0xAD]
    check([c for c in range(0x100) if not tables["PDFDocEncoding"][c]] == unused_pdf, "PDFDoc unused")
    check(name_of("PDFDocEncoding", 0xA0) == "Euro" and name_of("SymbolEncoding", 0xA0) == "Euro", "Euro")
    check([name_of("PDFDocEncoding", c) for c in range(0x18, 0x20)] ==
          ["breve", "caron", "circumflex", "dotaccent", "hungarumlaut", "ogonek", "ring", "tilde"], "PDFDoc accents")
    check([name_of("ZapfDingbatsEncoding", c) for c in range(0x80, 0x8E)] ==
          ["a89", "a90", "a93", "a94", "a91", "a92", "a205", "a85", "a206", "a86", "a87", "a88", "a95", "a96"],
          "ZapfDingbats 0x80 to 0x8D")
    check(name_of("CP1251", 0x80) == "Djecyrillic" and name_of("CP1251", 0xC0) == "Acyrillic", "CP1251")
    check(not tables["CP1256"][0x98] and not tables["CP1256"][0xAA], "CP1256 0x98 and 0xAA unused")
    check(index["dalethatafpatah"] and values["dalethatafpatah"] == 0x05B2, "sequences keep their last value")


def c_string(name):
    return '"%s"' % name


def write(path, names, values, tables):
    out = []
    out.append("// Generated by tools/gen_glyph_tables.py from the Adobe Glyph List 2.0 (texlive-base),\n")
    out.append("// the ITC Zapf Dingbats glyph list and the Adobe Core 14 AFMs (libpdfbox2-java),\n")
    out.append("// gs_mex_e.ps (libgs10-common), latin_enc.py (python3-pdfminer) and Python's codecs;\n")
    out.append("// do not edit.\n")
    out.append("// %d glyph names, sorted byte-wise, with the Unicode value of each.\n" % len(names))
    out.append("int32_t const g_nGlyphs = %d;\n\n" % len(names))
    out.append("char const* const g_szGlyph[%d] = {\n" % len(names))
    out.append(wrap(" %s," % c_string(name) for name in names) + "};\n\n")
    out.append("uint16_t const g_iUnicode[%d] = {\n" % len(names))
    for i in range(0, len(names), 14):
        out.append("   " + "".join(" 0x%04X," % values[n] for n in names[i:i + 14]) + "\n")
    out.append("};\n")
    for name, table in tables.items():
        out.append("\n// %s: the glyph index of each code, 0 for an unused code.\n" % name)
        out.append("uint16_t const g_i%s[256] = {\n" % name)
        for i in range(0, 256, 16):
            out.append("   " + "".join(" %d," % g for g in table[i:i + 16]) + "\n")
        out.append("};\n")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    names, values, n_agl, n_zapf = read_glyph_list()
    tables = build(names, values)
    check_counts(names, values, n_agl, n_zapf, tables)
    write(args.output, names, values, tables)
    print("%d glyph names, %d distinct values; codes used:" % (len(names), len(set(values.values()))))
    for name, table in tables.items():
        print("  %-22s %3d" % (name, sum(1 for g in table if g)))


if __name__ == "__main__":
    main()
