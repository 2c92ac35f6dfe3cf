#!/usr/bin/python3
"""Small TrueType fonts for the non-embedded font tests, written into the folders main
and late of a folder (late holds the font a test installs after asking for it).

  fixed.ttf     fixed pitch, 2048 units per em, every advance 1230 (600.59 in 1/1000)
  symbolic.ttf  only a (3,0) cmap: a symbolic font
  longname.ttf  a PostScript name of 250 letters
  short.ttf     maxp counts fewer glyphs than the cmap reaches (B maps past the widths)
  gone.ttf      a font the test removes after it was installed
"""
import sys

try:
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
except ImportError:
    sys.stderr.write("fontTools is not installed\n")
    sys.exit(2)


def box(width, upem):
    pen = TTGlyphPen(None)
    pen.moveTo((upem // 20, 0))
    pen.lineTo((upem // 20, upem // 2))
    pen.lineTo((width - upem // 20, upem // 2))
    pen.lineTo((width - upem // 20, 0))
    pen.closePath()
    return pen.glyph()


def build(path, name, upem, advances, cmap, fixed=False, symbolic=False):
    order = list(advances)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({g: box(advances[g], upem) for g in order})
    fb.setupHorizontalMetrics({g: (advances[g], upem // 20) for g in order})
    fb.setupHorizontalHeader(ascent=upem * 8 // 10, descent=-(upem // 5))
    fb.setupNameTable({"familyName": name[:60], "styleName": "Regular", "psName": name})
    fb.setupOS2(sTypoAscender=upem * 8 // 10, sTypoDescender=-(upem // 5), usWinAscent=upem * 8 // 10,
                usWinDescent=upem // 5, sxHeight=upem // 2, sCapHeight=upem * 7 // 10)
    fb.setupPost(isFixedPitch=1 if fixed else 0)
    if symbolic:
        # Only a Windows symbol subtable: codes in the F000 area.
        from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + c: g for c, g in cmap.items()}
        fb.font["cmap"].tables = [table]
    fb.save(path)


def main(base):
    import os
    folder = base + "/main"
    os.makedirs(folder, exist_ok=True)
    os.makedirs(base + "/late", exist_ok=True)
    os.makedirs(base + "/gone", exist_ok=True)
    letters = {"A": 0x41, "B": 0x42, "space": 0x20}
    build(folder + "/fixed.ttf", "VorlexFixedTest", 2048,
          {".notdef": 1230, "space": 1230, "A": 1230, "B": 1230},
          {v: k for k, v in letters.items()}, fixed=True)
    build(folder + "/symbolic.ttf", "VorlexSymbolTest", 1000,
          {".notdef": 500, "space": 250, "A": 700, "B": 800},
          {v: k for k, v in letters.items()}, symbolic=True)
    build(folder + "/longname.ttf", "L" * 250, 1000,
          {".notdef": 500, "space": 250, "A": 700, "B": 800},
          {v: k for k, v in letters.items()})
    build(base + "/gone/gone.ttf", "VorlexGoneTest", 1000,
          {".notdef": 500, "space": 250, "A": 700, "B": 800},
          {v: k for k, v in letters.items()})
    short = base + "/late/short.ttf"
    build(short, "VorlexShortTest", 1000,
          {".notdef": 432, "space": 250, "A": 700, "B": 800},
          {v: k for k, v in letters.items()})
    # maxp and hhea count three glyphs: B (glyph 3) lies past the widths the program reads.
    data = bytearray(open(short, "rb").read())
    patch_maxp(data, 3)
    with open(short, "wb") as out:
        out.write(data)


def patch_maxp(data, count):
    """Rewrites maxp.numGlyphs and hhea.numberOfHMetrics in place (checksums left)."""
    tables = int.from_bytes(data[4:6], "big")
    for i in range(tables):
        rec = 12 + 16 * i
        tag = bytes(data[rec:rec + 4])
        offset = int.from_bytes(data[rec + 8:rec + 12], "big")
        if tag == b"maxp":
            data[offset + 4:offset + 6] = count.to_bytes(2, "big")
        elif tag == b"hhea":
            data[offset + 34:offset + 36] = count.to_bytes(2, "big")


if __name__ == "__main__":
    main(sys.argv[1])
