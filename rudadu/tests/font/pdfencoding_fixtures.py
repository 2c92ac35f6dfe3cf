#!/usr/bin/env python3
"""Writes a PDF of unembedded standard-14 fonts without Widths, one page per case: the
named encodings, the fonts' built-in encodings and Differences (unknown names, BaseEncoding
dictionaries, a cyclic one). Each glyph stands alone, 16 to a line, so that text extractors
give one word per glyph.

    pdfencoding_fixtures.py OUT.pdf
prints one line per page: "page N FONT CODE..." (codes in hexadecimal).
"""

import sys

SIZE = 12
EVERY = [c for c in range(0x21, 0x100) if c not in (0x7F, 0xA0, 0xAD)]
LETTERS = [c for c in range(0x30, 0x7B) if chr(c).isalnum()]

# font, Encoding entry (PDF syntax or None), codes
CASES = [
    ("Helvetica", "/WinAnsiEncoding", EVERY),
    ("Times-Roman", "/MacRomanEncoding", EVERY),
    ("Courier", "/StandardEncoding", EVERY),
    ("Helvetica-Bold", None, EVERY),
    ("Symbol", None, [c for c in range(0x21, 0xFF) if c != 0x7F]),
    ("ZapfDingbats", None, [c for c in range(0x21, 0xFF) if c != 0x7F]),
    ("Times-Italic", "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences "
                     "[65 /Aring /g12 67 /Ccedilla 300 /x 1.5 97 /germandbls /bullet] >>", EVERY),
    ("Helvetica-Oblique", "<< /BaseEncoding << /BaseEncoding /StandardEncoding >> /Differences [66 /Eacute] >>",
     LETTERS),
    ("Courier-Oblique", "CYCLE", LETTERS),
    ("Times-Bold", "/Foo", LETTERS),
]


def main():
    objects = {}
    pages = []
    next_number = 3
    lines = []
    for index, (font, encoding, codes) in enumerate(CASES):
        font_number, content_number, page_number = next_number, next_number + 1, next_number + 2
        next_number += 3
        entry = ""
        if encoding == "CYCLE":
            encoding_number = next_number
            next_number += 1
            objects[encoding_number] = "<< /BaseEncoding %d 0 R /Differences [66 /A] >>" % encoding_number
            entry = " /Encoding %d 0 R" % encoding_number
        elif encoding:
            entry = " /Encoding " + encoding
        objects[font_number] = "<< /Type /Font /Subtype /Type1 /BaseFont /%s%s >>" % (font, entry)
        ops = []
        for i, code in enumerate(codes):
            x = 40 + (i % 16) * 34
            y = 760 - (i // 16) * 24
            ops.append("BT /F1 %d Tf 1 0 0 1 %d %d Tm <%02X> Tj ET" % (SIZE, x, y, code))
        data = "\n".join(ops).encode("ascii")
        objects[content_number] = "<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data.decode("ascii"))
        objects[page_number] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                                "/Resources << /Font << /F1 %d 0 R >> >> >>" % (content_number, font_number))
        pages.append(page_number)
        lines.append("page %d %s %s" % (index, font, " ".join("%02X" % c for c in codes)))
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = "<< /Type /Pages /Count %d /Kids [%s] >>" % (len(pages), " ".join("%d 0 R" % p for p in pages))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number].encode("latin-1"))
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
