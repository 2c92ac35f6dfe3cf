#!/usr/bin/env python3
"""Writes the CJK text file of the text-decoder benchmark.

Usage: doctexthelper_bench_fixtures.py OUT.pdf PAGES

Every page shows 40 lines of 30 two-byte codes in three non-embedded Type 0 fonts over
Adobe-Japan1: Identity-H with a ToUnicode CMap, UniJIS-UCS2-H, and an embedded CMap
(a custom Shift-JIS-like CMap of CID ranges). The contents are not compressed.
"""
import sys

def main():
    out, pages = sys.argv[1], int(sys.argv[2])
    objs = []

    def add(b):
        objs.append(b)
        return len(objs)

    def stream(data, extra=b""):
        return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"

    catalog = add(None)
    pagesobj = add(None)
    # ToUnicode for Identity-H: CIDs 843..925 (hiragana) and 34..59 (A-Z), as used below.
    tu = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
          b"/CMapName /Bench-UCS def /CMapType 2 def\n"
          b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
          b"2 beginbfrange <034A> <039C> <3041> <0022> <003B> <0041> endbfrange\n"
          b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    tuobj = add(stream(tu))
    custom = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
              b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n"
              b"/CMapName /Bench-H def /CMapType 1 def\n"
              b"2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
              b"3 begincidrange <20> <7E> 1 <829F> <82F1> 842 <8340> <837E> 925 endcidrange\n"
              b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    cmapobj = add(stream(custom, b"/Type /CMap /CMapName /Bench-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> "))
    desc = add(b"<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 /FontBBox [0 -120 1000 880] "
               b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 740 /StemV 80 >>")
    cid = add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
              b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> "
              b"/FontDescriptor %d 0 R /DW 1000 /W [1 [250 333] 34 59 600] >>" % desc)
    f1 = add(b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /Identity-H "
             b"/DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (cid, tuobj))
    f2 = add(b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-UniJIS-UCS2-H /Encoding /UniJIS-UCS2-H "
             b"/DescendantFonts [%d 0 R] >>" % cid)
    f3 = add(b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-Bench-H /Encoding %d 0 R "
             b"/DescendantFonts [%d 0 R] >>" % (cmapobj, cid))
    res = add(b"<< /Font << /F1 %d 0 R /F2 %d 0 R /F3 %d 0 R >> >>" % (f1, f2, f3))

    def line(font, n, seed):
        codes = []
        for i in range(30):
            k = (seed * 7 + i * 13) % 83
            if font == 1:
                codes.append(0x034A + k if i % 5 else 0x22 + k % 26)
            elif font == 2:
                codes.append(0x3041 + k if i % 5 else 0x41 + k % 26)
            else:
                codes.append(0x829F + k if i % 5 else 0x41 + k % 26)
        if font == 3:
            return b"".join(b"%02X" % c if c < 0x80 else b"%04X" % c for c in codes)
        return b"".join(b"%04X" % c for c in codes)

    kids = []
    for p in range(pages):
        ops = []
        y = 800
        for l in range(40):
            f = 1 + (p + l) % 3
            ops.append(b"BT /F%d 10 Tf 20 %d Td <%s> Tj ET" % (f, y, line(f, l, p * 40 + l)))
            y -= 19
        content = b"\n".join(ops) + b"\n"
        c = add(stream(content))
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources %d 0 R /Contents %d 0 R >>"
                        % (pagesobj, res, c)))
    objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pagesobj
    objs[pagesobj - 1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offs = []
    for i, b in enumerate(objs, 1):
        offs.append(len(data))
        data += b"%d 0 obj\n" % i + b + b"\nendobj\n"
    x = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offs:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, catalog, x)
    open(out, "wb").write(data)

if __name__ == "__main__":
    main()
