#!/usr/bin/python3
"""Metrics of a TrueType font for the content generator's text page: the advance widths
of the WinAnsi codes 32 to 255 in thousandths of the em, the font's bounding box,
ascent, descent and cap height, one line each, read with fontTools.

Usage: pdfcontentgenex_fixtures.py FONT.ttf
       pdfcontentgenex_fixtures.py cjk COLLECTION.ttc OUT.cff TEXT"""
import sys

from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    scale = 1000.0 / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    widths = []
    for code in range(32, 256):
        try:
            ch = bytes([code]).decode("cp1252")
            glyph = cmap.get(ord(ch))
        except UnicodeDecodeError:
            glyph = None
        widths.append(round(hmtx[glyph][0] * scale) if glyph else 0)
    head = font["head"]
    os2 = font["OS/2"]
    print(" ".join(str(w) for w in widths))
    print(" ".join(str(round(v * scale)) for v in (head.xMin, head.yMin, head.xMax, head.yMax)))
    print(round(os2.sTypoAscender * scale), round(os2.sTypoDescender * scale), round(getattr(os2, "sCapHeight", 700) * scale))




def cjk(collection, out, text):
    """The first font of an OpenType collection cut down to the characters of the text
    (glyph ids kept, so CIDs stay glyph ids), its CFF table written to OUT; then one line
    per character: its Unicode value, CID and advance in thousandths of the em."""
    import io

    from fontTools import subset
    from fontTools.ttLib import TTCollection

    font = TTCollection(collection).fonts[0]
    cmap = font.getBestCmap()
    options = subset.Options()
    options.retain_gids = True
    options.notdef_outline = True
    options.layout_features = []
    options.name_IDs = []
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(c) for c in text])
    glyph_ids = {c: font.getGlyphID(cmap[ord(c)]) for c in text}
    scale = 1000.0 / font["head"].unitsPerEm
    advances = {c: round(font["hmtx"][cmap[ord(c)]][0] * scale) for c in text}
    sub.subset(font)
    buffer = io.BytesIO()
    font.save(buffer)
    buffer.seek(0)
    from fontTools.ttLib import TTFont

    with open(out, "wb") as f:
        f.write(TTFont(buffer).getTableData("CFF "))
    for c in text:
        print("%d %d %d" % (ord(c), glyph_ids[c], advances[c]))


if __name__ == "__main__":
    if sys.argv[1] == "cjk":
        cjk(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        main()
