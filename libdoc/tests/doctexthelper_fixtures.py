#!/usr/bin/env python3
"""Writes the PDF fixtures of the text decoders' peer tests.

Usage: doctexthelper_fixtures.py OUTDIR

simple.pdf shows strings in simple fonts, one string per line: a standard font with
WinAnsiEncoding and its own widths, one with a Differences array over MacRomanEncoding,
one with a ToUnicode CMap (a ligature, a surrogate pair and a bfrange list), and the
Symbol font without an encoding. simple.txt lists "font-name hex-string" per shown
string, in the order of the page.
"""
import os
import sys

TOUNICODE = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<00> <FF>
endcodespacerange
3 beginbfchar
<01> <00660069>
<02> <D835DC00>
<20> <0020>
endbfchar
2 beginbfrange
<41> <5A> <0061>
<30> <32> [<0033> <0032> <0031>]
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""

SHOWS = [
    ("F1", b"Hello, World! \x80 caf\xe9 \x93quoted\x94"),
    ("F1", b"0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
    ("F2", b"ABC abc \x80\x81\x82"),
    ("F3", b"\x01 \x02 ABC 012"),
    ("F4", b"abgd \x41\x42"),
]


def widths(first, last, step):
    return "[" + " ".join(str(300 + ((c * step) % 500)) for c in range(first, last + 1)) + "]"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    tounicode = add(b"<< /Length %d >>\nstream\n" % len(TOUNICODE) + TOUNICODE + b"\nendstream")
    f1 = add(("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
              "/FirstChar 32 /LastChar 255 /Widths %s >>" % widths(32, 255, 7)).encode())
    f2 = add(("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 255 "
              "/Widths %s /Encoding << /Type /Encoding /BaseEncoding /MacRomanEncoding "
              "/Differences [65 /Alpha /Beta 128 /germandbls /eacute /emdash] >> >>" % widths(32, 255, 13)).encode())
    f3 = add(("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 0 /LastChar 255 "
              "/Widths %s /ToUnicode %d 0 R >>" % (widths(0, 255, 3), tounicode)).encode())
    f4 = add(("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FirstChar 32 /LastChar 255 "
              "/Widths %s >>" % widths(32, 255, 11)).encode())
    lines = []
    y = 750
    for name, text in SHOWS:
        esc = text.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
        lines.append(b"BT /%s 12 Tf 40 %d Td (%s) Tj ET" % (name.encode(), y, esc))
        y -= 40
    content = b"\n".join(lines) + b"\n"
    contents = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")
    page = add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                "/Resources << /Font << /F1 %d 0 R /F2 %d 0 R /F3 %d 0 R /F4 %d 0 R >> >> >>"
                % (pages, contents, f1, f2, f3, f4)).encode())
    objects[catalog - 1] = ("<< /Type /Catalog /Pages %d 0 R >>" % pages).encode()
    objects[pages - 1] = ("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page).encode()

    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(os.path.join(out, "simple.pdf"), "wb") as f:
        f.write(data)
    with open(os.path.join(out, "simple.txt"), "w") as f:
        for name, text in SHOWS:
            f.write("%s %s\n" % (name, text.hex()))


if __name__ == "__main__":
    main()
