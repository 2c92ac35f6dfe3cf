#!/usr/bin/env python3
"""The fixtures and the reportlab peer of creator_fonts_bench's document of many pages.

  creator_fonts_bench_peer.py fixture DIR PAGES
      DIR/noto-jp.ttf: Noto Sans CJK JP (the first face of NotoSansCJK-Regular.ttc) cut to
      kana and the CJK ideographs U+4E00 to U+5FFF and converted to TrueType outlines,
      since reportlab's TTFont embeds TrueType programs only; DIR/text.txt: PAGES pages of
      20 Latin lines and 20 Japanese lines, one line per line, the pages separated by a
      line holding a form feed. The text is deterministic.
  creator_fonts_bench_peer.py reportlab DIR OUT
      The pages of DIR/text.txt written with reportlab's canvas into OUT, the Latin lines
      in DejaVu Sans, the Japanese ones in DIR/noto-jp.ttf, both TTFont (embedded
      subsets), at the places creator_fonts_bench uses. Prints the number of pages."""
import os
import sys

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
WORDS = ["quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "Hamburg", "font", "subset",
         "glyph", "width", "page", "text", "PDF", "12345", "embedded", "Zürich", "café"]
KANA = [chr(c) for c in range(0x3042, 0x3094)]
KANJI = [chr(c) for c in range(0x4E00, 0x5FFF)]


def fixture(folder, pages):
    from fontTools import subset
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import TTFont, newTable

    os.makedirs(folder, exist_ok=True)
    ttf = os.path.join(folder, "noto-jp.ttf")
    if not os.path.exists(ttf):
        options = subset.Options()
        options.font_number = 0
        options.layout_features = []
        options.name_IDs = ["*"]
        options.notdef_outline = True
        font = subset.load_font(NOTO, options)
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=list(range(0x3040, 0x3100)) + list(range(0x4E00, 0x6000)) +
                           list(range(0x20, 0x7F)))
        subsetter.subset(font)
        # CFF to TrueType outlines: quadratic curves, glyf and loca in place of CFF.
        order = font.getGlyphOrder()
        glyphs = font.getGlyphSet()
        glyf = newTable("glyf")
        glyf.glyphOrder = order
        glyf.glyphs = {}
        for name in order:
            pen = TTGlyphPen(glyphs)
            glyphs[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
            glyf.glyphs[name] = pen.glyph()
        del font["CFF "]
        if "VORG" in font:
            del font["VORG"]
        font["glyf"] = glyf
        font["loca"] = newTable("loca")
        font["maxp"] = newTable("maxp")
        font["maxp"].tableVersion = 0x00010000
        for attr in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                     "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
            setattr(font["maxp"], attr, 0)
        font["maxp"].maxZones = 1
        font["head"].glyphDataFormat = 0
        font["post"].formatType = 3.0
        font.sfntVersion = "\x00\x01\x00\x00"
        font.recalcBBoxes = True
        font.save(ttf)
    seed = 12345

    def rand(n):
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed % n

    with open(os.path.join(folder, "text.txt"), "w", encoding="utf-8") as out:
        for p in range(pages):
            if p:
                out.write("\f\n")
            for _ in range(20):
                out.write(" ".join(WORDS[rand(len(WORDS))] for _ in range(10)) + "\n")
            for _ in range(20):
                out.write("".join(KANJI[rand(len(KANJI))] if rand(3) else KANA[rand(len(KANA))]
                                  for _ in range(30)) + "\n")


def pages_of(folder):
    with open(os.path.join(folder, "text.txt"), encoding="utf-8") as f:
        return [page.strip("\n").split("\n") for page in f.read().split("\f\n")]


def write_reportlab(folder, out):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont("DejaVuSans", DEJAVU))
    pdfmetrics.registerFont(TTFont("NotoJP", os.path.join(folder, "noto-jp.ttf")))
    c = canvas.Canvas(out, pagesize=(612, 792))
    pages = pages_of(folder)
    for lines in pages:
        y = 770.0
        for i, line in enumerate(lines):
            c.setFont("DejaVuSans" if i < 20 else "NotoJP", 9)
            c.drawString(30, y, line)
            y -= 18.5
        c.showPage()
    c.save()
    print("pages %d" % len(pages))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "fixture":
        fixture(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "reportlab":
        write_reportlab(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
