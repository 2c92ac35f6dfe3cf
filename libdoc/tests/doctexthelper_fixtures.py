#!/usr/bin/env python3
"""Writes the PDF fixtures of the text decoders' peer tests.

Usage: doctexthelper_fixtures.py OUTDIR

simple.pdf shows strings in simple fonts, one string per line: a standard font with
WinAnsiEncoding and its own widths, one with a Differences array over MacRomanEncoding,
one with a ToUnicode CMap (a ligature, a surrogate pair and a bfrange list), and the
Symbol font without an encoding. simple.txt lists "font-name hex-string" per shown
string, in the order of the page.

cjk.pdf and cjk.txt do the same for non-embedded CID fonts over the four Adobe collections
in 90ms-RKSJ-H, UniJIS-UCS2-H, Identity-H, GBK-EUC-H, ETen-B5-H and KSCms-UHC-H, and an
embedded CMap that uses 90ms-RKSJ-H and overrides some of its codes, with W arrays of
both forms; vertical.pdf and vertical.txt show Japan1 text in 90ms-RKSJ-V and
Identity-V with W2 entries.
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


CJK_FONTS = [
    # name, encoding, ordering, supplement, W, W2
    ("C1", "/90ms-RKSJ-H", "Japan1", 6, "[1 [250 333 444] 34 59 600 843 845 777]", None),
    ("C2", "/UniJIS-UCS2-H", "Japan1", 6, "[34 59 610 843 [901 902 903]]", None),
    ("C3", "/Identity-H", "Japan1", 6, "[34 [500 510 520]]", None),
    ("C4", "/GBK-EUC-H", "GB1", 5, "[1 95 480 4000 9000 960]", None),
    ("C5", "/ETen-B5-H", "CNS1", 5, "[1 [300 301] 5000 9000 970]", None),
    ("C6", "/KSCms-UHC-H", "Korea1", 2, "[1 100 520 3000 9000 990]", None),
    ("C7", "EMBEDDED", "Japan1", 6, "[34 36 620 843 900 720]", None),
]
CJK_SHOWS = [
    ("C1", b"ABC \x82\xa0\x82\xa2\x88\x9f"),
    ("C2", "AB\u3042\u3044\u4e9c".encode("utf-16-be")),
    ("C3", bytes.fromhex("002200230024034b034d")),
    ("C4", b"AB\xd6\xd0\xce\xc4"),
    ("C5", b"AB\xa4\xa4\xa4\xe5"),
    ("C6", b"AB\xc7\xd1\xb1\xb9"),
    ("C7", b"ABC\x82\xa0\x88\x9f"),
]
EMBEDDED_CMAP = b"""%!PS-Adobe-3.0 Resource-CMap
/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def
/CMapName /Test-Over-RKSJ-H def
/CMapType 1 def
/90ms-RKSJ-H usecmap
4 begincodespacerange
<00> <80>
<8140> <9ffc>
<a0> <df>
<e040> <fcfc>
endcodespacerange
1 begincidchar
<42> 843
endcidchar
1 begincidrange
<8140> <817e> 34
endcidrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""
VERTICAL_FONTS = [
    ("V1", "/90ms-RKSJ-V", "Japan1", 6, "[843 [500 510]]", "[843 [-900 250 800 -950 255 820] 845 900 -1000 500 880]"),
    ("V2", "/Identity-V", "Japan1", 6, "[1 100 600]", "[34 36 -800 300 870]"),
]
VERTICAL_SHOWS = [
    ("V1", b"\x82\xa0\x82\xa2\x82\xa4\x88\x9f"),
    ("V2", bytes.fromhex("00220023002400250400")),
]


def widths(first, last, step):
    return "[" + " ".join(str(300 + ((c * step) % 500)) for c in range(first, last + 1)) + "]"


def write_pdf(path, objects, catalog):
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
    with open(path, "wb") as f:
        f.write(data)


def cid_file(out, stem, fonts, shows):
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    refs = []
    for name, encoding, ordering, supplement, w, w2 in fonts:
        info = "<< /Registry (Adobe) /Ordering (%s) /Supplement %d >>" % (ordering, supplement)
        desc = add(("<< /Type /FontDescriptor /FontName /Test-%s /Flags 4 /FontBBox [0 -120 1000 880] "
                    "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>" % name).encode())
        cid = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test-%s /CIDSystemInfo %s "
               "/FontDescriptor %d 0 R /W %s" % (name, info, desc, w))
        if w2:
            cid += " /W2 %s" % w2
        cidobj = add((cid + " >>").encode())
        if encoding == "EMBEDDED":
            enc = add(b"<< /Type /CMap /CMapName /Test-Over-RKSJ-H /UseCMap /90ms-RKSJ-H /CIDSystemInfo " + info.encode() +
                      b" /Length %d >>\nstream\n" % len(EMBEDDED_CMAP) + EMBEDDED_CMAP + b"\nendstream")
            encoding = "%d 0 R" % enc
        refs.append((name, add(("<< /Type /Font /Subtype /Type0 /BaseFont /Test-%s /Encoding %s "
                                "/DescendantFonts [%d 0 R] >>" % (name, encoding, cidobj)).encode())))
    lines = []
    vertical = stem == "vertical"
    pos = 40 if vertical else 750
    for name, text in shows:
        hexs = text.hex().encode()
        if vertical:
            lines.append(b"BT /%s 12 Tf %d 750 Td <%s> Tj ET" % (name.encode(), pos, hexs))
            pos += 60
        else:
            lines.append(b"BT /%s 12 Tf 40 %d Td <%s> Tj ET" % (name.encode(), pos, hexs))
            pos -= 40
    content = b"\n".join(lines) + b"\n"
    contents = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")
    fontdict = " ".join("/%s %d 0 R" % (n, r) for n, r in refs)
    page = add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                "/Resources << /Font << %s >> >> >>" % (pages, contents, fontdict)).encode())
    objects[catalog - 1] = ("<< /Type /Catalog /Pages %d 0 R >>" % pages).encode()
    objects[pages - 1] = ("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page).encode()
    write_pdf(os.path.join(out, stem + ".pdf"), objects, catalog)
    with open(os.path.join(out, stem + ".txt"), "w") as f:
        for name, text in shows:
            f.write("%s %s\n" % (name, text.hex()))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    cid_file(out, "cjk", CJK_FONTS, CJK_SHOWS)
    cid_file(out, "vertical", VERTICAL_FONTS, VERTICAL_SHOWS)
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
