#!/usr/bin/env python3
"""Writes a PDF of one font per page whose kind only the embedded program's bytes tell:
OpenType with CFF outlines, bare CFF and TrueType (each under FontFile3 or FontFile2, as
writers put them), and a CID-keyed font over OpenType CFF. The programs are made here with
fontTools, so no installed font is needed.

    pdffont_programkind_fixtures.py OUT.pdf
"""

import io
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen

GLYPHS = [".notdef", "A"]


def square(pen):
    pen.moveTo((100, 0))
    pen.lineTo((500, 0))
    pen.lineTo((500, 700))
    pen.lineTo((100, 700))
    pen.closePath()


def finish(fb):
    fb.setupHorizontalMetrics({g: (600, 100) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Kind", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def opentype_cff():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({0x41: "A"})
    strings = {}
    for g in GLYPHS:
        pen = T2CharStringPen(600, None)
        square(pen)
        strings[g] = pen.getCharString()
    fb.setupCFF("KindCFF", {"FullName": "KindCFF"}, strings, {})
    return finish(fb)


def truetype():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({0x41: "A"})
    glyphs = {}
    for g in GLYPHS:
        pen = TTGlyphPen(None)
        square(pen)
        glyphs[g] = pen.glyph()
    fb.setupGlyf(glyphs)
    return finish(fb)


def bare_cff(otf):
    from fontTools.ttLib import TTFont
    return TTFont(io.BytesIO(otf)).getTableData("CFF ")


def main():
    otf = opentype_cff()
    ttf = truetype()
    cff = bare_cff(otf)
    objects = []

    def new(body):
        objects.append(body)
        return len(objects)

    def stream(data, extra=""):
        packed = zlib.compress(data)
        return b"<< /Length %d /Filter /FlateDecode %s >>\nstream\n" % (len(packed), extra.encode()) + packed + \
            b"\nendstream"

    catalog = new(None)
    pages = new(None)
    kids = []
    # (font subtype, file key, file subtype, program, CID-keyed)
    cases = [
        ("Type1", "FontFile3", "/Subtype /OpenType", otf, False),
        ("Type1", "FontFile3", "/Subtype /Type1C", cff, False),
        ("TrueType", "FontFile2", "", ttf, False),
        ("TrueType", "FontFile3", "/Subtype /OpenType", ttf, False),
        ("CIDFontType0", "FontFile3", "/Subtype /OpenType", otf, True),
        ("CIDFontType0", "FontFile3", "/Subtype /CIDFontType0C", cff, True),
    ]
    for i, (subtype, key, filetype, program, cid) in enumerate(cases):
        name = b"AAAAA%c+Kind%d" % (ord("A") + i, i)
        data = new(stream(program, filetype))
        descriptor = new(b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 0 600 700] "
                         b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s %d 0 R >>"
                         % (name, key.encode(), data))
        if cid:
            descendant = new(b"<< /Type /Font /Subtype /%s /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) "
                             b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 600 >>"
                             % (subtype.encode(), name, descriptor))
            font = new(b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H "
                       b"/DescendantFonts [%d 0 R] >>" % (name, descendant))
            text = b"<0001>"
        else:
            font = new(b"<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar 65 /LastChar 65 /Widths [600] "
                       b"/FontDescriptor %d 0 R >>" % (subtype.encode(), name, descriptor))
            text = b"(A)"
        content = new(stream(b"BT /F1 24 Tf 100 100 Td " + text + b" Tj ET"))
        kids.append(new(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 300] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (pages, content, font)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
    objects[pages - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
