#!/usr/bin/python3
"""Writes the seed corpus of textextract_fuzz: four header bytes (switches and page range,
tolerance, advance width, line height) and a whole document. Pages of text in columns, a
turned page with a raised crop box, annotations of every kind the extractor treats (a
widget value without appearance, an appearance on its rectangle, a check box state, a
pop-up, an appearance that draws itself), forms and patterns that use each other in the
form resources and the page, text far outside the page with a huge box and a tiny line
height, a page tree whose kids lead back to the root, many pages sharing content,
right-to-left lines with numbers, brackets and surrogates, content turned without /Rotate,
runs across the crop box's edges, marks placed by TJ and Ts, text drawn again nearby,
letters on a fixed pitch, vertical columns with characters set across them, ActualText
spans and Type 3 fonts that name glyphs by code.

    /usr/bin/python3 fuzz/rudadu/extract/make_textextract_seeds.py

With TEXTEXTRACT_FIXTURES naming a folder where rudadu/tests/extract/pdftextextract_text_fixtures.py
wrote its fixtures, their documents (reportlab's) become seeds too.
"""
import os

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "textextract_fuzz")
FONT = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths ["
        + b" ".join([b"250"] + [b"500"] * 94) + b"] /Encoding /WinAnsiEncoding >>")
FORM = b"/Type /XObject /Subtype /Form /BBox [0 0 100 20] "


def header(flags=0x10, tolerance=22, advance=61, line=0):
    return bytes([flags, tolerance, advance, line])


