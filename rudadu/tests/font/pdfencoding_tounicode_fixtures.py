#!/usr/bin/env python3
"""Writes a PDF of Type 0 fonts whose ToUnicode entry is a name of the Identity family:
predefined Identity-H and Identity-V encodings, and a CMap embedded as a stream with one-
and two-byte code ranges (the one-byte codes on one page, the two-byte codes on the next).
Each code is shown alone, far from the others, so that text extractors give one word per
code.

    pdfencoding_tounicode_fixtures.py OUT.pdf
prints one line per page: "page N CODE..." (codes in hexadecimal, one or two bytes).
"""

import sys

EMBEDDED_CMAP = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def
/CMapName /Test-Mixed-H def
/CMapType 1 def
2 begincodespacerange
<00> <7F>
<8000> <FFFF>
endcodespacerange
3 begincidrange
<41> <5A> 100
<61> <7A> 200
<8140> <817E> 633
endcidrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""

# (Encoding, ToUnicode, codes)
PAGES = [
    (b"/Identity-H", b"/Identity-H", [b"\x00\x41", b"\x00\x62", b"\x00\xe9", b"\x4e\x2d", b"\x30\x42", b"\x30\x01"]),
    (b"/Identity-V", b"/Identity", [b"\x00\x41", b"\x4e\x2d", b"\xac\x00", b"\x30\x01"]),
    (None, b"/Identity-H", [b"\x41", b"\x4d", b"\x5a", b"\x61", b"\x7a"]),
    (None, b"/Identity-V", [b"\x81\x40", b"\x81\x41", b"\x81\x7e"]),
]


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    objects = [None, None]  # catalog, page tree

    def add(body):
        objects.append(body)
        return len(objects)

    cmap = add(stream(EMBEDDED_CMAP))
    kids = []
    lines = []
    for n, (encoding, to_unicode, codes) in enumerate(PAGES, 1):
        if encoding is None:
            encoding = b"%d 0 R" % cmap
        descendant = add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /TestIdentity "
                         b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                         b"/FontDescriptor << /Type /FontDescriptor /FontName /TestIdentity /Flags 4 "
                         b"/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                         b"/CapHeight 700 /StemV 80 >> /DW 500 >>")
        font = add(b"<< /Type /Font /Subtype /Type0 /BaseFont /TestIdentity /Encoding %s "
                   b"/DescendantFonts [%d 0 R] /ToUnicode %s >>" % (encoding, descendant, to_unicode))
        content = b"BT /F1 12 Tf "
        for i, code in enumerate(codes):
            content += b"1 0 0 1 %d %d Tm <%s> Tj " % (40 + 90 * (i % 6), 760 - 40 * (i // 6), code.hex().encode())
        content += b"ET"
        contents = add(stream(content))
        kids.append(add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                        b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (font, contents)))
        lines.append("page %d %s" % (n, " ".join(c.hex() for c in codes)))
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))

    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