def doc(pages, extra=(), catalog=b""):
    """1 catalog, 2 page tree, 3 font, extra from 4, then a page and its content each."""
    first = 4 + len(extra)
    kids = b" ".join(b"%d 0 R" % (first + 2 * i) for i in range(len(pages)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d /MediaBox [0 0 612 792] "
               b"/Resources << /Font << /F1 3 0 R >> >> >>" % len(pages),
               FONT]
    objects += list(extra)
    for i, (content, page_extra) in enumerate(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R " % (first + 2 * i + 1) + page_extra + b" >>")
        objects.append(stream(b"", content))
    return pdf(objects)


def line(x, y, text):
    return b"BT /F1 10 Tf 1 0 0 1 %s %s Tm (%s) Tj ET " % (str(x).encode(), str(y).encode(), text)


def write(name, data):
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    columns = b"".join(line(72, 700 - 14 * i, b"Left %d" % i) + line(330, 701 - 14 * i, b"Right %d" % i)
                       for i in range(20))
    kerned = b"BT /F1 12 Tf 72 500 Td [(Ke) -80 (rn) -2000 (ed)] TJ 0 -14 Td 2 Tc 3 Tw (A B C) Tj ET"
    write("columns", header() + doc([(columns, b""), (kerned, b"")]))
    write("turned-cropped", header(0x10, 22, 61, 112) +
          doc([(line(500, 100, b"turned") + line(100, 690, b"top"), b"/Rotate 90 /CropBox [100 100 612 692]"),
               (line(72, 700, b"plain"), b"/Rotate 270")]))
    annots = [
        b"<< /Type /Annot /Subtype /Widget /Rect [72 600 200 620] /T (a) /V (Hello) >>",
        b"<< /Type /Annot /Subtype /FreeText /Rect [100 500 300 540] /DA (/F1 10 Tf) /AP << /N 6 0 R >> >>",
        stream(FORM + b"/Resources << /Font << /F1 3 0 R >> >>", b"BT /F1 10 Tf 2 5 Td (Note) Tj ET"),
        b"<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [300 400 320 420] /T (box) /V /Yes /AS /Yes "
        b"/AP << /N << /Yes 6 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 4 0 R >>",
        b"<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 20] /AP << /N 10 0 R >> >>",
        stream(FORM + b"/Resources << /Font << /F1 3 0 R >> /XObject << /Me 10 0 R >> >>",
               b"BT /F1 10 Tf (Self) Tj ET /Me Do q q"),
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [72 300 272 320] /T (name) /V (Typed) "
        b"/DA (/F1 10 Tf 0 g) >>",
        b"<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /C [1 0 0] >>",
    ]
    write("annotations", header() +
          doc([(line(72, 700, b"page"), b"/Annots [4 0 R 5 0 R 7 0 R 8 0 R 9 0 R 11 0 R 12 0 R null 1 0 R]"),
               (b"", b"/Annots [4 0 R]")], annots,
              b"/AcroForm << /Fields [4 0 R 7 0 R 11 0 R] /NeedAppearances true /DR << /Font << /F1 3 0 R >> >> >>"))
    loops = [
        stream(FORM + b"/Resources << /XObject << /B 5 0 R >> /Font << /F1 3 0 R >> >>",
               b"BT /F1 9 Tf (in A) Tj ET /B Do"),
        stream(FORM + b"/Resources << /XObject << /A 4 0 R >> /Pattern << /P 6 0 R >> /Font << /F1 3 0 R >> >>",
               b"/Pattern cs /P scn BT /F1 9 Tf (in B) Tj ET /A Do"),
        stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9 "
               b"/Resources << /Pattern << /P 6 0 R >> /XObject << /A 4 0 R >> /Font << /F1 3 0 R >> >>",
               b"/Pattern cs /P scn BT /F1 5 Tf (cell) Tj ET /A Do"),
    ]
    write("forms-patterns", header(0x14) +
          doc([(b"/A Do " + line(72, 700, b"after"), b"/Resources << /XObject << /A 4 0 R >> /Font << /F1 3 0 R >> >>")],
              loops, b"/AcroForm << /DR << /XObject << /A 4 0 R /B 5 0 R >> /Pattern << /P 6 0 R >> >> >>"))
    far = line(1e9, 700, b"far") + line(-1e9, 600, b"west") + line(72, -1e9, b"deep") + line(72, 1e30, b"high")
    write("far-text", header(0x12, 22, 33, 1) + doc([(far, b"/MediaBox [0 0 1e9 1e9]")]))
    write("cells-zero", header(0x18, 10, 32, 64) + doc([(columns, b"")]))
    write("cells-negative", header(0x90, 0, 0, 40) + doc([(columns, b""), (kerned, b""), (far, b"")]))
    # Kids lead back to the root; the second kid is a page.
    write("tree-loop", header() + pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
        stream(b"", line(72, 700, b"looped")),
    ]))
    pages = [(line(72, 700, b"shared %d" % i), b"") for i in range(40)]
    write("many-pages", header(0x10, 22, 61, 48) + doc(pages))
    # Right-to-left lines as they stand on the page: codes a to d are Hebrew letters, e
    # an Arabic one, f a character beyond the basic plane, g a bracket; numbers, Latin
    # letters and spaces between.
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
            b"endcodespacerange 2 beginbfrange <61> <64> <05D0> <30> <39> <0030> endbfrange 5 beginbfchar "
            b"<65> <0639> <66> <D83DDE00> <67> <0028> <20> <0020> <41> <0041> endbfchar endcmap "
            b"CMapName currentdict /CMap defineresource pop end end")
    hebrew = FONT[:-2] + b"/ToUnicode 5 0 R >>"
    rtl = (b"BT /F2 10 Tf 400 700 Td (dc ba) Tj ET BT /F2 10 Tf 400 680 Td (g12.5% e f dcA) Tj ET "
           b"BT /F2 10 Tf 380 660 Td (ba) Tj ET BT /F2 10 Tf 420 660 Td (AAd) Tj ET")
    write("rtl-lines", header(0x10, 22, 61, 0) +
          doc([(rtl, b"/Resources << /Font << /F2 4 0 R >> >>")], [hebrew, stream(b"", cmap)]))
    # Content turned by each quarter turn without /Rotate, and runs across the edges of
    # the crop box (one of them long).
    turned = b"".join(b"q %s cm " % m + b"".join(line(0, -14 * i, b"row %d" % i) for i in range(8)) + b"Q "
                      for m in (b"0 1 -1 0 300 100", b"-1 0 0 -1 500 300", b"0 -1 1 0 300 700"))
    edges = (line(590, 700, b"STRADDLE") + line(-20, 680, b"LEFTEDGE") + line(72, 795, b"above") +
             b"BT /F1 10 Tf 0 1 -1 0 300 780 Tm (UPWARDS) Tj ET " + line(-4000, 600, b"x" * 2000))
    write("turned-straddling", header(0x10, 22, 61, 0) +
          doc([(turned, b""), (edges, b"/CropBox [0 0 600 790]")]))
    # Vocalised Arabic as xdvipdfmx places it: each mark (codes B and C, a fatha and a
    # tanween) before its letter, moved onto it by TJ steps back and up or down by Ts, a
    # string of marks alone, and a letter carrying thousands of marks.
    arabic_cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                   b"endcodespacerange 6 beginbfchar <41> <0628> <42> <064E> <43> <064B> <44> <0627> <45> <0637> "
                   b"<46> <0651064E> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    marks = (b"BT /F2 20 Tf 1 0 0 1 100 700 Tm [(D) -150 (C)] TJ 3 Ts [(C)] TJ 0 Ts [300 (A)] TJ -2 Ts [(B)] TJ "
             b"0 Ts [250 (E) -250 (F) 400 (A)] TJ ET BT /F2 20 Tf 100 650 Td 4 Ts (BBC) Tj 0 Ts [900 (A)] TJ ET "
             b"BT /F2 20 Tf 100 600 Td 0 3 Td (B) Tj 0 -3 Td (A) Tj (" + b"B" * 3000 + b") Tj (A) Tj ET")
    write("marks-ts-tj", header(0x10, 22, 61, 0) +
          doc([(marks, b"/Resources << /Font << /F2 4 0 R >> >>")], [hebrew, stream(b"", arabic_cmap)]))
    # The same text drawn again a fraction of a point off (fake bold, a shadow), in one
    # string and glyph by glyph, and a run of glyphs without advances.
    repeated = b"".join(b"BT /F1 14 Tf %.2f 700 Td (Bold heading) Tj ET " % (72 + 0.3 * k) for k in range(3))
    repeated += b"BT 0.5 g /F1 14 Tf 73 669 Td (Shadow) Tj ET BT 0 g /F1 14 Tf 72 670 Td (Shadow) Tj ET "
    repeated += b"BT /F1 10 Tf 72 640 Td [(B) 0 (B) -500 (o) 0 (o)] TJ 0 Tc (xx) Tj -5 Tc (yyyy) Tj ET "
    repeated += b"BT /F1 10 Tf -0.5 Tc 72 620 Td (" + b"i" * 2000 + b") Tj ET"
    write("repeated-glyphs", header() + doc([(repeated, b"")]))
    # Letters of a proportional font on a fixed pitch (a listing), by TJ and by Td, and a
    # line of thousands of one-letter runs.
    pitch = (b"BT /F1 10 Tf 72 700 Td [(f) -100 (o) -100 (r) -1100 (\\() -100 (i) -100 (n) -100 (t)] TJ ET "
             b"BT /F1 10 Tf 72 686 Td (s) Tj 6 0 Td (t) Tj 6 0 Td (r) Tj 12 0 Td (=) Tj ET BT /F1 10 Tf 72 670 Td " +
             b"".join(b"(%s) Tj 6 0 Td " % bytes([c]) for c in (b"ab" * 2000)) + b"ET")
    write("fixed-pitch", header() + doc([(pitch, b"")]))
    # A vertical column (Identity-V over a font of no program) with two upright digits
    # across it and a word turned down it, and a column of thousands of such cells.
    vfont = (b"<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [<< /Type /Font "
             b"/Subtype /CIDFontType2 /BaseFont /V /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
             b"/Supplement 0 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor /FontName /V /Flags 4 "
             b"/FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >> >>] "
             b"/ToUnicode 5 0 R >>")
    vmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
            b"endcodespacerange 1 beginbfrange <0001> <0010> <5E73> endbfrange endcmap CMapName currentdict /CMap "
            b"defineresource pop end end")
    cells = b"".join(b"BT /F1 20 Tf 50 Tz 1 0 0 1 490 %d Tm (12) Tj 100 Tz ET BT /V 20 Tf 1 0 0 1 500 %d Tm "
                     b"<00030004> Tj ET " % (642 - 60 * i, 640 - 60 * i) for i in range(3))
    column = (b"BT /V 20 Tf 1 0 0 1 500 700 Tm <00010002> Tj ET " + cells +
              b"BT /F1 20 Tf 0 -1 1 0 453 460 Tm (PDF) Tj ET BT /V 20 Tf 1 0 0 1 500 430 Tm <0005> Tj ET "
              b"BT /V 20 Tf 1 0 0 1 460 700 Tm " + b"<0006> Tj ET BT /F1 20 Tf 1 0 0 1 450 680 Tm (9) Tj ET "
              b"BT /V 20 Tf 1 0 0 1 460 660 Tm " * 1500 + b"ET")
    write("vertical-across", header(0x10, 22, 61, 0) +
          doc([(column, b"/Resources << /Font << /F1 3 0 R /V 4 0 R >> >>")], [vfont, stream(b"", vmap)]))
    # ActualText spans: inline and named, UTF-16BE, nested, across text objects, never
    # ended, one left open by a form and by the page before an annotation, EMCs without
    # BDC, a value that is no string, an empty text and one far longer than a glyph's.
    spans = (b"BT /F1 10 Tf 72 700 Td /Span <</ActualText (office)>> BDC (o) Tj [(ff) -3000 (i)] TJ (ce) Tj EMC "
             b"/Span /P0 BDC (x) Tj EMC /Span <</ActualText <FEFF0915093F>>> BDC (ab) Tj EMC "
             b"/Span <</ActualText (outer)>> BDC (a) Tj /Span <</ActualText (inner)>> BDC (b) Tj EMC EMC "
             b"/Span <</ActualText ()>> BDC (-) Tj EMC /Span <</ActualText /NoString>> BDC (n) Tj EMC "
             b"/Span <</ActualText (" + b"L" * 5000 + b")>> BDC (l) Tj EMC EMC EMC "
             b"/Span <</ActualText (across)>> BDC (y) Tj ET BT /F1 10 Tf 72 650 Td (z) Tj EMC "
             b"/X Do /Span <</ActualText (open)>> BDC (q) Tj ET")
    form = stream(FORM + b"/Resources << /Font << /F1 3 0 R >> >>",
                  b"BT /F1 10 Tf 2 5 Td /Span <</ActualText (form)>> BDC /Span <</ActualText (deeper)>> BDC (f) Tj ET")
    note = stream(FORM + b"/Resources << /Font << /F1 3 0 R >> >>", b"BT /F1 10 Tf 2 5 Td (note) Tj ET")
    write("actualtext-spans", header(0x10, 22, 61, 0) +
          doc([(spans, b"/Resources << /Font << /F1 3 0 R >> /XObject << /X 4 0 R >> "
                       b"/Properties << /P0 << /ActualText (named) >> >> >> /Annots [6 0 R]")],
              [form, note, b"<< /Type /Annot /Subtype /FreeText /Rect [100 100 200 120] /DA (/F1 10 Tf 0 g) "
                           b"/Contents (note) /AP << /N 5 0 R >> >>"]))
    # Type 3 bitmap fonts of dvips and Ghostscript name glyphs by their code (a86, g12,
    # cid123, a1 at a control code); in a font of the dingbats the names are dingbats.
    square = stream(b"", b"500 0 0 0 500 700 d1 0 0 500 700 re f")
    def type3(extra, differences):
        names = [n for n in differences.split() if n.startswith(b"/")]
        procs = b" ".join(n + b" 6 0 R" for n in names)
        return (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] " + extra +
                b" /CharProcs << " + procs + b" >> /Encoding << /Differences [" + differences + b"] >> "
                b"/FirstChar 0 /LastChar 255 /Widths [" + b" ".join([b"500"] * 256) + b"] /Resources << >> >>")
    names = b"1 /a1 50 /a86 /g12 /cid123 /G4E /a169 86 /a86 97 /a97 101 /a101 103 /a103 108 /a108 111 /a111 116 /a116 169 /a169"
    shown = b"BT /T 20 Tf 72 700 Td (Voltage\251\001234567) Tj ET BT /D 20 Tf 72 650 Td (Voltage) Tj ET"
    write("code-named-type3", header(0x10, 22, 61, 0) +
          doc([(shown, b"/Resources << /Font << /T 4 0 R /D 5 0 R >> >>")],
              [type3(b"/Name /T", names), type3(b"/BaseFont /ZapfDingbats", names), square]))
    # Documents of a real writer: the plain-text tests' fixtures, when they are at hand.
    fixtures = os.environ.get("TEXTEXTRACT_FIXTURES")
    if fixtures:
        for name in ("text.pdf", "form.pdf"):
            with open(os.path.join(fixtures, name), "rb") as f:
                write("reportlab-" + name[:-4], header(0x10, 22, 61, 0) + f.read())


if __name__ == "__main__":
    main()
